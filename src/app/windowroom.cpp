/*
 * Computes window placement by cutting obstacles out of a screen area and choosing among the
 * rectangles that remain. freeAreas() keeps a list of free rectangles and splits it by one
 * obstacle after another; place() then fits the wanted size into each and keeps the best frame.
 * asideFrame() works alone and only moves the keyboard.
 */
#include "app/windowroom.h"

#include <algorithm>

namespace {

qint64 areaOf(QSize size)
{
    return qint64(size.width()) * size.height();
}

// The parts of `free` outside `obstacle`: up to four bands, each as large as it can be.
QList<QRect> split(const QRect& free, const QRect& obstacle)
{
    // QRect's right() and bottom() are the last pixels inside, hence the -1 and +1. With free x 0
    // to 99 and an obstacle at x 40 to 59, the left band is 0 to 39 and the right one 60 to 99.
    // Side bands keep the full height and the others the full width, so they overlap at the
    // corners.
    QList<QRect> parts;
    if (obstacle.left() > free.left())
        parts.append(QRect(QPoint(free.left(), free.top()), QPoint(obstacle.left() - 1, free.bottom())));
    if (obstacle.right() < free.right())
        parts.append(QRect(QPoint(obstacle.right() + 1, free.top()), QPoint(free.right(), free.bottom())));
    if (obstacle.top() > free.top())
        parts.append(QRect(QPoint(free.left(), free.top()), QPoint(free.right(), obstacle.top() - 1)));
    if (obstacle.bottom() < free.bottom())
        parts.append(QRect(QPoint(free.left(), obstacle.bottom() + 1), QPoint(free.right(), free.bottom())));
    return parts;
}

qint64 distanceSquared(QPoint a, QPoint b)
{
    const qint64 dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

namespace WindowRoom {

QList<QRect> freeAreas(const QRect& area, const QList<QRect>& obstacles)
{
    QList<QRect> free{area};
    for (const QRect& obstacle : obstacles) {
        if (obstacle.isEmpty())
            continue;
        QList<QRect> next;
        for (const QRect& part : std::as_const(free)) {
            if (part.intersects(obstacle))
                next.append(split(part, obstacle));
            else
                next.append(part);
        }
        // Only maximal rectangles: one inside another adds nothing.
        free.clear();
        for (qsizetype i = 0; i < next.size(); ++i) {
            bool inside = false;
            // Of two equal rectangles only the earlier stays: without the j < i test each would
            // count as inside the other and both would go.
            for (qsizetype j = 0; j < next.size() && !inside; ++j)
                inside = j != i && next[j].contains(next[i]) && (next[j] != next[i] || j < i);
            if (!inside && !next[i].isEmpty())
                free.append(next[i]);
        }
    }
    std::stable_sort(free.begin(), free.end(),
                     [](const QRect& a, const QRect& b) { return areaOf(a.size()) > areaOf(b.size()); });
    return free;
}

std::optional<QRect> place(const QRect& area, const QList<QRect>& obstacles, QSize preferred, QSize minimum,
                           QPoint centre)
{
    std::optional<QRect> best;
    qint64 bestArea = -1, bestDistance = 0;
    for (const QRect& free : freeAreas(area, obstacles)) {
        if (free.width() < minimum.width() || free.height() < minimum.height())
            continue;
        // The size never exceeds the larger of preferred and minimum, so two roomy parts tie on
        // area and the distance to centre decides.
        const QSize size = preferred.expandedTo(minimum).boundedTo(free.size());
        QRect frame(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
        // For a free part from x 100 to 499 and a width of 300, the left edge may lie from 100 to
        // 200. The size fits the part, so the upper bound is never below the lower one.
        frame.moveLeft(std::clamp(frame.left(), free.left(), free.right() - size.width() + 1));
        frame.moveTop(std::clamp(frame.top(), free.top(), free.bottom() - size.height() + 1));
        const qint64 a = areaOf(size), d = distanceSquared(frame.center(), centre);
        if (a > bestArea || (a == bestArea && d < bestDistance)) {
            best = frame;
            bestArea = a;
            bestDistance = d;
        }
    }
    return best;
}

QRect asideFrame(const QRect& area, const QRect& keyboard)
{
    QRect frame = keyboard;
    frame.moveBottom(area.bottom());
    // The inner max keeps the bounds in order when the keyboard is wider than the area, as
    // std::clamp requires; the left edges then line up.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    return frame;
}

} // namespace WindowRoom
