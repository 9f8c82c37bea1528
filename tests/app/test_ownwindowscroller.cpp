/*
 * Stacks three scroll areas of different content and view heights in one window, checks which one
 * gets picked, then scrolls it by steps whose expected positions each build on the last, so their
 * order matters.
 */
#include "app/ownwindowscroller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(OwnWindowScroller, PagesTheLargestScrollAreaAndStopsAtTheEnd)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto makeArea = [&](int contentHeight, int height) {
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        content->setFixedSize(100, contentHeight);
        area->setWidget(content);
        area->setFixedHeight(height);
        layout->addWidget(area);
        return area;
    };
    auto* small = makeArea(200, 100);
    auto* onePointLonger = makeArea(501, 500);
    auto* target = makeArea(1000, 400);
    window.show();

    EXPECT_EQ(OwnWindowScroller::largestScrollable(&window, true), target)
        << "a content only 1 px longer does not count, a smaller area loses";
    (void)small;
    (void)onePointLonger;

    target->verticalScrollBar()->setValue(50);
    ASSERT_TRUE(OwnWindowScroller::scroll(&window, ScrollDirection::down, ScrollAmount::page));
    // A page here moves 360 of the 400 px in view, so 50 becomes 410 and 40 px stay on screen.
    EXPECT_EQ(target->verticalScrollBar()->value(), 410);
    OwnWindowScroller::scroll(&window, ScrollDirection::down, ScrollAmount::page);
    // 410 + 360 would be 770, but the range ends at 1000 - 400 = 600.
    EXPECT_EQ(target->verticalScrollBar()->value(), 600);
    OwnWindowScroller::scroll(&window, ScrollDirection::up, ScrollAmount::small);
    // A small step here is 120 px: 600 - 120 = 480.
    EXPECT_EQ(target->verticalScrollBar()->value(), 480);
    EXPECT_FALSE(OwnWindowScroller::scroll(&window, ScrollDirection::right, ScrollAmount::small));
}
