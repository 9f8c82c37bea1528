/*
 * Wraps child items into rows. The static arrange() does the arithmetic without touching a widget;
 * the height query, the size hint and the real placement all go through it with the sizes from
 * childSizes(), so the height a parent is told agrees with the rows it later gets.
 */
#include "hub/kit/flowlayout.h"

#include <QWidget>

#include <limits>

// With spacing 10, width 100 and children 40x20, 50x30 and 30x20, the second starts at 50 and just
// fits; the third would end at 140, so it starts a row at y = 30 + 10 = 40, and the height is 60.
FlowLayout::Arrangement FlowLayout::arrange(double spacing, std::optional<double> width, const QList<QSizeF>& sizes)
{
    const double maxWidth = width.value_or(std::numeric_limits<double>::infinity());
    Arrangement result;
    double x = 0, y = 0, rowHeight = 0;
    for (const QSizeF& size : sizes) {
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        result.frames.append(QRectF(QPointF(x, y), size));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    result.size = QSizeF(maxWidth, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(double spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, and takeAt() hands each over until it returns null.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> FlowLayout::childSizes() const
{
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    // An empty item still gets an entry, because setGeometry() pairs frames and items by index.
    for (QLayoutItem* item : m_items)
        sizes.append(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const double inner = width - m.left() - m.right();
    return int(std::ceil(arrange(m_spacing, inner, childSizes()).size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QList<QSizeF> sizes = childSizes();
    const Arrangement open = arrange(m_spacing, std::nullopt, sizes);
    double width = 0;
    // The open arrangement reports an infinite width, so the finite one is read from the last
    // frame's right edge.
    if (!open.frames.isEmpty())
        width = open.frames.last().right();
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(width)) + m.left() + m.right(), int(std::ceil(open.size.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // A row's first child may overflow, so the layout asks for no width of its own.
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrange(m_spacing, double(inner.width()), childSizes());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QRectF& frame = arrangement.frames.at(i);
        m_items.at(i)->setGeometry(QRect(QPoint(inner.x() + qRound(frame.x()), inner.y() + qRound(frame.y())),
                                         m_items.at(i)->sizeHint()));
    }
}
