#pragma once

#include "panels/panelenums.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class InputEventPoster;

// Scrolls another application with one wheel event at a point of its scroll area that no
// window of ours covers. Global screen coordinates, y down.
namespace WheelScroller {

struct Deltas
{
    int wheel1 = 0; // vertical, positive up
    int wheel2 = 0; // horizontal, positive left
    friend bool operator==(const Deltas&, const Deltas&) = default;
};

inline constexpr int smallStep = 120;
inline constexpr int gridCells = 12;

// Pixels: 120 for a small step; 0.9 of the area's length for a page, but never below 120.
[[nodiscard]] Deltas deltas(ScrollDirection direction, ScrollAmount amount, double areaLength);
// The area's centre, or else the nearest of a 12 × 12 grid of cell centres that no frame
// covers; none for a degenerate or fully covered area.
[[nodiscard]] std::optional<QPointF> point(const QRectF& area, const QList<QRectF>& avoiding);
// Posts the wheel event; false when there is no free point or the event could not be made.
bool scroll(ScrollDirection direction, ScrollAmount amount, const QRectF& area, const QList<QRectF>& ownWindowFrames,
            InputEventPoster& poster);

} // namespace WheelScroller
