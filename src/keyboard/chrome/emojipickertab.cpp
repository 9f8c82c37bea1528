/*
 * Paints a category tab as a text pill and measures it with the same font it draws with, so the
 * hinted size fits the label. Selection changes nothing but colours and needs a repaint alone,
 * while a new look can change the font and so also tells the layout; either setter ignores a value
 * equal to the stored one.
 */
#include "keyboard/chrome/emojipickertab.h"

#include <QPainter>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 5;
constexpr double cornerRadius = 9;

} // namespace

EmojiPickerTab::EmojiPickerTab(QString tabID, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_tabID(std::move(tabID))
{
    setText(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("chrome-") + title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void EmojiPickerTab::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void EmojiPickerTab::setLook(const EmojiPickerLook& look)
{
    if (m_look == look)
        return;
    m_look = look;
    // The scale and the typeface feed sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont EmojiPickerTab::labelFont() const
{
    return DesignTokens::globalFont(11 * m_look.scale, QFont::DemiBold, m_look.typeface);
}

QSize EmojiPickerTab::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The padding is not multiplied by the scale; the text is the part that grows.
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void EmojiPickerTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = m_look.theme;
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? withOpacity(theme.keyPressedFill, 0.85) : withOpacity(theme.keyFill, 0.7));
    p.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.setFont(labelFont());
    p.setPen(m_selected ? theme.ink : withOpacity(theme.ink, 0.55));
    p.drawText(rect(), Qt::AlignCenter, text());
}
