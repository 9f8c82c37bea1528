/*
 * Paints a symbol over a rounded fill that fades in and out with the pointer. Enter and leave
 * events steer the HoverAnimator, whose progress signal schedules a repaint, and painting reads
 * the progress back. Size, corner radius and colours come from the stored style, so the button has
 * its fixed size only once setStyle() has run.
 */
#include "keyboard/chrome/chromesymbolbutton.h"

#include "keyboard/chrome/chromeglyphs.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/hoveranimator.h"

#include <QPainter>

#include <cmath>

ChromeSymbolButton::ChromeSymbolButton(QString symbol, const QString& accessibleLabel, const QString& help,
                                       double glyphSize, double glyphWeight, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_glyphSize(glyphSize), m_glyphWeight(glyphWeight),
      m_hover(new HoverAnimator(this))
{
    setAccessibleName(accessibleLabel);
    setToolTip(help);
    markDwellTarget(this, QStringLiteral("chrome-") + accessibleLabel, "panel", 9);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &HoverAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

void ChromeSymbolButton::setStyle(const Style& style)
{
    // The first style has to pass even when it equals a default Style, since the size is fixed
    // further down.
    if (m_styled && style == m_style)
        return;
    m_styled = true;
    m_style = style;
    setProperty("dwellCornerRadius", 9 * style.panelScale);
    setFixedSize(sizeHint());
    update();
}

bool ChromeSymbolButton::isHovering() const
{
    return m_hover->isHovering();
}

QSize ChromeSymbolButton::sizeHint() const
{
    // At panelScale 1.25 this gives 50 × 45; at 1.1 it gives 44 × 40, the height rounded from
    // 39.6.
    return {int(std::round(40 * m_style.panelScale)), int(std::round(36 * m_style.panelScale))};
}

void ChromeSymbolButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover->setHovering(true, m_style.reduceMotion);
}

void ChromeSymbolButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->setHovering(false, m_style.reduceMotion);
}

void ChromeSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = m_hover->progress();
    const QPointF centre = QRectF(rect()).center();
    const double scale = 1.0 + 0.03 * h;
    // Moving the origin to the centre and back makes the button grow about its middle, not its top
    // left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const double corner = 9 * m_style.panelScale;
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_style.foreground, 0.18 * h));
    p.drawRoundedRect(QRectF(rect()), corner, corner);
    // A default-constructed QColor is invalid, so a style that sets no glyph colour falls back to
    // the foreground.
    const QColor glyph = m_style.glyphColor.isValid() ? m_style.glyphColor : m_style.foreground;
    // The symbol font's glyph box is about 0.8 of its point size.
    ChromeGlyphs::draw(p, m_symbol, QRectF(rect()), m_glyphSize * m_style.glyphScale * 0.8, glyph, m_glyphWeight);
}
