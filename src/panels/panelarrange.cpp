/*
 * Aligns, spaces out and resizes selected keys within one panel. An item is a list of key ids that
 * moves as a block. align() and distribute() pass a transform over the blocks' enclosing
 * rectangles to moveItems(), which turns the new origins into shifts of the single keys;
 * sameSize() edits the keys directly. Errors are returned before anything is changed, and an empty
 * status means success.
 */
#include "panels/panelarrange.h"

#include "panels/paneledits.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>

namespace PanelArrange {

namespace {

using Transform = std::function<QList<GridRect>(const QList<GridRect>&)>;

// Finds the first panel holding one of the ids. Ids that belong to other panels are then ignored
// by the callers.
std::optional<qsizetype> panelIndex(const QList<QUuid>& ids, const PanelCollection& collection)
{
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    for (qsizetype i = 0; i < collection.panels.size(); ++i)
        for (const PanelButton& b : collection.panels.at(i).buttons)
            if (wanted.contains(b.id))
                return i;
    return std::nullopt;
}

// Moves each item, as a block, to the origin the transform gives its enclosing rectangle.
PanelEditStatus moveItems(const QList<QList<QUuid>>& items, qsizetype minimum, PanelCollection& collection,
                          const Transform& transform)
{
    QList<QUuid> all;
    for (const QList<QUuid>& item : items)
        all += item;
    const std::optional<qsizetype> index = panelIndex(all, collection);
    if (!index)
        return PanelEditError::notFound;
    CustomPanel& panel = collection.panels[*index];

    // Parallel lists: rects[i] encloses the keys in kept[i]. An item with no key in this panel is
    // left out of both, so the minimum counts the items found, not those asked for.
    QList<QSet<QUuid>> kept;
    QList<GridRect> rects;
    for (const QList<QUuid>& item : items) {
        const QSet<QUuid> ids(item.begin(), item.end());
        QList<GridRect> frames;
        for (const PanelButton& b : panel.buttons)
            if (ids.contains(b.id))
                frames.append(b.frame);
        if (const std::optional<GridRect> rect = CustomPanel::bounds(frames)) {
            kept.append(ids);
            rects.append(*rect);
        }
    }
    if (kept.size() < minimum)
        return minimum > 2 ? PanelEditError::needsThreeKeys : PanelEditError::needsTwoKeys;

    // The transform must return one rectangle per input, in the same order, because targets are
    // matched by index.
    const QList<GridRect> targets = transform(rects);
    const qint64 columns = CustomPanel::gridColumns;
    const qint64 rows = CustomPanel::gridRows(panel.kind);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const GridRect& rect = rects.at(i);
        // Limiting the size first keeps columns - w and rows - h from going negative, which would
        // give the next clamps reversed bounds. On a grid of 24 columns, a block 6 wide at x 10
        // and aimed at 20 is held to 18, so dx is 8.
        const qint64 w = std::clamp<qint64>(rect.width, 1, columns);
        const qint64 h = std::clamp<qint64>(rect.height, 1, rows);
        const qint64 dx = std::clamp<qint64>(targets.at(i).x, 0, columns - w) - rect.x;
        const qint64 dy = std::clamp<qint64>(targets.at(i).y, 0, rows - h) - rect.y;
        for (PanelButton& b : panel.buttons) {
            if (kept.at(i).contains(b.id)) {
                // Each key of the block gets the same shift, so their positions relative to each
                // other stay.
                b.frame.x = GridArithmetic::saturatingAdd(b.frame.x, dx);
                b.frame.y = GridArithmetic::saturatingAdd(b.frame.y, dy);
            }
        }
    }
    PanelEdits::fitSize(panel);
    return std::nullopt;
}

QList<GridRect> aligned(QList<GridRect> rects, AlignEdge edge)
{
    // Needs at least one rectangle; the minimum of two in align() sees to that.
    qint64 minX = rects.first().x;
    qint64 minY = rects.first().y;
    qint64 maxRight = rects.first().right();
    qint64 maxBottom = rects.first().bottom();
    for (const GridRect& r : rects) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxRight = std::max(maxRight, r.right());
        maxBottom = std::max(maxBottom, r.bottom());
    }
    for (GridRect& r : rects) {
        switch (edge) {
        case AlignEdge::left: r.x = minX; break;
        // Halves round towards zero: blocks at x 0 width 4 and x 10 width 5 span 0 to 15, and both
        // get x 5, the first from 11 / 2.
        case AlignEdge::centerX: r.x = (minX + maxRight - r.width) / 2; break;
        case AlignEdge::right: r.x = maxRight - r.width; break;
        case AlignEdge::top: r.y = minY; break;
        case AlignEdge::centerY: r.y = (minY + maxBottom - r.height) / 2; break;
        case AlignEdge::bottom: r.y = maxBottom - r.height; break;
        }
    }
    return rects;
}

QList<GridRect> distributed(QList<GridRect> rects, DistributeAxis axis)
{
    const bool across = axis == DistributeAxis::horizontal;
    const auto start = [across](const GridRect& r) -> qint64 { return across ? r.x : r.y; };
    const auto size = [across](const GridRect& r) -> qint64 { return across ? r.width : r.height; };

    // Sorts indices rather than rectangles, so the result keeps the input order that moveItems()
    // relies on. Equal starts keep their given order.
    QList<qsizetype> order(rects.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return start(rects.at(a)) < start(rects.at(b)); });

    const GridRect& first = rects.at(order.first());
    const GridRect& last = rects.at(order.last());
    // Free space between the outer two blocks, less the blocks in between. Four blocks of width 2
    // at 0, 3, 5 and 13 leave 11 - 4 = 7 over 3 gaps: gap 2, spare 1. The middle ones go to 5 and
    // 9, the first gap taking the spare cell.
    qint64 space = start(last) - (start(first) + size(first));
    for (qsizetype k = 1; k + 1 < order.size(); ++k)
        space -= size(rects.at(order.at(k)));
    const qint64 gaps = order.size() - 1;
    // With too little room the gap is 0 and the middle blocks follow the first end to end; the
    // outer two never move.
    const qint64 gap = space < 0 ? 0 : space / gaps;
    const qint64 spare = space < 0 ? 0 : space % gaps;

    qint64 cursor = start(first) + size(first);
    for (qsizetype k = 1; k + 1 < order.size(); ++k) {
        GridRect& r = rects[order.at(k)];
        const qint64 placed = cursor + gap + (k - 1 < spare ? 1 : 0);
        (across ? r.x : r.y) = placed;
        cursor = placed + size(r);
    }
    return rects;
}

} // namespace

PanelEditStatus align(const QList<QList<QUuid>>& items, AlignEdge edge, PanelCollection& collection)
{
    return moveItems(items, 2, collection, [edge](const QList<GridRect>& rects) { return aligned(rects, edge); });
}

PanelEditStatus distribute(const QList<QList<QUuid>>& items, DistributeAxis axis, PanelCollection& collection)
{
    // Three is the least that makes sense, as only blocks between the outer two are moved.
    return moveItems(items, 3, collection, [axis](const QList<GridRect>& rects) { return distributed(rects, axis); });
}

PanelEditStatus sameSize(const QList<QList<QUuid>>& items, SameSize size, PanelCollection& collection)
{
    // Groups of several keys are passed over. If no single key is left, the lookup below finds no
    // panel and the answer is notFound.
    QList<QUuid> singles;
    for (const QList<QUuid>& item : items)
        if (item.size() == 1)
            singles.append(item.first());
    const std::optional<qsizetype> index = panelIndex(singles, collection);
    if (!index)
        return PanelEditError::notFound;
    CustomPanel& panel = collection.panels[*index];
    const QSet<QUuid> wanted(singles.begin(), singles.end());

    // Counts keys in the panel, so an id listed twice counts once.
    qsizetype count = 0;
    qint64 maxW = 0;
    qint64 maxH = 0;
    for (const PanelButton& b : panel.buttons) {
        if (!wanted.contains(b.id))
            continue;
        ++count;
        maxW = std::max(maxW, b.frame.width);
        maxH = std::max(maxH, b.frame.height);
    }
    if (count < 2)
        return PanelEditError::needsTwoKeys;

    const qint64 rows = CustomPanel::gridRows(panel.kind);
    for (PanelButton& b : panel.buttons) {
        if (!wanted.contains(b.id))
            continue;
        // Each test excludes the opposite choice, so a value that is neither width nor height sets
        // both.
        if (size != SameSize::height)
            b.frame.width = maxW;
        if (size != SameSize::width)
            b.frame.height = maxH;
        // The origin stays while the size grows, so a key near the right or bottom edge could
        // otherwise reach past the grid.
        b.frame = PanelEdits::clampedIntoGrid(b.frame, rows);
    }
    PanelEdits::fitSize(panel);
    return std::nullopt;
}

} // namespace PanelArrange
