#pragma once

#include "panels/panelenums.h"
#include "platform/accessibility.h"

#include <QRectF>

#include <chrono>
#include <optional>

// Scrolling what the user looks at in another application through its accessibility tree,
// without moving its keyboard focus: the scroll area holding the focused element, else the
// largest scroll area of the focused window. Every search is bounded by a time budget shared
// by one attempt, checked before each element. Main thread; nothing is reported to the user.
namespace AXScroller {

// The time allowance of one attempt, on the Clock's monotonic time.
struct Budget
{
    static constexpr std::chrono::milliseconds defaultLimit{150};

    std::chrono::nanoseconds start{};
    std::chrono::nanoseconds limit = defaultLimit;

    [[nodiscard]] static Budget startingNow();
    [[nodiscard]] bool isExhausted() const;
};

// What one scroll area allows along one axis, for the decision log and tests.
struct AreaProbe
{
    bool settable = false;
    double delta = 0; // the step, as a fraction of the bar's range; 0 when nothing overflows
    friend bool operator==(const AreaProbe&, const AreaProbe&) = default;
};

struct ScrollChoice
{
    enum class Kind { focused, window, none };
    Kind kind = Kind::none;
    double step = 0;
    friend bool operator==(const ScrollChoice&, const ScrollChoice&) = default;
};

inline constexpr int maxAncestors = 12;   // the element and 11 ancestors
inline constexpr int maxSearchDepth = 12; // levels below the searched root
inline constexpr int maxSearchedElements = 1000;
inline constexpr double smallStepPoints = 120;

// The element or its nearest ancestor that is a scroll area.
[[nodiscard]] AXElementRef enclosingScrollArea(const AXElementRef& element, const Budget& budget);
// The scroll area of largest area below `root`, skipping `excluding` and what it holds.
[[nodiscard]] AXElementRef largestScrollArea(const AXElementRef& root, const AXElementRef& excluding,
                                             const Budget& budget);
// What stepping `area` along the axis would do; none without a bar holding a number.
[[nodiscard]] std::optional<AreaProbe> probe(const AXElementRef& area, bool vertical, ScrollAmount amount);

// The frontmost application's area to aim a wheel event at, or none (our own application,
// nothing to find, or a frame not more than a point across).
[[nodiscard]] std::optional<QRectF> wheelTargetFrame(ScrollDirection direction, ScrollAmount amount);
// Steps the chosen scroll bar; true when set, or when it already stood at that end.
bool scrollFrontmostApp(ScrollDirection direction, ScrollAmount amount);

} // namespace AXScroller
