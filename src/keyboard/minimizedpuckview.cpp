/*
 * Runs the gesture, dimming and painting of the round puck. Mouse events pass through pressAt,
 * moveTo and releaseAt in that order, and m_dragCommitted decides at release between recording a
 * new position and calling m_onRestore. Hover changes, shows and the end of a gesture meet in
 * updatePuckHoverState, which arms the idle timer whose timeout dims the host window through
 * applyPuckDimmed. Window frames are flipped to y-up for PanelGeometry and the stored origin, then
 * flipped back for Qt.
 */
#include "keyboard/minimizedpuckview.h"

#include "keyboard/keyboardsession.h"
#include "keyboard/panelgeometry.h"
#include "keyboard/progressfill.h"
#include "keyboard/symbolglyphs.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/screenframes.h"
#include "settings/userpreferences.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// Built afresh on each call, so a changed primary screen is picked up. The flip height is that
// screen's bottom edge in Qt coordinates, e.g. 1080 for a 1080-high screen at y 0, and 0 with no
// screen.
ScreenFlip screenFlip()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenFlip(primary ? primary->geometry().y() + primary->geometry().height() : 0);
}

// Multiplies the alpha the colour already has: 0.5 at opacity 0.45 gives 0.225.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

MinimizedPuckView::MinimizedPuckView(KeyboardSession& session, std::function<void()> onRestore, QWidget* parent)
    : QWidget(parent), m_session(session), m_onRestore(std::move(onRestore)), m_idleTimer(platform::service<Clock>().createTimer())
{
    setObjectName(QStringLiteral("puck-restore"));
    setProperty("dwellRole", QStringLiteral("key"));
    setAccessibleName(tr("Show keyboard"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    m_idleTimer->setSingleShot(true);
    // Hover and preference are tested again at the timeout, since either may differ from when the
    // timer was armed.
    connect(m_idleTimer.get(), &Timer::timeout, this, [this] {
        if (!m_hovering && m_session.preferences().puckIdleDimmingEnabled())
            applyPuckDimmed(true);
    });
    auto& prefs = m_session.preferences();
    // Switching dimming on under the pointer needs nothing here, as leaveEvent arms the timer
    // later. Switching it off also has to cancel a pending timeout and bring back full opacity.
    connect(&prefs, &UserPreferences::puckIdleDimmingEnabledChanged, this, [this](bool on) {
        if (on && !m_hovering) {
            updatePuckHoverState(false);
        } else if (!on) {
            m_idleTimer->stop();
            applyPuckDimmed(false);
        }
    });
    connect(&prefs, &UserPreferences::puckSizeChanged, this, &MinimizedPuckView::updateHostWindowSize);
    connect(&prefs, &UserPreferences::puckIdleDimOpacityChanged, this, &MinimizedPuckView::applyWindowOpacity);
    connect(&prefs, &UserPreferences::themePresetChanged, this, qOverload<>(&QWidget::update));
}

MinimizedPuckView::~MinimizedPuckView() = default;

bool MinimizedPuckView::isIdleTimerArmed() const
{
    return m_idleTimer->isActive();
}

// The opacity the state calls for, not the one on screen: during a fade m_shownOpacity lags behind
// it.
double MinimizedPuckView::currentPuckDimOpacity() const
{
    const auto& prefs = m_session.preferences();
    if (!prefs.puckIdleDimmingEnabled() || !m_isPuckDimmed)
        return 1.0;
    return prefs.puckIdleDimOpacity();
}

const QVariantAnimation* MinimizedPuckView::dwellFillAnimation() const
{
    return m_dwellFill.data();
}

void MinimizedPuckView::setDwellProgress(double progress)
{
    // Repeating the current target leaves a running glide alone instead of restarting its 50 ms.
    if (progress == m_dwellProgress)
        return;
    m_dwellProgress = progress;
    // Stopped before either path below, or its next tick would overwrite the new shown value.
    if (m_dwellFill)
        m_dwellFill->stop();
    if (m_session.displayOptions().reduceMotion || !isVisible()) {
        m_shownDwellProgress = progress;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Starts from what is drawn, not from the old target: a glide from 0.2 to 0.4 cut off at 0.3
    // goes on from 0.3, without a jump.
    animation->setStartValue(m_shownDwellProgress);
    animation->setEndValue(progress);
    animation->setDuration(dwellFillMilliseconds);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shownDwellProgress = v.toDouble();
        update();
    });
    m_dwellFill = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MinimizedPuckView::updatePuckHoverState(bool hovering)
{
    // Stored even during a drag, because releaseAt's deferred call reads it to settle the state
    // afterwards.
    m_hovering = hovering;
    m_idleTimer->stop();
    // While dragging, the puck stays bright and no timer is armed, whether or not the pointer is
    // over it.
    if (m_dragCommitted) {
        applyPuckDimmed(false);
        return;
    }
    applyPuckDimmed(false);
    if (m_session.preferences().puckIdleDimmingEnabled() && !hovering)
        m_idleTimer->start(3s);
    update();
}

void MinimizedPuckView::applyPuckDimmed(bool dimmed)
{
    // Set before currentPuckDimOpacity() is read below, which depends on it.
    m_isPuckDimmed = dimmed;
    // Fades out slowly, comes back at once.
    const bool fade = dimmed && !m_session.displayOptions().reduceMotion && hostWindow();
    // A fade left running would keep writing its own opacity over the one applied here.
    if (m_fade)
        m_fade->stop();
    const double target = currentPuckDimOpacity();
    if (fade) {
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(m_shownOpacity);
        animation->setEndValue(target);
        animation->setDuration(1800);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_shownOpacity = v.toDouble();
            // The host is looked up at each tick rather than captured, so a tick without a native
            // window just records the value.
            if (QWidget* w = hostWindow())
                w->setWindowOpacity(m_shownOpacity);
        });
        m_fade = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    applyWindowOpacity();
}

void MinimizedPuckView::applyWindowOpacity()
{
    m_shownOpacity = currentPuckDimOpacity();
    if (QWidget* w = hostWindow())
        w->setWindowOpacity(m_shownOpacity);
}

// Null until the top-level widget has a native window; callers then skip the window work.
QWidget* MinimizedPuckView::hostWindow() const
{
    QWidget* w = window();
    return (w && w->windowHandle()) ? w : nullptr;
}

ScreenFrames MinimizedPuckView::screenFrames()
{
    ScreenFrames frames;
    const ScreenFlip flip = screenFlip();
    for (const QScreen* screen : QGuiApplication::screens())
        frames.visibleFrames.append(flip.fromQt(QRectF(screen->availableGeometry())));
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        frames.mainVisibleFrame = flip.fromQt(QRectF(primary->availableGeometry()));
    return frames;
}

// In y-up space the smallest y is the lower edge, so topLeft() yields the bottom-left corner.
// Without a host window the result is (0, 0).
QPointF MinimizedPuckView::hostOrigin() const
{
    const QWidget* w = hostWindow();
    return w ? screenFlip().fromQt(QRectF(w->geometry())).topLeft() : QPointF();
}

void MinimizedPuckView::recordOrigin()
{
    m_session.preferences().recordPuckFrameOrigin(hostOrigin(), screenFrames());
}

void MinimizedPuckView::updateHostWindowSize()
{
    QWidget* w = hostWindow();
    if (!w)
        return;
    const double side = PanelGeometry::puckWindowSide(m_session.preferences().puckSize());
    const ScreenFlip flip = screenFlip();
    // The resize rule works in y-up space, so the frame goes through the flip and back, and is
    // rounded to whole pixels only at the end.
    const QRectF frame = PanelGeometry::puckResizedFrame(flip.fromQt(QRectF(w->geometry())), side);
    const QRectF qt = flip.toQt(frame);
    w->setGeometry(QRect(qRound(qt.x()), qRound(qt.y()), qRound(qt.width()), qRound(qt.height())));
    update();
    // A hidden host is resized without overwriting the stored origin.
    if (w->isVisible())
        recordOrigin();
}

void MinimizedPuckView::puckSurfaceDidBecomeVisible()
{
    updateHostWindowSize();
    m_idleTimer->stop();
    applyPuckDimmed(false);
    // Runs once the current event is done and starts the idle countdown, so a puck the pointer
    // never enters still dims. With `this` as context the call is dropped if the puck is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { updatePuckHoverState(false); });
}

void MinimizedPuckView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    puckSurfaceDidBecomeVisible();
}

void MinimizedPuckView::hideEvent(QHideEvent* event)
{
    // A dwell cut short by hiding does not show at the next show.
    if (m_dwellFill)
        m_dwellFill->stop();
    m_dwellProgress = 0;
    m_shownDwellProgress = 0;
    m_idleTimer->stop();
    applyPuckDimmed(false);
    QWidget::hideEvent(event);
}

void MinimizedPuckView::enterEvent(QEnterEvent* event)
{
    updatePuckHoverState(true);
    QWidget::enterEvent(event);
}

void MinimizedPuckView::leaveEvent(QEvent* event)
{
    updatePuckHoverState(false);
    QWidget::leaveEvent(event);
}

// Only notes the start; whether this is a click or a drag is left to moveTo.
void MinimizedPuckView::pressAt(QPointF global)
{
    m_pressGlobal = global;
}

void MinimizedPuckView::moveTo(QPointF global)
{
    QWidget* w = hostWindow();
    if (!w || !m_pressGlobal)
        return;
    if (!m_dragCommitted) {
        const QPointF delta = global - *m_pressGlobal;
        // Compares squares, so no root is needed: a move of (15, 18) gives 549 and stays a click,
        // (15, 19) gives 586 and starts the drag.
        if (delta.x() * delta.x() + delta.y() * delta.y() >= dragThresholdSq) {
            m_dragCommitted = true;
            // Anchored where the threshold was crossed, not at the press, so the window does not
            // leap by the distance already covered.
            m_dragMouseAnchorScreen = global;
            m_dragWindowOriginAnchor = w->pos();
            // Needs m_dragCommitted set already: it then takes the drag branch, which undims and
            // stops the timer.
            updatePuckHoverState(m_hovering);
        }
    }
    if (m_dragCommitted && m_dragMouseAnchorScreen && m_dragWindowOriginAnchor) {
        // Follows the pointer's screen position, unclamped while moving.
        const QPointF offset = global - *m_dragMouseAnchorScreen;
        // Computed from the fixed anchors each time, so rounding does not build up over many
        // moves.
        w->move(*m_dragWindowOriginAnchor + offset.toPoint());
    }
}

void MinimizedPuckView::releaseAt(QPointF)
{
    // Copied before the gesture state is cleared; the clearing comes first so that m_onRestore
    // runs with no gesture open.
    const bool wasDrag = m_dragCommitted;
    m_dragCommitted = false;
    m_dragMouseAnchorScreen.reset();
    m_dragWindowOriginAnchor.reset();
    m_pressGlobal.reset();
    if (wasDrag) {
        // The stored origin is kept on screen; the window stays where it was dropped.
        if (hostWindow())
            recordOrigin();
    } else if (m_onRestore) {
        m_onRestore();
    }
    // With the drag flag cleared, this arms the idle timer again if the pointer is not over the
    // puck.
    QTimer::singleShot(0, this, [this] { updatePuckHoverState(m_hovering); });
}

void MinimizedPuckView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->globalPosition());
    event->accept();
}

void MinimizedPuckView::mouseMoveEvent(QMouseEvent* event)
{
    moveTo(event->globalPosition());
    event->accept();
}

void MinimizedPuckView::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a recorded left press there is no gesture to end, so such a release cannot trigger a
    // restore.
    if (event->button() == Qt::LeftButton && m_pressGlobal)
        releaseAt(event->globalPosition());
    event->accept();
}

void MinimizedPuckView::paintEvent(QPaintEvent*)
{
    const auto& prefs = m_session.preferences();
    const auto palette = DesignTokens::palette(prefs.themePreset(), prefs);
    const double d = prefs.puckSize();
    // Centred in the widget: a puck of 50 in a 64 window starts at (7, 7).
    const QRectF square(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: black at 0.25, blurred about 6 points, 2 points down.
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Each pass has alpha 10 (10.625 cut off). The passes overlap, so the shade is densest at
        // the circle and thins out over 3 units; with the shift it reaches 5 below, inside the
        // margin of at least 6.
        p.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.25 / 6)));
        p.drawEllipse(square.translated(0, 2).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    }
    p.setBrush(palette.keyFill);
    p.drawEllipse(square);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withOpacity(palette.accent, m_hovering ? 0.9 : 0.45), 1.5));
    // Inset by half the pen width, which keeps the ring's outer edge on the circle.
    p.drawEllipse(square.adjusted(0.75, 0.75, -0.75, -0.75));
    SymbolGlyphs::draw(p, QStringLiteral("keyboard"), square, 0.39 * d, palette.ink, false);
    // Over the whole face, symbol included.
    paintDwellProgressFill(p, square, 999, m_shownDwellProgress, palette.accent);
}
