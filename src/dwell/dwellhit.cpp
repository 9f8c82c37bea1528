/*
 * Holds the rules and geometry of dwell that need no window or timer. The resolver turns target
 * frames into a hit, the move gate can withhold it, and the activation plan and revert rule decide
 * what a fire does and which click type follows. The scroll and placement helpers compute speeds
 * and rectangles in y-up coordinates. Apart from the gate, which remembers whether the header is
 * disarmed, results depend only on the arguments.
 */
#include "dwell/dwellhit.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>

namespace DwellGeometry {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool contains(const QRectF& r, QPointF p)
{
    return p.x() >= minX(r) && p.x() <= maxX(r) && p.y() >= minY(r) && p.y() <= maxY(r);
}

QString text(QPointF p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

QString text(const QRectF& r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace DwellGeometry

using namespace DwellGeometry;

namespace DwellTargetID {

bool isChip(const QString& id)
{
    return id.startsWith(u"suggest-") || id.startsWith(u"correction-") || id.startsWith(u"insert-");
}

bool isMenuControl(const QString& id)
{
    return id.startsWith(u"dwell-scroll-") || id.startsWith(optionsPrefix);
}

QString logForm(const QString& id)
{
    // Only an id that continues with a hyphen after the prefix is shortened, and the size check
    // keeps at() within the string.
    for (const QString& prefix : textRevealingPrefixes)
        if (id.size() > prefix.size() && id.startsWith(prefix) && id.at(prefix.size()) == u'-')
            return prefix + QStringLiteral("-‹redacted›");
    return id;
}

} // namespace DwellTargetID

QString DwellHit::logForm() const
{
    return isTarget() ? DwellTargetID::logForm(id) : QStringLiteral("screen/corner");
}

// Filters a hit around panel moves. The header counts only while a move is armed. After a drop it
// stays blocked until the pointer travels beyond rearmDistance or reaches some other hit.
DwellHit DwellPanelMoveGate::armed(const DwellHit& hit, QPointF point, bool moveArmed)
{
    if (hit.isTarget(DwellTargetID::headerMove) && !moveArmed)
        return DwellHit::none();
    if (!headerDisarmed)
        return hit;
    if (distance(point, disarmAnchor) > rearmDistance) {
        headerDisarmed = false;
        return hit;
    }
    // Passing over nothing does not rearm the header, so a small slip off the bar and back cannot
    // start a new move.
    if (hit == DwellHit::panel(DwellTargetID::headerMove) || hit.kind == DwellHit::Kind::none)
        return DwellHit::none();
    headerDisarmed = false;
    return hit;
}

double DwellScrollDrive::linesPerSecond(double distance)
{
    // Speed grows with the square of the distance: up to 34 it is 8 lines per second, at 74 the
    // factor is 0.5 and gives 18, and from 114 on it stays at 48.
    const double f = std::clamp((std::abs(distance) - 34) / 80, 0.0, 1.0);
    return 8 + 40 * f * f;
}

DwellScrollDrive DwellScrollDrive::drive(QPointF pointer, const QRectF& panel, double tickSeconds)
{
    DwellScrollDrive result;
    if (panel.width() <= 0 || panel.height() <= 0)
        return result;
    const double x = pointer.x(), y = pointer.y();
    const double dx = x < minX(panel) ? x - minX(panel) : x > maxX(panel) ? x - maxX(panel) : 0;
    const double dy = y < minY(panel) ? y - minY(panel) : y > maxY(panel) ? y - maxY(panel) : 0;
    result.hint = {dy > 0, dy < 0, dx < 0, dx > 0};
    if (dy != 0)
        result.verticalLines = std::copysign(linesPerSecond(dy) * tickSeconds, dy);
    // The sign is turned because horizontal lines are positive to the left: a pointer right of the
    // panel gives a negative amount.
    if (dx != 0)
        result.horizontalLines = std::copysign(linesPerSecond(dx) * tickSeconds, -dx);
    return result;
}

DwellPanelActivation DwellPanelActivation::plan(DwellAction action, const QString& targetID)
{
    // These controls get the default plan whatever the click type, so doubleClick cannot trigger
    // them twice and no click is injected on them.
    if (targetID.startsWith(u"dwell-scroll-") || targetID.startsWith(DwellTargetID::optionsPrefix)
        || targetID.startsWith(DwellTargetID::toolbarPrefix) || targetID == DwellTargetID::headerMove)
        return {};
    switch (action) {
    case DwellAction::doubleClick: return {Kind::activateTwice, action};
    case DwellAction::rightClick:
    case DwellAction::dragDrop: return {Kind::inject, action};
    default: return {};
    }
}

DwellHit DwellHitResolver::resolve(QPointF point, bool /*overPanel*/, const DwellFrames& frames)
{
    const std::pair<QString, DwellHitFrame>* pick = nullptr;
    double pickArea = 0;
    for (const auto& entry : frames) {
        // Frames are widened by 1 on each side, so a pointer on the seam between neighbouring
        // targets still finds one.
        if (!contains(entry.second.rect.adjusted(-1, -1, 1, 1), point))
            continue;
        const double area = std::max(entry.second.rect.width(), 1.0) * std::max(entry.second.rect.height(), 1.0);
        // The smallest frame wins, so a button beats the panel surface around it. On equal areas
        // the earlier entry stays, which makes the result depend on a stable frame order.
        if (!pick || area < pickArea) {
            pick = &entry;
            pickArea = area;
        }
    }
    if (!pick)
        return DwellHit::none();
    if (DwellTargetID::isChip(pick->first) || pick->second.role == DwellTargetRole::key)
        return DwellHit::key(pick->first);
    return DwellHit::panel(pick->first);
}

std::optional<DwellAction> DwellAutoRevert::next(DwellAction after, bool oneShot, bool enabled)
{
    const bool revertible = after == DwellAction::doubleClick || after == DwellAction::rightClick
                            || after == DwellAction::dragDrop;
    if (oneShot && enabled && revertible)
        return DwellAction::leftClick;
    return std::nullopt;
}

namespace {

// Clamps a menu's start into [low + 4, high - extent - 4] when the visible span is larger.
double keepInside(double value, double low, double high, double extent)
{
    // With a span of 0 to 1000 and an extent of 200, a start of 950 becomes 796. A span too small
    // for the menu leaves the value as it is.
    if (high - low > extent)
        return std::min(std::max(value, low + 4), high - extent - 4);
    return value;
}

} // namespace

QRectF DwellScrollMenuMetrics::rect(QPointF point, const QRectF& visible)
{
    const double x = keepInside(point.x() - width / 2, minX(visible), maxX(visible), width);
    const double y = keepInside(point.y() - height / 2, minY(visible), maxY(visible), height);
    return {x, y, width, height};
}

QRectF DwellOptionsMenuMetrics::rect(QPointF anchor, const QRectF& visible)
{
    const double x = keepInside(anchor.x() + 16, minX(visible), maxX(visible), width);
    // In y-up coordinates this puts the menu's top edge 8 below the anchor.
    const double y = keepInside(anchor.y() - height - 8, minY(visible), maxY(visible), height);
    return {x, y, width, height};
}

// Keeps a moved panel reachable within the bounding box of all screens. For a 300 by 200 panel in
// a box of 1000 by 800, x runs from -180 to 880 and y from -80 to 600: 120 stays inside at the
// left, right and bottom, and the top edge never passes the top.
QPointF clampPanelOrigin(QPointF origin, QSizeF size, const QList<QRectF>& visibleFrames)
{
    if (visibleFrames.isEmpty())
        return origin;
    QRectF u = visibleFrames.first();
    for (const QRectF& frame : visibleFrames)
        u = u.united(frame);
    if (!(u.width() > 1 && u.height() > 1))
        return origin;
    const auto clampInto = [](double v, double low, double high) { return std::max(low, std::min(v, high)); };
    const double x = clampInto(origin.x(), minX(u) - std::max(size.width() - 120, 0.0),
                               maxX(u) - std::min(120.0, size.width()));
    const double y = clampInto(origin.y(), minY(u) - std::max(size.height() - 120, 0.0), maxY(u) - size.height());
    return {x, y};
}
