/*
 * Checks AXScroller against a fake desktop: which scroll area it chooses, how far it moves the
 * bar, and when it reports nothing to scroll. The fixture installs one FakeDesktop as both the
 * Accessibility and the Workspace service. A test adds windows and areas, puts the focus in a text
 * field and then reads the bar's value and its count of writes. The focus has to be set before
 * scrolling, because the choice starts from the focused element and turns to the rest of the
 * window when no area around it can scroll.
 */
#include "panels/axscroller.h"
#include "support/fakes/platform/fakedesktop.h"
#include "support/fakes/platform/fakeelement.h"
#include "platform/service.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The parts of one scroll area, kept so that a test can nest elements in the content and read the
// bar.
struct Area
{
    FakeElementRef area;
    FakeElementRef content;
    FakeElementRef bar;
};

class AXScrollerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = std::make_shared<FakeDesktop>(1);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        app = desktop->addApplication(501, u"org.example.Reader"_s, u"Reader"_s);
        window = desktop->addWindow(app, u"Document"_s);
        window->setFrame(QRectF(0, 0, 1200, 900));
    }
    void TearDown() override
    {
        // The services are installed globally, so they are taken out again before the next test
        // sets up its own desktop.
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
    }

    // A scroll area at `frame` whose document is `contentHeight` high, with a vertical bar.
    Area addArea(const FakeElementRef& parent, QRectF frame, double contentHeight, double value = 0,
                 bool settable = true)
    {
        Area a;
        a.area = desktop->addGroup(parent, u"AXScrollArea"_s);
        a.area->setFrame(frame);
        a.content = desktop->addGroup(a.area);
        // The content starts at the area's top left corner, so what can be scrolled is its height
        // minus the area's height. The bar's value runs from 0 to 1 over that distance.
        a.content->setFrame(QRectF(frame.topLeft(), QSizeF(frame.width(), contentHeight)));
        a.bar = desktop->addGroup(a.area, u"AXScrollBar"_s);
        a.bar->setNumberValue(value, settable);
        a.area->setScrollBars(a.bar);
        return a;
    }

    // A text field inside `parent` holding the focus of the frontmost application.
    FakeElementRef focusFieldIn(const FakeElementRef& parent)
    {
        auto field = desktop->addTextField(parent, {.multiLine = true});
        desktop->focus(field);
        return field;
    }

    std::shared_ptr<FakeDesktop> desktop;
    FakeElementRef app;
    FakeElementRef window;
};

} // namespace

TEST_F(AXScrollerTest, FocusedOverflowingAreaIsStepped)
{
    // Larger than the focused area, so choosing by size alone would pick the wrong one.
    const Area big = addArea(window, QRectF(0, 0, 1100, 850), 5000); // never searched
    const Area focused = addArea(window, QRectF(100, 50, 800, 600), 2000);
    focusFieldIn(focused.content);

    EXPECT_EQ(AXScroller::wheelTargetFrame(ScrollDirection::down, ScrollAmount::small), QRectF(100, 50, 800, 600));
    EXPECT_TRUE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::small));
    // The hidden part is 2000 - 600 = 1400 points and a small step is 120 points, so the bar moves
    // by 120 / 1400, about 0.086.
    EXPECT_NEAR(*focused.bar->numberValue(), 120.0 / 1400, 1e-12);
    EXPECT_TRUE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::page));
    // A page is nine tenths of the area's height, 540 of 600 points, which keeps some of the old
    // content in view.
    EXPECT_NEAR(*focused.bar->numberValue(), 120.0 / 1400 + 540.0 / 1400, 1e-12);
    EXPECT_TRUE(AXScroller::scrollFrontmostApp(ScrollDirection::up, ScrollAmount::page));
    EXPECT_NEAR(*focused.bar->numberValue(), 120.0 / 1400, 1e-12);
    EXPECT_EQ(big.bar->numberWrites(), 0);
}

TEST_F(AXScrollerTest, OutsideAnyAreaTheWindowsLargestAreaIsUsed)
{
    addArea(window, QRectF(0, 0, 300, 300), 2000);
    // The largest by area, 640000 against 90000 and 150000. It is nested one level deeper and
    // added between the others, so neither depth nor order explains the choice.
    const Area largest = addArea(desktop->addGroup(window), QRectF(300, 0, 800, 800), 2000);
    addArea(window, QRectF(0, 300, 300, 500), 2000);
    // The field sits directly in the window, so no scroll area encloses the focus.
    focusFieldIn(window);

    EXPECT_EQ(AXScroller::wheelTargetFrame(ScrollDirection::down, ScrollAmount::page), QRectF(300, 0, 800, 800));
    EXPECT_TRUE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::page));
    // A page is 0.9 * 800 = 720 points, and 2000 - 800 = 1200 can be scrolled, so the bar ends at
    // 0.6.
    EXPECT_NEAR(*largest.bar->numberValue(), 720.0 / 1200, 1e-12);
}

TEST_F(AXScrollerTest, FallbackStepsAndTheEnds)
{
    struct Case
    {
        const char* what;
        double contentHeight;
        double value;
        ScrollDirection direction;
        ScrollAmount amount;
        double expected;
        int writes;
    };
    // With 600 points of content in a 600 point area no distance can be worked out, so the bar
    // moves by fixed steps: 0.05 for small and 0.2 for a page. The clamped case would reach 0.98 +
    // 120 / 1400, about 1.07, and stops at 1.
    const QList<Case> cases{
        // A focused area that cannot scroll but takes writes, and nothing else in the window.
        {"no overflow, small", 600, 0.5, ScrollDirection::down, ScrollAmount::small, 0.55, 1},
        {"no overflow, page", 600, 0.5, ScrollDirection::up, ScrollAmount::page, 0.3, 1},
        {"clamped at the end", 2000, 0.98, ScrollDirection::down, ScrollAmount::small, 1.0, 1},
        {"already at the end", 2000, 1.0, ScrollDirection::down, ScrollAmount::small, 1.0, 0},
        {"already at the start", 2000, 0.0, ScrollDirection::up, ScrollAmount::page, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for every case keeps areas of earlier cases out of the search.
        window = desktop->addWindow(app, u"Another"_s);
        const Area only = addArea(window, QRectF(0, 0, 800, 600), c.contentHeight, c.value);
        focusFieldIn(only.content);
        // True even at either end, where nothing is written: the area was found and is already
        // where the scroll would take it.
        EXPECT_TRUE(AXScroller::scrollFrontmostApp(c.direction, c.amount));
        EXPECT_NEAR(*only.bar->numberValue(), c.expected, 1e-12);
        EXPECT_EQ(only.bar->numberWrites(), c.writes);
    }
}

TEST_F(AXScrollerTest, NothingToScroll)
{
    // A bar that refuses writes, and no other area.
    const Area readOnly = addArea(window, QRectF(0, 0, 800, 600), 2000, 0, false);
    focusFieldIn(readOnly.content);
    // The content overflows, but a bar that takes no writes cannot be moved, so the caller is told
    // that nothing scrolled.
    EXPECT_FALSE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::small));

    // A window one point high with no area: no wheel target.
    auto flat = desktop->addApplication(502, u"org.example.Flat"_s, u"Flat"_s);
    auto strip = desktop->addWindow(flat, u"Strip"_s);
    strip->setFrame(QRectF(0, 0, 800, 1));
    focusFieldIn(strip);
    EXPECT_EQ(AXScroller::wheelTargetFrame(ScrollDirection::down, ScrollAmount::small), std::nullopt);
    EXPECT_FALSE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::small));

    // Our own application in front: nothing is asked.
    auto own = desktop->addApplication(1, u"com.murnavel.app"_s, u"Murnavel"_s);
    auto ownWindow = desktop->addWindow(own, u"Hub"_s);
    ownWindow->setFrame(QRectF(0, 0, 800, 600));
    addArea(ownWindow, QRectF(0, 0, 800, 600), 2000);
    focusFieldIn(ownWindow);
    EXPECT_EQ(AXScroller::wheelTargetFrame(ScrollDirection::down, ScrollAmount::small), std::nullopt);
    EXPECT_FALSE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::small));
}

TEST_F(AXScrollerTest, SearchesAreBounded)
{
    // An area 12 levels below the window is found; 13 levels below it is not.
    for (int levels : {12, 13}) {
        SCOPED_TRACE(levels);
        auto root = desktop->addWindow(app, u"Deep"_s);
        FakeElementRef parent = root;
        // Adds levels - 1 groups, so the area itself lies at the given level: 11 groups put it at
        // 12.
        for (int i = 1; i < levels; ++i)
            parent = desktop->addGroup(parent);
        const Area deep = addArea(parent, QRectF(0, 0, 400, 400), 1000);
        const AXElementRef found = AXScroller::largestScrollArea(root, nullptr, AXScroller::Budget::startingNow());
        EXPECT_EQ(found != nullptr, levels == 12);
    }

    // The upward search looks at the element and 11 ancestors.
    const Area outer = addArea(window, QRectF(0, 0, 400, 400), 1000);
    FakeElementRef inner = outer.content;
    // With ten groups, inner is the 1st element looked at, the content the 11th and the area the
    // 12th. One more group makes the area the 13th, out of reach.
    for (int i = 0; i < 10; ++i)
        inner = desktop->addGroup(inner);
    EXPECT_NE(AXScroller::enclosingScrollArea(inner, AXScroller::Budget::startingNow()), nullptr); // 12th is the area
    EXPECT_EQ(AXScroller::enclosingScrollArea(desktop->addGroup(inner), AXScroller::Budget::startingNow()), nullptr);

    // A slow application exhausts the budget: the search ends with nothing, even with a
    // candidate already found.
    auto slow = desktop->addWindow(app, u"Slow"_s);
    addArea(slow, QRectF(0, 0, 400, 400), 1000);
    auto laggard = desktop->addGroup(slow);
    // Reading this role moves the test clock by 200 ms, which uses up the budget in the middle of
    // the search without any real waiting.
    laggard->setOnRoleRead([] { testplatform::clock().advance(200ms); });
    // Gives the search an element still to visit after the clock has jumped.
    desktop->addGroup(laggard);
    EXPECT_EQ(AXScroller::largestScrollArea(slow, nullptr, AXScroller::Budget::startingNow()), nullptr);
}

TEST_F(AXScrollerTest, TheFocusedAreaIsLeftOutOfTheWindowSearch)
{
    // The focused area cannot scroll and is the largest: the window search skips it and finds
    // the smaller one that can.
    const Area focused = addArea(window, QRectF(0, 0, 1000, 800), 800);
    const Area other = addArea(window, QRectF(0, 0, 400, 300), 900);
    focusFieldIn(focused.content);
    EXPECT_EQ(AXScroller::wheelTargetFrame(ScrollDirection::down, ScrollAmount::small), QRectF(0, 0, 400, 300));
    EXPECT_TRUE(AXScroller::scrollFrontmostApp(ScrollDirection::down, ScrollAmount::small));
    // The smaller area hides 900 - 300 = 600 points, so a small step moves its bar by 120 / 600 =
    // 0.2.
    EXPECT_NEAR(*other.bar->numberValue(), 120.0 / 600, 1e-12);
    EXPECT_EQ(focused.bar->numberWrites(), 0);
}
