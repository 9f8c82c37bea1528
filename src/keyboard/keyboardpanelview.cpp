/*
 * Runs the floating keyboard's root view: row stacking, idle dimming, window geometry, permission
 * polling and notice cards. Changes to size, slots, notices and some preferences end in relayout,
 * which takes its scales from the window size, or from the fit state while a custom panel is open.
 * Dimming keeps a target opacity and an animated one, both changed through setCurrentPanelOpacity
 * and sent to the window by applyOpacity. Window frames are handled in y-up coordinates and
 * flipped when read from or written to Qt. Painting copies a cached pixmap of the rounded surface,
 * which child views can copy from too.
 */
#include "keyboard/keyboardpanelview.h"

#include "keyboard/dictationwording.h"
#include "keyboard/framepacer.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/predictionrowview.h"
#include "platform/clock.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// One poll runs per second, so after the immediate check on show the grant is looked for during
// about 45 seconds more.
constexpr int maximumPermissionPolls = 45;

// The flip is taken about the primary screen's bottom edge, so a screen at y 0 with height 1080
// gives 1080. It is built afresh on each use, which keeps it right after a screen change; without
// a screen it falls back to 0.
ScreenFlip screenFlip()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenFlip(primary ? primary->geometry().y() + primary->geometry().height() : 0);
}

} // namespace

// The suggestion row and the grid are created before refreshNotices runs at the end, because that
// can call relayout, which uses both without a null check. The key area starts as the grid itself
// and is likewise never null.
KeyboardPanelView::KeyboardPanelView(KeyboardSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_dimTimer(platform::service<Clock>().createTimer())
    , m_pollTimer(platform::service<Clock>().createTimer())
{
    setObjectName(QStringLiteral("panel-surface"));
    // Dwelling on the surface clicks where the pointer is; the dwell controller handles it.
    setProperty("dwellRole", QStringLiteral("panel"));
    setFocusPolicy(Qt::NoFocus);
    // The surface pixmap is clear outside its rounded corners; the window needs a translucent
    // background for them to show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setMinimumSize(static_cast<int>(PanelGeometry::minimumWindowWidth), static_cast<int>(PanelGeometry::minimumWindowHeight));

    m_predictionRow = new PredictionRowView(m_session, this);
    m_grid = new KeyboardGridView(m_session, std::nullopt, 0, this);
    m_keyArea = m_grid;

    m_dimTimer->setSingleShot(true);
    connect(m_dimTimer.get(), &Timer::timeout, this, [this] {
        // The pointer or the setting may have changed while the timer ran.
        if (m_pointerInsidePanel || !m_session.preferences().panelIdleDimmingEnabled())
            return;
        applyPanelDimmed(true);
    });
    m_pollTimer->setSingleShot(true);
    connect(m_pollTimer.get(), &Timer::timeout, this, &KeyboardPanelView::pollPermission);

    auto& prefs = m_session.preferences();
    // Turning dimming off must bring back full opacity at once and cancel a running delay; turning
    // it on only starts the delay.
    connect(&prefs, &UserPreferences::panelIdleDimmingEnabledChanged, this, [this](bool on) {
        if (on)
            schedulePanelIdleDimIfNeeded();
        else
            wake();
    });
    connect(&prefs, &UserPreferences::panelOpacityChanged, this, [this] { applyOpacity(); });
    // A new dim level restarts the delay and is applied when the timer fires. A panel that is
    // already dimmed keeps its old level until then.
    connect(&prefs, &UserPreferences::panelIdleDimOpacityChanged, this, [this] {
        if (!m_pointerInsidePanel && m_session.preferences().panelIdleDimmingEnabled())
            schedulePanelIdleDimIfNeeded();
    });
    // The wake comes first because scheduling alone leaves an already dimmed panel dimmed; this
    // way the new delay is counted from full opacity.
    connect(&prefs, &UserPreferences::panelIdleDimDelaySecondsChanged, this, [this] {
        wake();
        schedulePanelIdleDimIfNeeded();
    });
    // A repaint is enough here, since surface() compares the palette's colour with the cached one
    // and redraws the pixmap when they differ.
    connect(&prefs, &UserPreferences::themePresetChanged, this, qOverload<>(&QWidget::update));
    // The chip row and the cards take their heights from the font: the rows below them move.
    connect(&prefs, &UserPreferences::themeFontScaleChanged, this, &KeyboardPanelView::relayout);
    connect(&prefs, &UserPreferences::keyboardTypefaceChanged, this, &KeyboardPanelView::relayout);
    connect(&prefs, &UserPreferences::dwellEnabledChanged, this, &KeyboardPanelView::relayout);
    connect(&prefs, &UserPreferences::dwellShowToolbarChanged, this, &KeyboardPanelView::relayout);
    connect(&m_session, &KeyboardSession::noticesChanged, this, &KeyboardPanelView::refreshNotices);
    connect(&m_session, &KeyboardSession::keyStateChanged, this, [this] { applyOpacity(); });
    refreshNotices();
}

KeyboardPanelView::~KeyboardPanelView() = default;

// Takes ownership of the view and deletes the previous one; null just empties the slot. setParent
// hides a widget, so show has to follow it, or relayout would skip the row as hidden. The two slot
// setters below work the same way.
void KeyboardPanelView::setHeaderBar(QWidget* view)
{
    delete m_headerSlot;
    m_headerSlot = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    relayout();
}

void KeyboardPanelView::setDwellToolbar(QWidget* view)
{
    delete m_dwellToolbarSlot;
    m_dwellToolbarSlot = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    relayout();
}

void KeyboardPanelView::setAIChipRow(QWidget* view)
{
    delete m_aiChipSlot;
    m_aiChipSlot = view;
    if (view) {
        view->setParent(this);
        view->show();
    }
    relayout();
}

// Swaps the widget that fills the space below the rows. Null is ignored, which keeps m_keyArea
// valid for relayout. A view that is to contain the grid must already have taken it in before this
// call, because the ancestor test decides whether the grid stays visible.
void KeyboardPanelView::setKeyArea(QWidget* view)
{
    if (!view)
        return;
    if (m_keyArea != m_grid) {
        // Deleting a widget deletes its children, and relayout goes on using the grid even while
        // it is hidden. So the grid is moved back to the panel before the old area goes, unless
        // the new area has already taken it.
        if (m_keyArea->isAncestorOf(m_grid))
            m_grid->setParent(this);
        delete m_keyArea;
    }
    // An area may take the grid in (the grid with the custom-key strip); otherwise it replaces it.
    if (!view->isAncestorOf(m_grid))
        m_grid->hide();
    m_keyArea = view;
    view->setParent(this);
    view->show();
    relayout();
}

PanelGeometry::Scales KeyboardPanelView::scales() const
{
    // While a floating panel is fitted the content keeps its scales, so keys do not change size.
    if (m_panelFit)
        return {m_panelFit->scale, m_panelFit->chromeScale};
    return PanelGeometry::scales(QSizeF(size()));
}

double KeyboardPanelView::cornerRadius() const
{
    return PanelGeometry::cornerRadius(QSizeF(size()), scales().content);
}

// --- Idle dimming -------------------------------------------------------------------------

double KeyboardPanelView::effectivePanelOpacity() const
{
    // Uses the opacity the panel is heading for, not the one on screen, so the shadow and the
    // signal follow the end state as soon as a fade begins.
    return PanelGeometry::effectiveOpacity(m_session.preferences().panelOpacity(), m_currentPanelOpacity,
                                           m_session.displayOptions().reduceTransparency);
}

bool KeyboardPanelView::isDimTimerArmed() const
{
    return m_dimTimer->isActive();
}

void KeyboardPanelView::setPointerInsidePanel(bool inside)
{
    m_pointerInsidePanel = inside;
    if (inside)
        wake();
    else
        schedulePanelIdleDimIfNeeded();
}

// Restarts the countdown from the full delay, however much of it had passed. When dimming is off
// or the pointer is inside, no timer runs and the panel goes to full opacity. Otherwise the
// present opacity is left alone, so callers that want a bright start call wake first.
void KeyboardPanelView::schedulePanelIdleDimIfNeeded()
{
    m_dimTimer->stop();
    const auto& prefs = m_session.preferences();
    if (!prefs.panelIdleDimmingEnabled() || m_pointerInsidePanel) {
        setCurrentPanelOpacity(1.0);
        return;
    }
    m_dimTimer->start(PanelGeometry::idleDimDelay(prefs.panelIdleDimDelaySeconds()));
}

void KeyboardPanelView::applyPanelDimmed(bool dimmed)
{
    setCurrentPanelOpacity(dimmed ? PanelGeometry::dimmedFactor(m_session.preferences().panelIdleDimOpacity()) : 1.0);
}

void KeyboardPanelView::wake()
{
    m_dimTimer->stop();
    setCurrentPanelOpacity(1.0);
}

// Sets the target opacity and moves the shown one to it, by a fade or in one step. No fade is made
// when the shown value already equals the target or while there is no native window to fade.
void KeyboardPanelView::setCurrentPanelOpacity(double value)
{
    m_currentPanelOpacity = value;
    const auto& prefs = m_session.preferences();
    // With the gradual fade the panel eases out of and back into full opacity over 1.8 s;
    // otherwise (and under reduce motion) it changes at once.
    const bool fade = prefs.idleDimGradualFadeEnabled() && !m_session.displayOptions().reduceMotion
        && m_animatedPanelOpacity != m_currentPanelOpacity;
    // Stopping leaves m_animatedPanelOpacity where the fade had got to, and the next fade starts
    // there without a jump: a fade from 1.0 to 0.4 interrupted at 0.7 returns from 0.7 to 1.0.
    if (m_fade)
        m_fade->stop();
    if (fade && hostWindow()) {
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(m_animatedPanelOpacity);
        animation->setEndValue(m_currentPanelOpacity);
        animation->setDuration(1800);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_animatedPanelOpacity = v.toDouble();
            applyOpacity();
        });
        // The animation deletes itself when it stops; the QPointer then turns null, so the stop
        // call above never reaches a deleted object.
        m_fade = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_animatedPanelOpacity = m_currentPanelOpacity;
    }
    applyOpacity();
}

double KeyboardPanelView::shownPanelOpacity() const
{
    return PanelGeometry::effectiveOpacity(m_session.preferences().panelOpacity(), m_animatedPanelOpacity,
                                           m_session.displayOptions().reduceTransparency);
}

// The window gets the animated opacity while the signal carries the target. During a fade this
// runs on every step, so listeners may receive the same value many times.
void KeyboardPanelView::applyOpacity()
{
    if (QWidget* window = hostWindow())
        window->setWindowOpacity(shownPanelOpacity());
    Q_EMIT effectivePanelOpacityChanged(effectivePanelOpacity());
    updateShadow();
}

// Emits only when the state flips. Without a native window the remembered state stays as it is,
// and the comparison is made on a later call.
void KeyboardPanelView::updateShadow()
{
    if (!hostWindow())
        return;
    const bool on = PanelGeometry::hasShadow(effectivePanelOpacity());
    if (on == m_shadowOn)
        return;
    m_shadowOn = on;
    Q_EMIT shadowChanged(on);
}

void KeyboardPanelView::keyboardRestoredFromPuck()
{
    wake();
    schedulePanelIdleDimIfNeeded();
    updateShadow();
}

void KeyboardPanelView::enterEvent(QEnterEvent* event)
{
    setPointerInsidePanel(true);
    QWidget::enterEvent(event);
}

void KeyboardPanelView::leaveEvent(QEvent* event)
{
    setPointerInsidePanel(false);
    QWidget::leaveEvent(event);
}

// --- Coming on screen and the permission poll ---------------------------------------------

void KeyboardPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys' fades run through most of typing; the window's other repaints join their frames.
    FramePacer::attach(window());
    m_session.refreshPermissions();
    if (m_session.isKeyboardPanelVisible())
        m_session.restartPredictionRefresh();
    // Each showing starts bright with a fresh delay, whatever opacity the panel had when it was
    // hidden.
    wake();
    schedulePanelIdleDimIfNeeded();
    updateShadow();
    startPermissionPoll();
}

// Only the dim delay ends here. A permission poll under way goes on until the grant appears or its
// count runs out.
void KeyboardPanelView::hideEvent(QHideEvent* event)
{
    m_dimTimer->stop();
    QWidget::hideEvent(event);
}

// Checks at once and starts the timer only if the grant is missing. Calling it again while a poll
// runs starts the count over from the maximum.
void KeyboardPanelView::startPermissionPoll()
{
    m_pollTimer->stop();
    m_session.refreshPermissions();
    if (m_session.permissions().accessibilityTrusted) {
        m_pollsLeft = 0;
        m_session.refreshAccessibilityHealth();
        return;
    }
    m_pollsLeft = maximumPermissionPolls;
    m_pollTimer->start(1s);
}

void KeyboardPanelView::pollPermission()
{
    // Counted down before the test: the 45th poll brings the count to 0 and is the last, granted
    // or not. The health check then runs in both cases.
    --m_pollsLeft;
    m_session.refreshPermissions();
    if (!m_session.permissions().accessibilityTrusted && m_pollsLeft > 0) {
        m_pollTimer->start(1s);
        return;
    }
    m_pollsLeft = 0;
    m_session.refreshAccessibilityHealth();
}

// --- Window geometry ------------------------------------------------------------------------

QWidget* KeyboardPanelView::hostWindow() const
{
    // windowHandle is null until the native window has been created, so callers that change
    // opacity, shadow or geometry do nothing before that.
    QWidget* w = window();
    return (w && w->windowHandle()) ? w : nullptr;
}

QRectF KeyboardPanelView::hostFrame() const
{
    const QWidget* w = hostWindow();
    return w ? screenFlip().fromQt(QRectF(w->geometry())) : QRectF();
}

// Falls back to the primary screen when there is no native window yet, and gives nothing only when
// no screen exists at all.
std::optional<QRectF> KeyboardPanelView::hostVisibleFrame() const
{
    const QWidget* w = hostWindow();
    const QScreen* screen = w ? w->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screenFlip().fromQt(QRectF(screen->availableGeometry()));
}

void KeyboardPanelView::setHostFrame(const QRectF& yUp)
{
    QWidget* w = hostWindow();
    if (!w)
        return;
    // Position and size are rounded separately to whole pixels, so a width of 100.5 becomes 101. A
    // frame read back can therefore differ slightly from the one asked for.
    const QRectF qt = screenFlip().toQt(yUp);
    w->setGeometry(QRect(qRound(qt.x()), qRound(qt.y()), qRound(qt.width()), qRound(qt.height())));
}

void KeyboardPanelView::setKeyboardSizeScale(const QVariantMap& userInfo)
{
    // The entry must be stored as a double: an integer value fails the type test below just as a
    // string does.
    const QVariant scale = userInfo.value(QStringLiteral("scale"));
    // Only a number counts; a string or a missing entry changes nothing.
    if (!hostWindow() || scale.typeId() != QMetaType::Double)
        return;
    setHostFrame(PanelGeometry::sizeRequestFrame(hostFrame(), scale.toDouble(), hostVisibleFrame()));
}

void KeyboardPanelView::cornerResizeEnded(QSizeF size)
{
    // While a custom panel is fitted the window has a temporary size, which must not replace the
    // keyboard's stored one.
    if (m_panelFit)
        return;
    const QSizeF stored = PanelGeometry::storedPanelSize(size);
    auto& prefs = m_session.preferences();
    prefs.setKeyboardPanelWidth(stored.width());
    prefs.setKeyboardPanelHeight(stored.height());
    prefs.persist();
}

// Resizes the window for an open custom panel and puts the keyboard's own frame back once the
// route stack is empty. The fit state lives from the first request with a route to the first one
// without; an empty stack with no fit changes nothing.
void KeyboardPanelView::fitWindow(const PanelFitRequest& request)
{
    if (!hostWindow())
        return;
    if (request.stackEmpty) {
        if (m_panelFit) {
            const QRectF frame = m_panelFit->keyboardFrame;
            // Cleared before the frame is set, because the resize runs relayout and scales() would
            // otherwise still return the fitted scales. The frame is copied out first, as it is
            // part of the state being cleared.
            m_panelFit.reset();
            setHostFrame(frame);
            // Needed even after setHostFrame: if the size stays the same no resize event comes,
            // yet the scales may have changed.
            relayout();
        }
        return;
    }
    // Captured once per fit, before the window is changed. Going from one panel to another keeps
    // the first frame, so the keyboard returns to where it was before the first panel opened.
    if (!m_panelFit)
        m_panelFit = PanelGeometry::beginFit(hostFrame(), m_keyAreaSize);
    // The panel list, or a route without a grid size, uses the keyboard's own frame.
    QRectF target = m_panelFit->keyboardFrame;
    if (!request.lastRouteIsList && request.currentPanelSize) {
        const auto layout = m_session.preferences().activeLayout();
        const QList<KeyRow> rows = layout->rows();
        PanelGeometry::FitInputs inputs;
        inputs.layoutRows = static_cast<int>(rows.size());
        // The layout is as wide as its widest row: rows adding up to 13.5 and 15 units give 15. A
        // layout with no rows uses 15.0 as well.
        double widest = 0;
        for (const KeyRow& row : rows) {
            double units = 0;
            for (const KeyboardKey& key : row)
                units += key.width;
            widest = std::max(widest, units);
        }
        inputs.layoutUnits = rows.isEmpty() ? 15.0 : widest;
        inputs.stripRows = request.stripRows;
        inputs.panelColumns = request.currentPanelSize->width();
        inputs.panelRows = request.currentPanelSize->height();
        target = PanelGeometry::fittedFrame(*m_panelFit, inputs, hostVisibleFrame());
    }
    if (hostFrame() != target)
        setHostFrame(target);
}

// --- Layout and drawing ---------------------------------------------------------------------

void KeyboardPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Places the visible rows from top to bottom and gives the key area what is left. Scales are
// passed to the children first, so that the heights asked for afterwards are measured at the new
// scale.
void KeyboardPanelView::relayout()
{
    const auto [s, c] = scales();
    m_grid->setPanelScale(s);
    m_predictionRow->setChromeScale(c);
    if (m_permissionCard)
        m_permissionCard->setScales(s, s);
    if (m_errorCard)
        m_errorCard->setScales(s, s);

    const auto& prefs = m_session.preferences();
    const bool toolbarShown = prefs.dwellEnabled() && prefs.dwellShowToolbar();
    if (m_dwellToolbarSlot)
        m_dwellToolbarSlot->setVisible(toolbarShown);

    const int left = qRound(8 * s);
    const int contentWidth = std::max(1, width() - 2 * left);
    const double spacing = 5 * s;
    // Kept as a double and rounded only when a row is placed, so rounding errors do not add up
    // from row to row.
    double y = 7 * s;
    bool first = true;
    // A missing or hidden row takes neither height nor gap. isVisibleTo asks whether the row would
    // show if the panel did, so the layout also works before the panel is on screen.
    auto place = [&](QWidget* view, int height) {
        if (!view || !view->isVisibleTo(this))
            return;
        if (!first)
            y += spacing;
        first = false;
        view->setGeometry(left, qRound(y), contentWidth, height);
        y += height;
    };
    place(m_headerSlot, m_headerSlot ? m_headerSlot->sizeHint().height() : 0);
    if (toolbarShown)
        place(m_dwellToolbarSlot, m_dwellToolbarSlot ? m_dwellToolbarSlot->sizeHint().height() : 0);
    place(m_permissionCard, m_permissionCard ? m_permissionCard->heightForWidth(contentWidth) : 0);
    place(m_aiChipSlot, m_aiChipSlot ? m_aiChipSlot->sizeHint().height() : 0);
    place(m_errorCard, m_errorCard ? m_errorCard->heightForWidth(contentWidth) : 0);
    place(m_predictionRow, m_predictionRow->rowHeight());
    if (!first)
        y += spacing;
    // At scale 1 in a 387 high panel with only a 40 high suggestion row, y is 7 + 40 + 5 = 52 and
    // the bottom is 380, which leaves 328 for the keys. A panel too short for its rows still gives
    // the key area a height of 1.
    const double bottom = height() - 7 * s;
    const int keyHeight = std::max(1, static_cast<int>(bottom - y));
    m_keyArea->setGeometry(left, qRound(y), contentWidth, keyHeight);
    // beginFit takes this size when a custom panel opens, so it has to match the last layout of
    // the key area.
    m_keyAreaSize = QSizeF(contentWidth, keyHeight);
    if (m_aiChipSlot)
        m_aiChipSlot->raise();
    // Cards draw above their neighbours so their detail bubble is never covered.
    if (m_permissionCard)
        m_permissionCard->raise();
    // Raised last, so the error card lies above the permission card, and both lie above the AI
    // chip row.
    if (m_errorCard)
        m_errorCard->raise();
    update();
}

// Returns the cached pixmap, redrawing it only when one of its four inputs has changed. The
// reference points into the view and its contents change with the next redraw, so it should not be
// kept beyond the current paint.
const KeyboardPanelView::Surface& KeyboardPanelView::surface() const
{
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const double r = cornerRadius();
    const double ratio = devicePixelRatioF();
    if (m_surface.size != size() || m_surface.devicePixelRatio != ratio || m_surface.radius != r
        || m_surface.colour != palette.panelSurface) {
        // The pixmap is sized in device pixels: 980 x 387 at ratio 2 becomes 1960 x 774. At least
        // one pixel is kept, because a painter cannot open on an empty pixmap.
        QPixmap pixmap((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)));
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        {
            // The block ends this painter before the pixmap is moved into the cache; a pixmap must
            // not be moved while it is being painted on.
            QPainter shapePainter(&pixmap);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), r, r);
            shapePainter.fillPath(shape, palette.panelSurface);
        }
        m_surface = {size(), ratio, r, palette.panelSurface, std::move(pixmap)};
    }
    return m_surface;
}

void KeyboardPanelView::paintEvent(QPaintEvent* event)
{
    const Surface& surface = this->surface();
    // Targets are in widget coordinates but source rects are in the pixmap's own pixels. At ratio
    // 2 a rect at (10, 20) of 30 x 40 is read from (20, 40) with 60 x 80.
    const double ratio = surface.devicePixelRatio;
    // Copied rect by rect: under a clip of several rects (keys fading in different rows) the
    // painter blends the clip's whole bounding box line by line and hands tall ones to worker
    // threads, waking them on every frame; each rect alone is a plain copy.
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawPixmap(r, surface.pixmap, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
}

// The painter's origin must be the child's top left corner, and the child must lie somewhere below
// this panel for mapTo to work. The caller's composition mode is put back afterwards, so its own
// drawing blends as before.
void KeyboardPanelView::paintSurfaceUnder(QPainter& painter, const QWidget* child) const
{
    const Surface& surface = this->surface();
    const QRect area(child->mapTo(this, QPoint(0, 0)), child->size());
    const double ratio = surface.devicePixelRatio;
    const auto mode = painter.compositionMode();
    // Replaces what is there, the surface's clear corners included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(QRect(QPoint(0, 0), child->size()), surface.pixmap,
                       QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    painter.setCompositionMode(mode);
}

// --- Notices --------------------------------------------------------------------------------

PanelNoticeCard* KeyboardPanelView::makePermissionCard(PermissionNotice notice)
{
    using Action = PanelNoticeCard::Action;
    // Each card is a child of the panel and comes back not yet shown; refreshNotices shows it and
    // later deletes it.
    switch (notice) {
    case PermissionNotice::none:
        return nullptr;
    case PermissionNotice::accessibility:
        return new PanelNoticeCard(
            m_session, QStringLiteral("hand.raised"), tr("Allow Accessibility access"),
            // Keys type without the grant here (synthetic keys need none); what it adds is reading.
            tr("Keys still type, but reading other apps\u2019 fields is off, so suggestions follow only what "
               "you type here. Open Accessibility Settings\u2026 turns the desktop\u2019s accessibility on; then "
               "restart the app you type into."),
            {},
            {Action{tr("Open Accessibility Settings\u2026"),
                    [this] {
                        m_session.promptForAccessibility();
                        m_session.openAccessibilitySettings();
                    }},
             Action{tr("Recheck permission"),
                    [this] {
                        m_session.promptForAccessibility();
                        m_session.refreshPermissions();
                    }},
             Action{tr("Copy diagnostics"), [this] { copyDiagnostics(); }}},
            this);
    case PermissionNotice::staleGrant:
        return new PanelNoticeCard(
            m_session, QStringLiteral("arrow.triangle.2.circlepath"), tr("Re-authorize Accessibility"),
            tr("Accessibility shows ON but the desktop isn\u2019t honoring it for this build, so dictation can\u2019t insert "
               "text and mouse-button shortcuts may click through. Re-authorize to fix it."),
            {},
            {Action{tr("Re-authorize"),
                    [this] {
                        m_session.resetAccessibilityAuthorization();
                        m_session.openAccessibilitySettings();
                    }},
             Action{tr("Recheck"),
                    [this] {
                        m_session.refreshAccessibilityHealth();
                        m_session.retryMouseTapsIfNeeded();
                    }},
             Action{tr("Copy diagnostics"), [this] { copyDiagnostics(); }}},
            this);
    case PermissionNotice::microphone:
        return new PanelNoticeCard(
            m_session, QStringLiteral("mic"), DictationWording::microphoneNoticeTitle(),
            DictationWording::microphoneNoticeDetail(),
            [this] {
                // Set at once, so a refresh that comes before the queued one already leaves the
                // priming out. Nothing here clears it again, so the dismissal holds for the life
                // of this view.
                m_microphonePrimingDismissed = true;
                // The card is deleted by the refresh; let its click handler return first.
                QMetaObject::invokeMethod(this, &KeyboardPanelView::refreshNotices, Qt::QueuedConnection);
            },
            {}, this);
    }
    return nullptr;
}

void KeyboardPanelView::copyDiagnostics()
{
    // Replaces whatever the clipboard held, in every type.
    platform::service<Pasteboard>().writeItems({PasteboardItem::fromText(m_session.accessibilityDeniedHelp())});
}

// Rebuilds only the card whose notice changed, so an error coming or going leaves the permission
// card untouched. Cards are deleted immediately, which is why a card's own click handler must
// queue this call.
void KeyboardPanelView::refreshNotices()
{
    const NoticeSelection selection =
        selectNotices(m_session.permissions(), m_microphonePrimingDismissed, m_session.lastError());
    // Equal selections are not enough to stop here: a notice that should be shown but has no card
    // yet still needs one.
    if (selection == m_shownNotices && (m_permissionCard || selection.permission == PermissionNotice::none)
        && (m_errorCard || !selection.error))
        return;
    if (selection.permission != m_shownNotices.permission || !m_permissionCard) {
        delete m_permissionCard;
        m_permissionCard = makePermissionCard(selection.permission);
        // A child added to a parent that is already visible stays hidden until shown, and relayout
        // would give it no space.
        if (m_permissionCard)
            m_permissionCard->show();
    }
    if (selection.error != m_shownNotices.error || (selection.error && !m_errorCard)) {
        delete m_errorCard;
        // Cleared because a new card is made only when there is an error; otherwise relayout would
        // use the deleted one.
        m_errorCard = nullptr;
        if (selection.error) {
            m_errorCard = new PanelNoticeCard(m_session, QStringLiteral("exclamationmark.circle"), *selection.error,
                                              *selection.error, {}, {}, this);
            m_errorCard->show();
        }
    }
    m_shownNotices = selection;
    relayout();
}
