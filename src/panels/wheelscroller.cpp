/*
 * Turns a direction and an amount into a single posted wheel event. scroll() first looks for a
 * point clear of our own windows and gives up without posting if there is none, then derives the
 * deltas from the area's size. Nothing is kept between calls.
 */
#include "panels/wheelscroller.h"

#include "platform/inputeventposter.h"
#include "platform/log.h"

#include <cmath>
#include <limits>

namespace {

const Log& scrollLog()
{
    static const Log log(u"scrollKey");
    return log;
}

// Half-open, as the window system's hit test.
bool contains(const QRectF& r, const QPointF& p)
{
    // QRectF::contains() would count the far edges as inside; here x = 100 is outside a frame
    // spanning 0 to 100.
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}

bool covered(const QPointF& p, const QList<QRectF>& frames)
{
    for (const auto& frame : frames)
        if (contains(frame, p))
            return true;
    return false;
}

} // namespace

WheelScroller::Deltas WheelScroller::deltas(ScrollDirection direction, ScrollAmount amount, double areaLength)
{
    double magnitude = smallStep;
    // A length of 800 gives 720, while 100 would give 90 and so keeps 120.
    if (amount == ScrollAmount::page && 0.9 * areaLength > smallStep)
        magnitude = 0.9 * areaLength;
    const int m = int(std::trunc(magnitude));
    switch (direction) {
    case ScrollDirection::up: return {m, 0};
    case ScrollDirection::down: return {-m, 0};
    case ScrollDirection::left: return {0, m};
    case ScrollDirection::right: return {0, -m};
    }
    return {};
}

std::optional<QPointF> WheelScroller::point(const QRectF& area, const QList<QRectF>& avoiding)
{
    // Written as a negation so that a NaN size is rejected too.
    if (!(area.width() > 1 && area.height() > 1))
        return std::nullopt;
    const QPointF centre = area.center();
    if (!covered(centre, avoiding))
        return centre;
    std::optional<QPointF> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < gridCells; ++i) {
        for (int j = 0; j < gridCells; ++j) {
            // The added 0.5 picks cell centres: a width of 1200 from 0 gives 50, 150, up to 1150,
            // never an edge.
            const QPointF candidate(area.left() + area.width() * (j + 0.5) / gridCells,
                                    area.top() + area.height() * (i + 0.5) / gridCells);
            if (covered(candidate, avoiding))
                continue;
            const double distance = std::hypot(candidate.x() - centre.x(), candidate.y() - centre.y());
            // Strictly less, so of equally near points the first one met wins, upper rows before
            // lower and left before right.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
    }
    return best;
}

bool WheelScroller::scroll(ScrollDirection direction, ScrollAmount amount, const QRectF& area,
                           const QList<QRectF>& ownWindowFrames, InputEventPoster& poster)
{
    const auto at = point(area, ownWindowFrames);
    if (!at)
        return false;
    const bool vertical = direction == ScrollDirection::up || direction == ScrollDirection::down;
    // A page is measured along the scrolled axis: in an 800 × 600 area, up gives wheel1 = 540 and
    // left gives wheel2 = 720.
    const auto d = deltas(direction, amount, vertical ? area.height() : area.width());
    const QPoint position(int(at->x()), int(at->y()));
    scrollLog().info(u"wheel: at %1,%2 delta=%3,%4", {pub(position.x()), pub(position.y()), pub(d.wheel1), pub(d.wheel2)});
    return poster.postWheelAt(position, d.wheel1, d.wheel2);
}
