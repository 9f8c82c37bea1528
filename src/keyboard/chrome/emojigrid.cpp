#include "keyboard/chrome/emojigrid.h"

#include "keyboard/chrome/emojikeybutton.h"

#include <QResizeEvent>

#include <algorithm>

EmojiGrid::EmojiGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void EmojiGrid::setEmojis(const QStringList& emojis)
{
    if (m_emojis == emojis && !m_pool.isEmpty())
        return;
    m_emojis = emojis;
    while (m_pool.size() < m_emojis.size()) {
        auto* button = new EmojiKeyButton(this);
        button->setLook(m_look);
        connect(button, &EmojiKeyButton::selected, this, &EmojiGrid::emojiSelected);
        m_pool.append(button);
    }
    for (qsizetype i = 0; i < m_pool.size(); ++i) {
        if (i < m_emojis.size())
            m_pool[i]->setEmoji(m_emojis[i]);
        m_pool[i]->setVisible(i < m_emojis.size());
    }
    updateGeometry();
    layoutButtons();
}

void EmojiGrid::setLook(const EmojiPickerLook& look)
{
    if (m_look == look)
        return;
    m_look = look;
    for (EmojiKeyButton* button : std::as_const(m_pool))
        button->setLook(look);
    updateGeometry();
    layoutButtons();
}

QList<EmojiKeyButton*> EmojiGrid::buttons() const
{
    return m_pool.mid(0, m_emojis.size());
}

int EmojiGrid::rowHeight() const
{
    return EmojiKeyButton::buttonHeight(font(), m_look.scale);
}

int EmojiGrid::heightForWidth(int) const
{
    const auto rows = (m_emojis.size() + columns - 1) / columns;
    if (rows == 0)
        return 2 * spacing;
    return int(rows * rowHeight() + (rows - 1) * spacing + 2 * spacing);
}

QSize EmojiGrid::sizeHint() const
{
    const int width = columns * minimumColumnWidth + (columns - 1) * spacing;
    return {width, heightForWidth(width)};
}

void EmojiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void EmojiGrid::layoutButtons()
{
    const int rowH = rowHeight();
    const double columnWidth =
        std::max<double>(minimumColumnWidth, (width() - (columns - 1) * spacing) / double(columns));
    // Centred when the columns' minimum width is wider than the grid.
    const double used = columns * columnWidth + (columns - 1) * spacing;
    const double left = std::max(0.0, (width() - used) / 2);
    for (qsizetype i = 0; i < m_emojis.size(); ++i) {
        const auto row = i / columns;
        const auto column = i % columns;
        const int x = qRound(left + column * (columnWidth + spacing));
        const int nextX = qRound(left + (column + 1) * (columnWidth + spacing) - spacing);
        m_pool[i]->setGeometry(x, int(spacing + row * (rowH + spacing)), nextX - x, rowH);
    }
}
