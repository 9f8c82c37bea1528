/*
 * Converts between the canvas in points and the panel's grid in whole cells, without keeping any
 * state. A caller gets the cell from cellSize first and passes that same value to the other
 * functions, so paper, keys and drags agree on one scale.
 */
#include "paneleditor/canvasgeometry.h"

#include "panels/custompanel.h"

#include <algorithm>
#include <cmath>

namespace CanvasGeometry {

double cellSize(double offeredWidth)
{
    // Doubling before the floor and halving after it rounds down to half points: 1000 points leave
    // 968, 968 / 96 is 10.08, and the cell becomes 10.
    const double fitting = std::floor((offeredWidth - 2 * margin) / double(CustomPanel::gridColumns) * 2) * 0.5;
    return std::max(fitting, minimumCell);
}

GridSize drawnGrid(PanelKind kind, QSizeF offered, double cell)
{
    const qint64 rows = CustomPanel::gridRows(kind);
    if (kind != PanelKind::floating)
        return {CustomPanel::gridColumns, rows};
    const double fillWidth = offered.width() - 2 * margin;
    const double fillHeight = offered.height() - 2 * margin;
    // The conversion drops a partial cell, and space smaller than the margins counts as zero, so
    // the panel's own grid remains.
    return {std::max(CustomPanel::gridColumns, qint64(std::max(0.0, fillWidth / cell))),
            std::max(rows, qint64(std::max(0.0, fillHeight / cell)))};
}

QRectF pointRect(const GridRect& frame, double cell)
{
    return {double(frame.x) * cell, double(frame.y) * cell, double(frame.width) * cell, double(frame.height) * cell};
}

qint64 cells(double points, double cell)
{
    return qint64(std::round(points / cell));
}

GridRect resized(GridRect frame, Anchor anchor, QSizeF translation, double cell)
{
    const qint64 dx = cells(translation.width(), cell);
    const qint64 dy = cells(translation.height(), cell);
    // Side 1 matches neither branch and leaves its axis unchanged.
    const auto edge = [](int side, qint64 delta, qint64& origin, qint64& size) {
        if (side == 0) {
            // The cap keeps one cell: x 10, width 4 and a delta of 6 move the edge by 3, giving x
            // 13, width 1 and the same right edge, 14.
            const qint64 moved = std::min(delta, size - 1);
            origin += moved;
            size -= moved;
        } else if (side == 2) {
            size = std::max<qint64>(1, size + delta);
        }
    };
    edge(anchor[0], dx, frame.x, frame.width);
    edge(anchor[1], dy, frame.y, frame.height);
    return frame;
}

} // namespace CanvasGeometry
