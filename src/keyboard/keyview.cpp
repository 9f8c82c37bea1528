/*
 * Draws one key and turns clicks, dwells and held repeats into calls of its tap action. A change
 * signalled by the session renames the key for screen readers and schedules a repaint, and
 * painting then reads the session afresh. The inputs of a face are gathered into one comparable
 * value, so a cached pixmap is redrawn only when that value differs. During a hover transition the
 * resting and hovered pixmaps are mixed instead of being drawn anew. A press flashes and taps at
 * once and may then start a repeater, which is dropped when the key is hidden.
 */
#include "keyboard/keyview.h"

#include "keyboard/hoveranimator.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyboardsession.h"
#include "keyboard/symbolglyphs.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// What a screen reader says for a key: its label, or for a key that shows only a symbol, what
// the key does.
QString spokenName(const KeyboardKey& key)
{
    if (!key.label.isEmpty())
        return key.label;
    // Media keys share one kind, so the key inside it has to be asked for the name. A value not
    // listed here goes on to the switch below and ends up with the id.
    if (const auto* media = key.kind.asMedia()) {
        switch (media->key) {
        case MediaKey::brightnessDown: return QObject::tr("brightness down");
        case MediaKey::brightnessUp: return QObject::tr("brightness up");
        case MediaKey::previous: return QObject::tr("previous track");
        case MediaKey::playPause: return QObject::tr("play or pause");
        case MediaKey::next: return QObject::tr("next track");
        case MediaKey::mute: return QObject::tr("mute");
        case MediaKey::volumeDown: return QObject::tr("volume down");
        case MediaKey::volumeUp: return QObject::tr("volume up");
        }
    }
    switch (key.kind.kind()) {
    case KeyKind::Case::space: return QObject::tr("space");
    case KeyKind::Case::tab: return QObject::tr("tab");
    case KeyKind::Case::deleteKey: return QObject::tr("delete");
    case KeyKind::Case::returnKey: return QObject::tr("return");
    case KeyKind::Case::escape: return QObject::tr("escape");
    default: return key.id;
    }
}

} // namespace

// The session is held by reference and must outlive the key. The row and column are the
// coordinates used to ask it about the scan highlight.
KeyView::KeyView(KeyboardSession& session, KeyboardKey key, int rowIndex, int columnIndex,
                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_key(std::move(key))
    , m_rowIndex(rowIndex)
    , m_columnIndex(columnIndex)
    , m_onTap(std::move(onTap))
    , m_hover(new HoverAnimator(this))
{
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
    setObjectName(QStringLiteral("key-") + m_key.id);
    setProperty("dwellRole", QStringLiteral("key"));
    // This already queries the session, which must be able to answer while keys are being built.
    // No layout is set yet, so an active function layer is resolved through the preferences'
    // layout.
    setAccessibleName(spokenLabel());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Latches, layers and the sentence-start preview change what the key shows and says.
    connect(&m_session, &KeyboardSession::keyStateChanged, this, &KeyView::refreshFace);
}

KeyView::~KeyView() = default;

void KeyView::setPanelScale(double scale)
{
    if (m_panelScale == scale)
        return;
    m_panelScale = scale;
    update();
}

void KeyView::setLayout(const KeyboardLayoutProvider* layout)
{
    // Kept as a bare pointer, so the layout must stay alive until another one, or null, is set.
    // Null goes back to the preferences' active layout.
    m_layout = layout;
    refreshFace();
}

QString KeyView::spokenLabel() const
{
    // A screen reader says what the face shows: the label as cased and layered now, or for a
    // symbol, what the key does.
    const KeyboardKey shown = displayedKey();
    // A face with a symbol does not draw its label, so the latched casing is left out here.
    if (shown.sfSymbol && !shown.sfSymbol->isEmpty())
        return spokenName(shown);
    const QString label = KeyFace::displayLabel(shown, labelState());
    return label.isEmpty() ? spokenName(shown) : label;
}

void KeyView::refreshFace()
{
    // Setting the name notifies assistive technology, so it is set only when it differs; the
    // signal also arrives for changes that leave the name alone, such as a scan step.
    if (const QString name = spokenLabel(); name != accessibleName())
        setAccessibleName(name);
    update();
}

void KeyView::setRepeaterFactory(const KeyRepeaterFactory& factory)
{
    // Dropping the current repeater makes the next repeating press build one from the new factory.
    m_repeaterFactory = factory;
    m_repeater.reset();
}

KeyFace::LabelState KeyView::labelState() const
{
    KeyFace::LabelState s;
    s.shiftLatched = m_session.isModifierActive(ModifierRole::shift);
    s.capsLockOn = m_session.isModifierActive(ModifierRole::capsLock);
    s.optionLatched = m_session.isModifierActive(ModifierRole::option);
    s.autoCapitalizePreview = m_session.autoCapitalizePreview();
    s.autoShiftSentenceStartDismissed = m_session.autoShiftSentenceStartDismissed();
    return s;
}

KeyboardKey KeyView::displayedKey() const
{
    if (!m_session.functionLayerActive())
        return m_key;
    if (m_layout)
        return KeyFace::displayedKey(m_key, true, *m_layout);
    return KeyFace::displayedKey(m_key, true, *m_session.preferences().activeLayout());
}

QString KeyView::displayLabel() const
{
    return KeyFace::displayLabel(displayedKey(), labelState());
}

bool KeyView::isModifierLocked() const
{
    // Asks about the key itself, not its function-layer twin, so a locked modifier keeps its badge
    // whatever the face shows.
    const auto* modifier = m_key.kind.asModifier();
    return modifier && m_session.isModifierLocked(modifier->role);
}

KeyFace::ColourState KeyView::colourState() const
{
    KeyFace::ColourState s;
    s.pressed = m_pressed;
    s.hovering = m_hovering;
    if (const auto* modifier = m_key.kind.asModifier()) {
        s.modifierLocked = m_session.isModifierLocked(modifier->role);
        s.modifierLatched = m_session.isModifierActive(modifier->role);
    }
    s.functionKeyLit = m_key.kind.kind() == KeyKind::Case::functionLayerToggle && m_session.functionLayerActive();
    s.scanHighlighted = m_session.isScanHighlighted(m_rowIndex, m_columnIndex);
    // Unlike the modifier flags, this follows the displayed key, since the dead-key mark belongs
    // to the glyph on show.
    s.optionDeadKey = KeyFace::isOptionDeadKeyHighlighted(displayedKey(), labelState());
    s.increaseContrast = m_session.displayOptions().increaseContrast;
    return s;
}

KeyFace::Style KeyView::faceStyle() const
{
    const auto& prefs = m_session.preferences();
    const double d = KeyFace::baseDimension(width(), height());
    return KeyFace::style(DesignTokens::palette(prefs.themePreset(), prefs), colourState(), d, m_panelScale);
}

void KeyView::flashPressed()
{
    // The flag is only for the look: tapping and repeating never consult it.
    m_pressed = true;
    update();
    // Each flash clears the flag when its own 90 ms are over, also under fast repeats.
    platform::service<Clock>().singleShot(90ms, this, [this] {
        m_pressed = false;
        update();
    });
}

void KeyView::onKeyPress()
{
    flashPressed();
    if (m_onTap)
        m_onTap();
    const auto& prefs = m_session.preferences();
    // The first tap has already happened, so each of these cases simply leaves a single tap. The
    // kind tested is that of the key itself, not of its function-layer twin.
    if (!KeyFace::repeats(m_key.kind) || !prefs.keyRepeatEnabled() || !m_repeaterFactory)
        return;
    // Read at every press, with floors that keep a zero setting from firing continuously.
    const auto delay = std::chrono::milliseconds(
        std::llround(std::max(prefs.keyRepeatInitialDelayMs() / 1000.0, 0.05) * 1000));
    // A setting of 10 ms becomes 0.01 s, is raised to 0.03 s and gives 30 ms; an initial delay of
    // 0 likewise becomes 50 ms.
    const auto interval = std::chrono::milliseconds(
        std::llround(std::max(prefs.keyRepeatIntervalMs() / 1000.0, 0.03) * 1000));
    // Built at the first repeating press and reused by later ones until the key is hidden or the
    // factory changes.
    if (!m_repeater)
        m_repeater = m_repeaterFactory(this);
    if (!m_repeater)
        return;
    // Repeats flash and tap directly. Going through onKeyPress would start the repeater again and
    // bring back the initial delay on every round.
    m_repeater->start(delay, interval, [this] {
        flashPressed();
        if (m_onTap)
            m_onTap();
    });
}

// Stays apart from onKeyPress because a repeater runs only while the left button is down, and a
// dwell holds no button.
void KeyView::dwellFire()
{
    flashPressed();
    if (m_onTap)
        m_onTap();
}

void KeyView::mousePressEvent(QMouseEvent* event)
{
    // The base class ignores the event, which lets it travel on to the parent. Qt also sends the
    // second press of a double click here by default, so two fast clicks tap twice.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    onKeyPress();
}

void KeyView::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    animateHover(true);
    QWidget::enterEvent(event);
}

void KeyView::leaveEvent(QEvent* event)
{
    m_hovering = false;
    animateHover(false);
    QWidget::leaveEvent(event);
}

void KeyView::animateHover(bool hovering)
{
    // Reduce motion is read at each enter and leave, so a changed setting applies from the next
    // one.
    m_hover->setHovering(hovering, m_session.displayOptions().reduceMotion);
}

void KeyView::hideEvent(QHideEvent* event)
{
    // Without this, a key hidden while held could go on tapping until the button is released.
    if (m_repeater)
        m_repeater->stop();
    m_repeater.reset();
    QWidget::hideEvent(event);
}

// Whatever paintFace reads that can change must be part of this value, or the cache would go on
// showing an old face.
KeyView::FaceKey KeyView::faceKey() const
{
    const auto& prefs = m_session.preferences();
    const KeyboardKey shown = displayedKey();
    FaceKey key;
    key.size = size();
    key.devicePixelRatio = devicePixelRatioF();
    key.panelScale = m_panelScale;
    key.colours = colourState();
    key.palette = DesignTokens::palette(prefs.themePreset(), prefs);
    key.symbol = shown.sfSymbol.value_or(QString());
    // Left empty for a symbol face, so a change of casing does not redraw a pixmap that shows no
    // text.
    key.label = key.symbol.isEmpty() ? KeyFace::displayLabel(shown, labelState()) : QString();
    key.locked = isModifierLocked();
    key.fontScale = prefs.themeFontScale();
    key.typeface = prefs.keyboardTypeface();
    return key;
}

QPixmap KeyView::cachedFace(FaceKey key, bool hovered)
{
    // Replaces the live hover flag, so both ends of the transition can be drawn whichever way the
    // pointer went. Together with the press it picks the slot: pressed and hovered is 2 + 1 = 3.
    key.colours.hovering = hovered;
    // A press flash has its own slots, so the faces around it are still there when it ends.
    auto& slot = m_faces[(key.colours.pressed ? 2 : 0) + (hovered ? 1 : 0)];
    if (slot && slot->first == key)
        return slot->second;
    // Sized in device pixels: a 40 x 40 key at ratio 1.5 gets 60 x 60. At least one pixel is kept
    // because a painter cannot open on a null pixmap.
    QPixmap pixmap((QSizeF(key.size) * key.devicePixelRatio).toSize().expandedTo(QSize(1, 1)));
    pixmap.setDevicePixelRatio(key.devicePixelRatio);
    // A new pixmap's content is undefined, and the corners outside the rounded face must stay
    // clear.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is shared with the cache and the caller.
        QPainter p(&pixmap);
        paintFace(p, key);
    }
    slot.emplace(std::move(key), pixmap);
    return pixmap;
}

void KeyView::paintEvent(QPaintEvent*)
{
    const double t = m_hover->progress();
    // Gathered once per paint, so both faces of a transition rest on the same state.
    const FaceKey key = faceKey();
    QPainter p(this);
    // The key draws the panel's surface beneath itself and then counts as opaque: its repaints
    // (a hover fade's frames above all) no longer repaint the panel and the widgets between.
    if (!m_panel) {
        // The pointer clears itself if the panel is destroyed, and the search then runs again.
        // Under no panel, the key never declares itself opaque.
        for (QWidget* w = parentWidget(); w && !m_panel; w = w->parentWidget())
            m_panel = qobject_cast<KeyboardPanelView*>(w);
    }
    if (m_panel) {
        m_panel->paintSurfaceUnder(p, this);
        // Set only once the surface is drawn underneath, because Qt then stops painting behind the
        // key and its clear corners would show leftovers.
        if (!testAttribute(Qt::WA_OpaquePaintEvent))
            setAttribute(Qt::WA_OpaquePaintEvent);
    }
    if (t <= 0.0 || t >= 1.0) {
        p.drawPixmap(0, 0, cachedFace(key, t >= 1.0));
        return;
    }
    // Through the short transition the face moves from the resting look to the hovered one:
    // the two faces mixed in proportion (premultiplied, so a clear outline fades in), in a
    // buffer kept for the next frame.
    const QPixmap from = cachedFace(key, false);
    const QPixmap to = cachedFace(key, true);
    if (m_mix.size() != from.size())
        m_mix = QImage(from.size(), QImage::Format_ARGB32_Premultiplied);
    // Set on every frame, since equal pixel sizes can come with different ratios: 40 at 1.5 and 30
    // at 2 are both 60.
    m_mix.setDevicePixelRatio(from.devicePixelRatio());
    m_mix.fill(Qt::transparent);
    {
        QPainter m(&m_mix);
        // The weights add up to 1, so an area opaque in both faces stays opaque. Normal
        // source-over would leave it at 0.75 halfway through, and the panel would shine through.
        m.setCompositionMode(QPainter::CompositionMode_Plus);
        m.setOpacity(1.0 - t);
        m.drawPixmap(0, 0, from);
        m.setOpacity(t);
        m.drawPixmap(0, 0, to);
    }
    p.drawImage(0, 0, m_mix);
}

void KeyView::paintFace(QPainter& p, const FaceKey& key) const
{
    const auto& palette = key.palette;
    const double d = KeyFace::baseDimension(key.size.width(), key.size.height());
    const double r = KeyFace::cornerRadius(d, m_panelScale);
    const KeyFace::Style style = KeyFace::style(palette, key.colours, d, m_panelScale);
    const QString& label = key.label;

    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QRectF face = QRectF(QPointF(0, 0), QSizeF(key.size));
    // The ledge stands below the face, so the face leaves room for it.
    const double ledgeRoom = style.ledgeVisible ? KeyFace::ledgeDrop(d, m_panelScale) : 0.0;
    // The room depends on the ledge being visible, not on its offset, so a press does not resize
    // the face. At d = 40 and panel scale 1 the drop is 3, and a key 40 high has a face of 37.
    face.setHeight(face.height() - ledgeRoom);
    // Moves the centre to the origin and back, so the key grows evenly on all sides.
    p.translate(face.center());
    p.scale(style.scale, style.scale);
    p.translate(-face.center());

    if (style.ledgeVisible) {
        QPainterPath ledge;
        // Painted before the face, which then covers all but the strip below it; with the offset
        // at 0 the ledge lies directly behind.
        ledge.addRoundedRect(face.translated(0, style.ledgeOffset), r, r);
        p.fillPath(ledge, palette.ink);
    }
    QPainterPath shape;
    shape.addRoundedRect(face, r, r);
    p.fillPath(shape, style.fill);

    const double pad = KeyFace::labelPadding(d, m_panelScale);
    const QRectF inner = face.adjusted(pad, pad, -pad, -pad);
    if (!key.symbol.isEmpty()) {
        const double size = KeyFace::symbolSize(d, m_panelScale, key.fontScale);
        SymbolGlyphs::draw(p, key.symbol, inner, size, palette.ink);
    } else if (!label.isEmpty()) {
        const double size = KeyFace::glyphSize(label, d, m_panelScale, key.fontScale);
        QFont font = DesignTokens::globalFont(size, QFont::DemiBold, key.typeface);
        // Shrink a label that does not fit, down to its allowed minimum.
        const double natural = QFontMetricsF(font).horizontalAdvance(label);
        // With 30 of room and a natural width of 50, "return" shrinks to 0.6 of its size. A
        // two-character label stops at 0.82, and what still does not fit is elided below.
        if (natural > inner.width() && natural > 0) {
            const double factor = std::max(inner.width() / natural, KeyFace::minimumLabelScale(label));
            font.setPixelSize(std::max(1, static_cast<int>(size * factor)));
        }
        p.setFont(font);
        p.setPen(palette.ink);
        // The extra 1 makes up for cutting the width to a whole number, which could otherwise
        // elide a label that just fits.
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(label, Qt::ElideRight, static_cast<int>(inner.width()) + 1));
    }

    if (key.locked) {
        const double size = KeyFace::lockBadgeSize(d, m_panelScale);
        const double bpad = KeyFace::lockBadgePadding(d, m_panelScale);
        // Measured from the top right corner of the face: at d = 40 and panel scale 1 the badge is
        // 10 wide and sits 5.5 from both edges.
        const QRectF badge(face.right() - bpad - size, face.top() + bpad, size, size);
        SymbolGlyphs::draw(p, QStringLiteral("lock.fill"), badge, size, palette.accent);
    }

    // The width has to be checked, since Qt draws a pen of width 0 as a one-pixel line.
    if (style.strokeWidth > 0 && style.stroke.alpha() > 0) {
        QPen pen(style.stroke, style.strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half the width moves inwards to keep the outline within
        // the face: a width of 3 is inset by 1.5.
        const double inset = style.strokeWidth / 2;
        p.drawRoundedRect(face.adjusted(inset, inset, -inset, -inset), r, r);
    }
}
