/*
 * Checks the three steps of scrolling another window with the wheel: how far to scroll, where to
 * place the event so that it misses the app's own windows, and posting it. The first two are plain
 * calculations tested from tables. The last test joins them and reads the result from a
 * FakeEventPoster.
 */
#include "panels/wheelscroller.h"
#include "panelstest.h"
#include "support/fakes/platform/fakeeventposter.h"

TEST(WheelScroller, Deltas)
{
    using WheelScroller::Deltas;
    struct Case
    {
        ScrollDirection direction;
        ScrollAmount amount;
        double length;
        Deltas deltas;
    };
    // A page is nine tenths of the length with the fraction dropped, but at least 120: 555 gives
    // 499.5 and so 499, while 100 gives 90 and is raised to 120. A small step is 120 at any of
    // these lengths. Deltas hold the vertical part first, and down and right are negative.
    const QList<Case> cases{
        {ScrollDirection::down, ScrollAmount::page, 100, {-120, 0}},
        {ScrollDirection::down, ScrollAmount::page, 1000, {-900, 0}},
        {ScrollDirection::up, ScrollAmount::page, 555, {499, 0}},
        {ScrollDirection::up, ScrollAmount::small, 1000, {120, 0}},
        {ScrollDirection::right, ScrollAmount::small, 1000, {0, -120}},
        {ScrollDirection::left, ScrollAmount::page, 400, {0, 360}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.direction).toStdString() + " " + std::to_string(c.length));
        EXPECT_EQ(WheelScroller::deltas(c.direction, c.amount, c.length), c.deltas);
    }
}

TEST(WheelScroller, PointAvoidsOwnWindows)
{
    const QRectF area(0, 0, 1200, 1200);
    struct Case
    {
        const char* name;
        QRectF area;
        QList<QRectF> frames;
        std::optional<QPointF> point;
    };
    // The centre is tried first, then cell centres 100 apart. With the middle covered, (550, 450)
    // and (450, 550) are equally near (600, 600), and the upper row wins. No result means there is
    // nowhere to post, as with an area one point wide.
    const QList<Case> cases{
        {"free centre", area, {QRectF(0, 0, 100, 100)}, QPointF(600, 600)},
        {"centre under the keyboard: nearest free cell, first in row order",
         area, {QRectF(500, 500, 200, 200)}, QPointF(550, 450)},
        {"keyboard over the lower half", area, {QRectF(0, 600, 1200, 600)}, QPointF(550, 550)},
        {"covered entirely", area, {QRectF(-10, -10, 2000, 2000)}, std::nullopt},
        {"a frame's right and bottom edges are outside", area, {QRectF(0, 0, 600, 600)}, QPointF(600, 600)},
        {"one point wide", QRectF(0, 0, 1, 500), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WheelScroller::point(c.area, c.frames), c.point);
    }
}

TEST(WheelScroller, PostsOneWheelEventAtTheFreePoint)
{
    FakeEventPoster poster;
    EXPECT_TRUE(WheelScroller::scroll(ScrollDirection::down, ScrollAmount::page, QRectF(100, 200, 400, 1000), {},
                                      poster));
    ASSERT_EQ(poster.events().size(), 1);
    const auto& e = poster.events().first();
    EXPECT_EQ(e.kind, FakeEventPoster::Event::Kind::wheelAt);
    // The middle of the area: 100 + 400 / 2 and 200 + 1000 / 2. The delta of 900 comes from the
    // height of 1000, not the width.
    EXPECT_EQ(e.position, QPoint(300, 700));
    EXPECT_EQ(e.deltaY, -900);
    EXPECT_EQ(e.deltaX, 0);

    // With the whole area covered the call returns false and posts nothing, so the count stays at
    // 1.
    EXPECT_FALSE(WheelScroller::scroll(ScrollDirection::down, ScrollAmount::page, QRectF(100, 200, 400, 1000),
                                       {QRectF(0, 0, 2000, 2000)}, poster));
    EXPECT_EQ(poster.events().size(), 1);
}
