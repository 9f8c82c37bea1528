/*
 * Measures a message, sizes the widget around it and paints it on a card with a shadow.
 * setContent() does all the layout and stores the card and text rectangles, which paintEvent()
 * only draws, so any change of text, font or scale has to go through setContent().
 */
#include "keyboard/chrome/chiphintbubble.h"

#include "keyboard/chrome/chromelook.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

ChipHintBubble::ChipHintBubble(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("ai-hint"));
}

QFont ChipHintBubble::font() const
{
    return DesignTokens::globalFont(m_fontSize, QFont::DemiBold, m_typeface);
}

void ChipHintBubble::setContent(const QString& message, double width, double fontSize, double s,
                                const DesignTokens::ThemePalette& theme, KeyboardTypeface typeface)
{
    m_message = message;
    m_fontSize = fontSize;
    m_scale = s;
    m_theme = theme;
    m_typeface = typeface;
    const double padH = 10 * s, padV = 7 * s;
    // font() reads the size and typeface members, so they must be stored before this measurement.
    const QFontMetricsF fm(font());
    // At most three lines; the bubble is as wide as its text needs, up to `width`.
    const QRectF text = fm.boundingRect(QRectF(0, 0, width - 2 * padH, fm.lineSpacing() * 3), Qt::TextWordWrap, message);
    // Longer text may measure taller than the box it was given; capping the height cuts off what
    // follows the third line.
    const double textHeight = std::min(text.height(), fm.lineSpacing() * 3);
    m_card = QRectF(0, 0, std::min(width, text.width() + 2 * padH + 1), textHeight + 2 * padV);
    m_textRect = m_card.adjusted(padH, padV, -padH, -padV);
    // Room below and to the sides for the shadow.
    const int margin = int(std::ceil(10 * s));
    resize(int(std::ceil(m_card.width())) + 2 * margin, int(std::ceil(m_card.height())) + 2 * margin);
    // Both rectangles were built at the origin and move by the same margin as the widget grew. At
    // scale 1 that is 10, while the shadow reaches 6 below the card.
    m_card.translate(margin, margin);
    m_textRect.translate(margin, margin);
    setContentsMargins(margin, margin, margin, margin);
    update();
}

void ChipHintBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double corner = 8 * m_scale;
    // A soft shadow 2 × s below: a few widening, fading copies of the card.
    for (int i = 4; i >= 1; --i) {
        // At scale 1 the largest copy extends 4 beyond the card and the smallest 1. The copies
        // overlap, so their faint alphas add up towards the card and fade outwards.
        const double spread = i * 2 * m_scale;
        QPainterPath shadow;
        shadow.addRoundedRect(m_card.translated(0, 2 * m_scale).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                              corner + spread / 2, corner + spread / 2);
        p.fillPath(shadow, QColor::fromRgbF(0, 0, 0, float(0.28 / 6)));
    }
    QPainterPath card;
    card.addRoundedRect(m_card, corner, corner);
    p.fillPath(card, m_theme.keyFill);
    p.setPen(QPen(withOpacity(m_theme.ink, 0.16), 1));
    p.drawPath(card);
    p.setFont(font());
    p.setPen(m_theme.ink);
    p.drawText(m_textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_message);
}
