#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a window of ours opens so that our floating windows (the keyboard, the puck, the emoji
// picker), which stay above every other window, cover none of it. Pure functions in Qt's
// screen coordinates; rectangles are window frames (decoration included).
namespace WindowRoom {

// The largest rectangles of `area` that none of `obstacles` overlaps (they may overlap each
// other), largest first.
[[nodiscard]] QList<QRect> freeAreas(const QRect& area, const QList<QRect>& obstacles);

// The frame for a window that wants `preferred` and needs at least `minimum`: in the free part
// of `area` that lets it be largest (nearest `centre` among equals), as near `centre` as that
// part allows. None when no free part holds `minimum`.
[[nodiscard]] std::optional<QRect> place(const QRect& area, const QList<QRect>& obstacles, QSize preferred,
                                         QSize minimum, QPoint centre);

// Where the keyboard goes to make room: along the bottom edge of `area`, its size and
// horizontal place kept (moved in only as far as it must to lie inside).
[[nodiscard]] QRect asideFrame(const QRect& area, const QRect& keyboard);

} // namespace WindowRoom
