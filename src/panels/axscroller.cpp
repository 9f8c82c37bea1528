/*
 * Scrolls the frontmost application by setting the value of one of its scroll bars, or finds the
 * rectangle a wheel event should aim at. Both entry points start a Budget, look upwards from the
 * focused element for a scroll area, and fall back to a breadth-first search of the focused
 * window. probe then turns an area's sizes into a step along one axis. The two differ in what they
 * ask of an area: setting a bar needs a settable value, while aiming a wheel needs content that
 * overflows. Both give up early when our own process is in front.
 */
#include "panels/axscroller.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/workspace.h"

#include <QQueue>

#include <algorithm>

namespace AXScroller {

namespace {

const Log& scrollLog()
{
    static const Log log(u"scrollKey");
    return log;
}

bool isVertical(ScrollDirection direction)
{
    return direction == ScrollDirection::up || direction == ScrollDirection::down;
}

// An unreadable size counts as zero, which keeps the element from winning in largestScrollArea and
// makes its overflow in probe zero or less.
QSizeF sizeOf(const AXElement& element)
{
    return element.size().value_or(QSizeF(0, 0));
}

QRectF frameOf(const AXElement& element)
{
    // Without a position the rectangle is empty, and wheelTargetFrame then rejects it by its width
    // and height.
    const auto position = element.position();
    if (!position)
        return {};
    return {*position, sizeOf(element)};
}

bool isScrollArea(const AXElement& element)
{
    return element.role() == u"AXScrollArea";
}

// The first child that is not a scroll bar: the document the area shows.
AXElementRef contentChild(const AXElement& area)
{
    const auto children = area.childElements();
    if (!children)
        return nullptr;
    for (const AXElementRef& child : *children)
        if (child && child->role() != u"AXScrollBar")
            return child;
    return nullptr;
}

QString textOf(const std::optional<AreaProbe>& probe)
{
    if (!probe)
        return QStringLiteral("nil");
    return QStringLiteral("settable=%1 delta=%2").arg(probe->settable ? u"true" : u"false").arg(probe->delta);
}

QString textOf(const ScrollChoice& choice)
{
    switch (choice.kind) {
    case ScrollChoice::Kind::focused: return QStringLiteral("focused(%1)").arg(choice.step);
    case ScrollChoice::Kind::window: return QStringLiteral("window(%1)").arg(choice.step);
    case ScrollChoice::Kind::none: break;
    }
    return QStringLiteral("none");
}

QString rectText(const QRectF& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<RunningApplication> frontmost()
{
    if (!platform::isInstalled<Workspace>())
        return std::nullopt;
    return platform::service<Workspace>().frontmostApplication();
}

QString bundleText(const RunningApplication& application)
{
    return application.bundleIdentifier.isEmpty() ? QStringLiteral("?") : application.bundleIdentifier;
}

} // namespace

Budget Budget::startingNow()
{
    Budget budget;
    budget.start = platform::service<Clock>().monotonic();
    return budget;
}

bool Budget::isExhausted() const
{
    const auto now = platform::service<Clock>().monotonic();
    // Exactly 150 ms still counts as within the default limit. The first test treats a clock
    // reading at or before the start as no time spent.
    return now > start && now - start > limit;
}

// Running out of time and finding no area both give null, which probe accepts and answers with no
// result.
AXElementRef enclosingScrollArea(const AXElementRef& element, const Budget& budget)
{
    AXElementRef current = element;
    for (int looked = 0; current && looked < maxAncestors; ++looked) {
        if (budget.isExhausted())
            return nullptr;
        if (isScrollArea(*current))
            return current;
        current = current->parent();
    }
    return nullptr;
}

// Walks the tree level by level from `root`. Running out of time discards even a candidate already
// found, since a larger area may lie in the part not yet visited; reaching maxSearchedElements
// instead returns the best so far. Null and excluded elements count towards that limit too.
AXElementRef largestScrollArea(const AXElementRef& root, const AXElementRef& excluding, const Budget& budget)
{
    if (!root)
        return nullptr;
    QQueue<std::pair<AXElementRef, int>> queue;
    queue.enqueue({root, 0});
    AXElementRef best;
    double bestArea = 0;
    for (int taken = 0; !queue.isEmpty() && taken < maxSearchedElements; ++taken) {
        if (budget.isExhausted())
            return nullptr;
        const auto [element, depth] = queue.dequeue();
        if (!element || (excluding && element->isSameElement(*excluding)))
            continue;
        if (isScrollArea(*element)) {
            const QSizeF size = sizeOf(*element);
            const double area = size.width() * size.height();
            // The first candidate needs a positive area, so zero-sized scroll areas are not
            // returned; on equal areas the one met first stays.
            if ((!best && area > 0) || (best && area > bestArea)) {
                best = element;
                bestArea = area;
            }
            // A scroll area's children are not queued, so an area nested in another does not
            // compete with it.
            continue;
        }
        // The root has depth 0. Elements at depth 12 are still examined, but their children are
        // not queued.
        if (depth < maxSearchDepth)
            if (const auto children = element->childElements())
                for (const AXElementRef& child : *children)
                    queue.enqueue({child, depth + 1});
    }
    return best;
}

// A step is a share of the hidden length, because the bar's value runs from 0 to 1 over it. A
// viewport of 600 points on a document of 2400 hides 1800, so a page is 540 / 1800 = 0.3 and a
// small step 120 / 1800, about 0.07. With only 100 points hidden, both are capped at 1. When
// nothing overflows or the content has no readable size, delta stays 0 but the result still tells
// whether the bar is settable.
std::optional<AreaProbe> probe(const AXElementRef& area, bool vertical, ScrollAmount amount)
{
    if (!area)
        return std::nullopt;
    const AXElementRef bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (!bar || !bar->numberValue())
        return std::nullopt;
    AreaProbe result;
    result.settable = bar->isValueSettable().value_or(false);
    const QSizeF viewport = sizeOf(*area);
    const AXElementRef content = contentChild(*area);
    const QSizeF document = content ? sizeOf(*content) : QSizeF(0, 0);
    const double viewportLength = vertical ? viewport.height() : viewport.width();
    const double overflow = (vertical ? document.height() : document.width()) - viewportLength;
    if (overflow > 0)
        result.delta = amount == ScrollAmount::page ? std::min(0.9 * viewportLength / overflow, 1.0)
                                                    : std::min(smallStepPoints / overflow, 1.0);
    return result;
}

std::optional<QRectF> wheelTargetFrame(ScrollDirection direction, ScrollAmount amount)
{
    const auto front = frontmost();
    if (!front)
        return std::nullopt;
    auto& ax = platform::service<Accessibility>();
    if (front->processID == ax.ownProcessID())
        return std::nullopt;
    const Budget budget = Budget::startingNow();
    const AXElementRef application = ax.applicationElement(front->processID);
    const AXElementRef window = application ? application->focusedWindow() : nullptr;
    if (!window) {
        scrollLog().info(u"wheel: no focused window in %1", {pub(bundleText(*front))});
        return std::nullopt;
    }
    const AXElementRef focused = application->focusedUIElement();
    const AXElementRef focusedArea = focused ? enclosingScrollArea(focused, budget) : nullptr;
    AXElementRef area;
    // Settable does not matter here, since a wheel event does not go through the bar's value.
    if (const auto focusedProbe = probe(focusedArea, isVertical(direction), amount); focusedProbe && focusedProbe->delta > 0)
        area = focusedArea;
    else
        area = largestScrollArea(window, focusedArea, budget);
    QRectF rect;
    if (area)
        rect = frameOf(*area);
    // Without a usable area the whole window becomes the target, and its frame must pass the same
    // size test below.
    if (!(rect.width() > 1 && rect.height() > 1))
        rect = frameOf(*window);
    scrollLog().info(u"wheel: app=%1 usedArea=%2 rect=%3", {pub(bundleText(*front)), pub(area != nullptr), pub(rectText(rect))});
    if (rect.width() > 1 && rect.height() > 1)
        return rect;
    return std::nullopt;
}

bool scrollFrontmostApp(ScrollDirection direction, ScrollAmount amount)
{
    const auto front = frontmost();
    if (!front)
        return false;
    scrollLog().info(u"scroll: frontmost=%1", {pub(bundleText(*front))});
    auto& ax = platform::service<Accessibility>();
    if (front->processID == ax.ownProcessID()) {
        scrollLog().info(u"scroll: Murnavel is frontmost, skipping AX");
        return false;
    }
    const Budget budget = Budget::startingNow();
    const AXElementRef application = ax.applicationElement(front->processID);
    const AXElementRef focused = application ? application->focusedUIElement() : nullptr;
    const AXElementRef window = application ? application->focusedWindow() : nullptr;
    if (!window) {
        scrollLog().info(u"scroll: no focused window");
        return false;
    }
    const bool vertical = isVertical(direction);
    const AXElementRef focusedArea = focused ? enclosingScrollArea(focused, budget) : nullptr;
    const std::optional<AreaProbe> focusedProbe = probe(focusedArea, vertical, amount);
    std::optional<AreaProbe> windowProbe;
    AXElementRef windowArea;
    ScrollChoice choice;
    // Used when a bar can be set but the probe measured no overflow: a fifth of the range for a
    // page, a twentieth for a small step.
    const double fallbackStep = amount == ScrollAmount::page ? 0.2 : 0.05;
    // A focused area with a settable bar and a measured step wins at once, which saves the search
    // of the window's tree.
    if (focusedProbe && focusedProbe->settable && focusedProbe->delta > 0) {
        choice = {ScrollChoice::Kind::focused, focusedProbe->delta};
    } else {
        windowArea = largestScrollArea(window, focusedArea, budget);
        windowProbe = probe(windowArea, vertical, amount);
        // The window's area comes before a focused one whose step is unknown, even if its own step
        // is the fallback too.
        if (windowProbe && windowProbe->settable)
            choice = {ScrollChoice::Kind::window, windowProbe->delta > 0 ? windowProbe->delta : fallbackStep};
        else if (focusedProbe && focusedProbe->settable)
            choice = {ScrollChoice::Kind::focused, fallbackStep};
    }
    scrollLog().info(u"scroll: focusedRole=%1 focusedArea=%2 focusedProbe=%3 windowProbe=%4 choice=%5",
                     {pub(focused ? focused->role() : QStringLiteral("nil")), pub(focusedArea != nullptr),
                      pub(textOf(focusedProbe)), pub(textOf(windowProbe)), pub(textOf(choice))});
    if (choice.kind == ScrollChoice::Kind::none)
        return false;
    // The chosen area is not null, because its probe gave a result. Its bar and value are read
    // afresh, and either may have gone since the probe.
    const AXElementRef area = choice.kind == ScrollChoice::Kind::focused ? focusedArea : windowArea;
    const AXElementRef bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    const auto value = bar ? bar->numberValue() : std::nullopt;
    if (!value)
        return false;
    const bool forward = direction == ScrollDirection::down || direction == ScrollDirection::right;
    // Down and right raise the value, up and left lower it. From 0.9 a step of 0.3 down is clamped
    // to 1; another step then leaves the value unchanged, and nothing is written.
    const double next = std::clamp(*value + (forward ? choice.step : -choice.step), 0.0, 1.0);
    if (next == *value)
        return true;
    const qint32 result = bar->setNumberValue(next);
    scrollLog().info(u"scroll: set %1 -> %2 result=%3", {pub(*value), pub(next), pub(result)});
    return result == AXError::success;
}

} // namespace AXScroller
