/*
 * Shows a long emoji list with a small pool of buttons that are handed new emoji as the visible
 * rows change. New emoji, a new look, resizing, showing and scrolling all end in layoutButtons(),
 * which works out the range of indices in view and places buttons for it with cellRect(). A
 * selection in any pool button is passed on as the grid's own emojiSelected signal.
 */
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
    m_emojis = emojis;
    // A list with another number of rows needs another height. The buttons are laid out directly
    // as well, because a list of equal height brings no resize event.
    updateGeometry();
    layoutButtons();
}

void EmojiGrid::setLook(const EmojiPickerLook& look)
{
    if (m_look == look)
        return;
    m_look = look;
    // Hidden pool buttons get the look too, as they may be shown again without another call to
    // setLook().
    for (EmojiKeyButton* button : std::as_const(m_pool))
        button->setLook(look);
    updateGeometry();
    layoutButtons();
}

QList<EmojiKeyButton*> EmojiGrid::buttons() const
{
    return m_pool.mid(0, m_builtCount);
}

int EmojiGrid::rowHeight() const
{
    return EmojiKeyButton::buttonHeight(font(), m_look.scale);
}

int EmojiGrid::heightForWidth(int) const
{
    // Division rounded up: 17 emoji give (17 + 7) / 8 = 3 rows.
    const auto rows = (m_emojis.size() + columns - 1) / columns;
    // Without this case the formula below would count -1 gaps between rows.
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

void EmojiGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutButtons();
}

void EmojiGrid::moveEvent(QMoveEvent* event)
{
    // The scroll area scrolls by moving the grid: other rows come into view.
    QWidget::moveEvent(event);
    layoutButtons();
}

QRect EmojiGrid::cellRect(qsizetype index) const
{
    const int rowH = rowHeight();
    const double columnWidth =
        std::max<double>(minimumColumnWidth, (width() - (columns - 1) * spacing) / double(columns));
    // Centred when the columns' minimum width is wider than the grid.
    const double used = columns * columnWidth + (columns - 1) * spacing;
    const double left = std::max(0.0, (width() - used) / 2);
    const auto row = index / columns;
    const auto column = index % columns;
    // Both edges are rounded from the exact position instead of adding up rounded widths, so
    // errors do not accumulate. In a grid 303 wide the columns measure 34.375: the first becomes
    // 34 wide, the second 35, and the last still ends at 303.
    const int x = qRound(left + column * (columnWidth + spacing));
    const int nextX = qRound(left + (column + 1) * (columnWidth + spacing) - spacing);
    return {x, int(spacing + row * (rowH + spacing)), nextX - x, rowH};
}

void EmojiGrid::layoutButtons()
{
    // The part of the grid the viewport shows, one row more on either side.
    QRect visible = rect();
    if (const QWidget* viewport = parentWidget())
        visible &= QRect(mapFromParent(QPoint(0, 0)), viewport->size());
    const int pitch = rowHeight() + spacing;
    // With rows 30 high the pitch is 34. Scrolled by 200 in a viewport 200 high, the visible part
    // runs from 200 to 399, which gives rows 5 - 1 = 4 to 11 + 1 = 12, hence indices 32 up to 104
    // or the end of the list.
    const qsizetype firstRow = std::max(0, (visible.top() - spacing) / pitch - 1);
    const qsizetype lastRow = std::max(0, (visible.bottom() - spacing) / pitch + 1);
    const qsizetype first = std::min(firstRow * columns, m_emojis.size());
    const qsizetype end = std::min((lastRow + 1) * columns, m_emojis.size());
    // A hidden grid builds nothing: it may be hidden because its window is being destroyed,
    // when no child can be created. Showing it builds the rows.
    const qsizetype count = visible.isEmpty() || !isVisible() ? 0 : end - first;

    // The pool only grows; surplus buttons are hidden below and reused later.
    while (m_pool.size() < count) {
        auto* button = new EmojiKeyButton(this);
        button->setLook(m_look);
        connect(button, &EmojiKeyButton::selected, this, &EmojiGrid::emojiSelected);
        m_pool.append(button);
    }
    for (qsizetype k = 0; k < m_pool.size(); ++k) {
        EmojiKeyButton* button = m_pool[k];
        if (k < count) {
            button->setEmoji(m_emojis[first + k]);
            button->setGeometry(cellRect(first + k));
            button->show();
        } else {
            button->hide();
        }
    }
    m_firstBuilt = first;
    m_builtCount = count;
}
