/*
 * Draws one emoji as a key with hover and press feedback and reports when it is chosen. A click
 * runs activate(), which starts a short pressed flash and then emits selected(). Hovering animates
 * a progress from 0 to 1 that painting uses for scale, fill and outline. The same button can be
 * given another emoji or look at any time, and setters ignore a value it already has.
 */
#include "keyboard/chrome/emojikeybutton.h"

#include "keyboard/chrome/chromelook.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The flash is timed from the click, not from how long the mouse button is held.
constexpr auto flashDuration = std::chrono::milliseconds(90);
constexpr int hoverAnimationMs = 120;

} // namespace

EmojiKeyButton::EmojiKeyButton(QWidget* parent) : QAbstractButton(parent)
{
    // The identifier follows the emoji (setEmoji); role and shape are the button's own.
    markDwellTarget(this, QStringLiteral("emoji-"), "panel", cornerRadius);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(hoverAnimationMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverProgress = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, &EmojiKeyButton::activate);
}

EmojiKeyButton::~EmojiKeyButton() = default;

void EmojiKeyButton::setEmoji(const QString& emoji)
{
    if (m_emoji == emoji)
        return;
    m_emoji = emoji;
    // The object name is the dwell identifier, so it has to change together with the emoji.
    setObjectName(QStringLiteral("emoji-") + emoji);
    setAccessibleName(emoji);
    setToolTip(QStringLiteral("Insert ") + emoji);
    update();
}

void EmojiKeyButton::setLook(const EmojiPickerLook& look)
{
    if (m_look == look)
        return;
    // Of the whole look only the scale enters the size hint; other changes need no more than a
    // repaint.
    const bool fontChanged = m_look.scale != look.scale;
    m_look = look;
    if (fontChanged)
        updateGeometry();
    update();
}

QFont EmojiKeyButton::emojiFont(const QFont& base, double scale)
{
    // The colour emoji face first: text faces also carry some emoji, drawn in black and white.
    QFont f = base;
    f.setFamilies({QStringLiteral("Noto Color Emoji"), base.family()});
    // setPixelSize() requires a size above zero, hence the floor of 1. A scale of 1.5 gives 27
    // pixels.
    f.setPixelSize(std::max(1, qRound(18 * scale)));
    return f;
}

// Needs no button instance, so the grid can work out its row height before it has built one.
int EmojiKeyButton::buttonHeight(const QFont& base, double scale)
{
    return std::max(minimumHeight, QFontMetrics(emojiFont(base, scale)).height());
}

QFont EmojiKeyButton::emojiFont() const
{
    return emojiFont(font(), m_look.scale);
}

QSize EmojiKeyButton::sizeHint() const
{
    return {std::max(10, QFontMetrics(emojiFont()).height()), buttonHeight(font(), m_look.scale)};
}

void EmojiKeyButton::activate()
{
    flashPressed();
    Q_EMIT selected(m_emoji);
}

void EmojiKeyButton::flashPressed()
{
    m_pressed = true;
    update();
    // One timer per press, owned by the button; a later press does not cancel an earlier one.
    Timer* timer = platform::service<Clock>().createTimer(this).release();
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, this, [this, timer] {
        m_pressed = false;
        update();
        // Deferred, because the timer is still emitting the signal that runs this lambda.
        timer->deleteLater();
    });
    timer->start(flashDuration);
}

void EmojiKeyButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void EmojiKeyButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void EmojiKeyButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation->stop();
    const double target = hovering ? 1.0 : 0.0;
    if (m_look.reduceMotion) {
        // With reduced motion the progress jumps to its end value; the animation is already
        // stopped and cannot overwrite it.
        m_hoverProgress = target;
        update();
        return;
    }
    // Starting from the present progress makes a pointer that leaves at 0.4 fade back from 0.4,
    // not from 1.
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

bool EmojiKeyButton::hitButton(const QPoint& pos) const
{
    // Clicks in the corners outside the rounded shape don't count, although they lie within the
    // widget's rectangle.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return shape.contains(QPointF(pos));
}

void EmojiKeyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = m_look.theme;
    const double h = m_hoverProgress;

    // Hovered and not pressed: grows by 1 % about its centre.
    const double scale = m_pressed ? 1.0 : 1.0 + 0.01 * h;
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);

    // The inset is half the 1.4 outline, which keeps the stroke within the widget before scaling.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    QColor fill;
    if (m_pressed) {
        fill = theme.keyPressedFill;
    } else {
        // Between keyFill at rest and keyPressedFill at 0.55 opacity when hovered.
        const QColor hovered = withOpacity(theme.keyPressedFill, 0.55);
        fill = theme.keyFill;
        if (h > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            // Cross-fade in two layers: at h = 0.25 the resting fill is painted at 0.75 opacity,
            // then the hover fill at 0.25 by the shared drawing call below. At h = 1 only the
            // hover fill remains.
            p.setOpacity(1 - h);
            p.drawRoundedRect(box, cornerRadius, cornerRadius);
            p.setOpacity(h);
            fill = hovered;
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);
    // Ends the cross-fade's opacity; otherwise the outline and the emoji would fade with the hover
    // progress.
    p.setOpacity(1);
    if (h > 0) {
        p.setPen(QPen(withOpacity(theme.ink, 0.24 * h), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, cornerRadius, cornerRadius);
    }

    p.setFont(emojiFont());
    p.setPen(theme.ink);
    p.drawText(QRectF(rect()), Qt::AlignCenter, m_emoji);
}
