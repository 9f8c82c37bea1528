#pragma once

#include "panels/gridgeometry.h"
#include "panels/panelenums.h"

#include <QRectF>
#include <QSizeF>

#include <array>

// The arithmetic of the editor canvas: how large a grid cell is, how much graph paper is
// drawn, where a frame lands in points, and how a drag in points becomes whole cells.
namespace CanvasGeometry {

inline constexpr double margin = 16;
inline constexpr double minimumCell = 7;

// The cell that fits 96 columns between the margins, in half points, never below 7.
[[nodiscard]] double cellSize(double offeredWidth);
// Columns and rows of paper: at least the panel's grid; a floating panel's paper also fills
// the offered space.
[[nodiscard]] GridSize drawnGrid(PanelKind kind, QSizeF offered, double cell);
[[nodiscard]] QRectF pointRect(const GridRect& frame, double cell);
// Points to whole cells, halves away from zero.
[[nodiscard]] qint64 cells(double points, double cell);

// The eight resize handles as [column, row]: 0 the left or top edge, 1 the middle, 2 the
// right or bottom edge.
using Anchor = std::array<int, 2>;
inline constexpr std::array<Anchor, 8> anchors{{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}};

// A frame resized by dragging the handle at `anchor` by `translation` points: the opposite
// edge stays, no side gets narrower than one cell. Not clamped to the grid; the edit does that.
[[nodiscard]] GridRect resized(GridRect frame, Anchor anchor, QSizeF translation, double cell);

} // namespace CanvasGeometry
