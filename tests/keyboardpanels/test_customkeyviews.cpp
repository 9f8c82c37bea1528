/*
 * Drives the custom-key widgets through a recording session: the strip under the keyboard, a
 * single key cap, the panel page and the area that combines them. A test publishes a collection or
 * changes session fields, then sends clicks, dwell calls or coordinator calls and checks geometry,
 * visibility and the keys that ran. Dwell activation is invoked by name through the meta-object
 * system. Timing uses the test platform's clock, which the test advances itself, so nothing waits
 * in real time.
 */
#include "keyboard/keyboardgridview.h"
#include "keyboard/panelgeometry.h"
#include "keyboard/panels/customkeycapview.h"
#include "keyboard/panels/customkeysstripview.h"
#include "keyboard/panels/keyboardgridwithstrip.h"
#include "keyboard/panels/panelpagebutton.h"
#include "keyboard/panels/panelpageview.h"
#include "panels/panelstest.h"
#include "recordingcustomkeyssession.h"
#include "support/testplatform.h"

#include "../keyboard/recordingsession.h"

#include <QLabel>
#include <limits>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace panelstest;

namespace {

// Builds on the default strip and replaces its keys, groups and size. The grid is 96 columns wide,
// so a key of width 96 spans the strip.
CustomPanel strip(QList<PanelButton> buttons, qint64 rows = 4, QList<PanelGroup> groups = {})
{
    CustomPanel panel = CustomPanel::defaultKeyboardStrip();
    panel.buttons = std::move(buttons);
    panel.groups = std::move(groups);
    panel.size = {96, rows};
    return panel;
}

PanelCollection collectionOf(QList<CustomPanel> panels)
{
    PanelCollection collection;
    collection.panels = std::move(panels);
    return collection;
}

} // namespace

TEST(CustomKeysStrip, KeysLandOnTheGridWithOneGapBetweenThem)
{
    const double s = 1.0;
    const double gx = PanelGridLayout::columnGap(s);
    const double gy = PanelGridLayout::rowGap(s);
    const QSizeF view(960, 88);
    const GridSize grid{96, 8};
    // A key spanning the grid fills the view exactly.
    EXPECT_EQ(PanelGridLayout::keyRect({0, 0, 96, 8}, view, grid, s), QRectF(QPointF(0, 0), view));
    // Neighbours keep one gap.
    const QRectF left = PanelGridLayout::keyRect({0, 0, 4, 4}, view, grid, s);
    // The second key starts one column and one row past the end of the first, so this diagonal
    // pair checks the gaps on both axes.
    const QRectF right = PanelGridLayout::keyRect({4, 4, 4, 4}, view, grid, s);
    EXPECT_NEAR(right.left() - left.right(), gx, 1e-9);
    EXPECT_NEAR(right.top() - left.bottom(), gy, 1e-9);
    // Backdrops cover the gaps around their keys.
    EXPECT_EQ(PanelGridLayout::backdropRect({0, 0, 4, 4}, view, grid, s), left.adjusted(-gx / 2, -gy / 2, gx / 2, gy / 2));
    // A view smaller than the gaps still gives every key a point.
    const QRectF tiny = PanelGridLayout::keyRect({3, 1, 1, 1}, QSizeF(2, 2), grid, s);
    // A cell here is 2 / 96 wide, less than the gap taken off it, so without a lower limit the key
    // would have a negative size.
    EXPECT_GE(tiny.width(), 1.0);
    EXPECT_GE(tiny.height(), 1.0);
    // A grid of zero is taken as one cell.
    EXPECT_EQ(PanelGridLayout::keyRect({0, 0, 1, 1}, view, GridSize{0, 0}, s), QRectF(QPointF(0, 0), view));
}

TEST(CustomKeysStrip, FullGridKeyFillsTheStripAndBackdropsFollowTheirGroups)
{
    RecordingCustomKeysSession session;
    PanelGroup red{groupID(1), u"Red"_s, u"#FF0000"_s, std::nullopt};
    // Five digits do not make a colour. The group still asks for one, so it gets the accent,
    // unlike the next group, which has no colour text.
    PanelGroup unreadable{groupID(2), u"Odd"_s, u"#12345"_s, std::nullopt};
    PanelGroup uncoloured{groupID(3), u"Plain"_s, std::nullopt, std::nullopt};
    PanelGroup empty{groupID(4), u"Empty"_s, u"#00FF00"_s, std::nullopt};
    CustomPanel panel = strip({key(1, {0, 0, 96, 4}, groupID(1))}, 4, {red, unreadable, uncoloured, empty});
    panel.buttons.append(key(2, {0, 0, 4, 4}, groupID(2)));
    panel.buttons.append(key(3, {4, 0, 4, 4}, groupID(3)));

    CustomKeysStripView view(session);
    view.resize(900, 60);
    view.setPanel(panel);
    ASSERT_EQ(view.keyCaps().size(), 3);
    // A key of 96 × 4 on a 96 × 4 grid takes the whole view, with no gap left at the edges.
    EXPECT_EQ(view.keyCaps().first()->geometry(), QRect(0, 0, 900, 60));
    EXPECT_EQ(view.keyCaps().first()->objectName(), u"custom-A0000000-0000-4000-8000-000000000001"_s);
    EXPECT_EQ(view.keyCaps().first()->property("dwellRole").toString(), u"key"_s);
    EXPECT_EQ(view.keyCaps().first()->accessibleName(), u"1"_s);

    // The coloured group in its colour, the unreadable one in the theme's accent; none for a
    // group without colour or without keys.
    const auto backdrops = view.backdrops();
    ASSERT_EQ(backdrops.size(), 2);
    EXPECT_EQ(backdrops[0].groupID, groupID(1));
    EXPECT_EQ(backdrops[0].tint, QColor(255, 0, 0));
    EXPECT_EQ(backdrops[1].groupID, groupID(2));
    EXPECT_EQ(backdrops[1].tint, DesignTokens::palette(session.prefs->themePreset(), *session.prefs).accent);

    // A key far off the grid (a hand-edited file) lands off the view, without overflowing.
    CustomPanel far = panel;
    // At 900 pixels for 96 columns a column is about 9.4 wide, so this position exceeds the range
    // of both int and qint64. It must not wrap round to a place inside the view.
    far.buttons.append(key(9, {std::numeric_limits<qint64>::max() / 2, 0, 4, 4}));
    view.setPanel(far);
    ASSERT_EQ(view.keyCaps().size(), 4);
    EXPECT_GE(view.keyCaps().last()->x(), view.width());

    // An edit keeps the caps of keys that stay.
    CustomKeyCapView* kept = view.keyCaps().at(1);
    panel.buttons.removeFirst();
    // This panel lacks both the first key and the far one, leaving keys 2 and 3. Key 2 moves from
    // index 1 to 0, and the pointer comparison shows that its widget was reused, not rebuilt.
    view.setPanel(panel);
    ASSERT_EQ(view.keyCaps().size(), 2);
    EXPECT_EQ(view.keyCaps().first(), kept);
}

TEST(CustomKeyCap, ClickAndDwellRunTheKeyOnceAndFlashFor90ms)
{
    RecordingCustomKeysSession session;
    CustomKeyCapView cap(session, key(1, {0, 0, 4, 4}));
    cap.resize(60, 40);
    cap.show();

    QTest::mouseClick(&cap, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(session.ran, QList<QUuid>{keyID(1)});
    EXPECT_TRUE(cap.isPressed());
    EXPECT_EQ(cap.face().fill(), cap.face().theme.keyPressedFill);
    // 89 ms is the last whole millisecond of the flash; one more reaches 90 and ends it.
    testplatform::clock().advance(89ms);
    EXPECT_TRUE(cap.isPressed());
    testplatform::clock().advance(1ms);
    EXPECT_FALSE(cap.isPressed());

    // A second activation inside the flash does not lengthen it.
    QMetaObject::invokeMethod(&cap, "dwellFire");
    // The flash began with the dwell, so it ends after 50 + 40 = 90 ms. Had fire() restarted it,
    // the key would stay pressed until 140 ms.
    testplatform::clock().advance(50ms);
    cap.fire();
    testplatform::clock().advance(40ms);
    EXPECT_FALSE(cap.isPressed());
    // The click, the dwell and the direct call each ran the key, the last one while the flash was
    // still showing.
    EXPECT_EQ(session.ran.size(), 3);

    // A press that leaves the key before its release runs nothing.
    QTest::mousePress(&cap, Qt::LeftButton, {}, QPoint(30, 20));
    // The cap is 60 wide, so a release at x = 90 falls outside it.
    QTest::mouseRelease(&cap, Qt::LeftButton, {}, QPoint(90, 20));
    EXPECT_EQ(session.ran.size(), 3);
}

TEST(CustomKeyCap, LatchedModifierOrScanHighlightShows)
{
    RecordingCustomKeysSession session;
    PanelButton shiftKey = key(1, {0, 0, 4, 4});
    shiftKey.action = PanelActions::ToggleModifier{PanelModifier::shift};
    CustomKeyCapView cap(session, shiftKey);
    EXPECT_FALSE(cap.face().highlighted);
    // No signal is sent after this change, so face() has to ask the session for the state when it
    // is called.
    session.latched.insert(PanelModifier::shift);
    EXPECT_TRUE(cap.face().highlighted);
    session.latched.clear();
    session.highlightedKeys.insert(keyID(1));
    EXPECT_TRUE(cap.face().highlighted);

    // Only a modifier key follows the latch.
    CustomKeyCapView text(session, key(2, {0, 0, 4, 4}));
    // Key 2 has no modifier action and is not in highlightedKeys, so the latch alone must leave it
    // plain.
    session.latched.insert(PanelModifier::shift);
    EXPECT_FALSE(text.face().highlighted);
}

TEST(PanelPage, TitleBackButtonAndList)
{
    RecordingCustomKeysSession session;
    CustomPanel first = floatingPanel(1, {key(1, {0, 0, 4, 4})});
    CustomPanel unnamed = floatingPanel(2);
    unnamed.name.clear();
    CustomPanel hidden = floatingPanel(3);
    hidden.showInList = false;
    // Of these four panels the list shows two: the keyboard strip is not a floating panel, and the
    // last one opts out with showInList.
    session.publish(collectionOf({strip({}), first, unnamed, hidden}));

    PanelPageView page(session);
    page.resize(600, 300);
    page.show();
    auto* back = page.findChild<PanelPageButton*>(u"panel-page-back"_s);
    auto* keyboard = page.findChild<PanelPageButton*>(u"panel-page-keyboard"_s);
    ASSERT_TRUE(back && keyboard);

    session.coordinator.toggle(); // two listed panels: the list
    EXPECT_EQ(page.shownTitle(), u"Panels"_s);
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(keyboard->isVisible());
    ASSERT_EQ(page.listCells().size(), 2);
    EXPECT_EQ(page.listCells()[0]->objectName(), u"panel-page-open-C0000000-0000-4000-8000-000000000001"_s);
    EXPECT_EQ(page.listCells()[1]->accessibleName(), u"Open Untitled panel"_s);

    // Opening a panel from the list: two routes, so Back shows.
    QTest::mouseClick(page.listCells()[0], Qt::LeftButton);
    EXPECT_EQ(page.shownTitle(), u"Panel 1"_s);
    EXPECT_TRUE(back->isVisible());
    ASSERT_TRUE(page.keys()->isVisible());
    EXPECT_EQ(page.keys()->keyCaps().size(), 1);

    // The panel vanishes before the coordinator prunes: untitled and empty.
    EXPECT_EQ(PanelPageView::title(session.coordinator.navigator(), std::nullopt), u"Untitled panel"_s);

    // Back drops the panel route and uncovers the list, whereas the keyboard button empties the
    // whole stack and so leaves the page.
    QMetaObject::invokeMethod(back, "dwellFire");
    EXPECT_EQ(page.shownTitle(), u"Panels"_s);
    QTest::mouseClick(keyboard, Qt::LeftButton);
    EXPECT_TRUE(session.coordinator.navigator().stack.isEmpty());
}

TEST(PanelPage, EmptyListAndSmallScale)
{
    RecordingCustomKeysSession session;
    session.publish(collectionOf({strip({}), floatingPanel(1), floatingPanel(2)}));
    PanelPageView page(session);
    page.resize(400, 200);
    page.show();
    session.coordinator.toggle();
    // The listed panels go while the list is open.
    session.publish(collectionOf({strip({})}));
    // The list route survives although nothing is left to list, so the page stays open with its
    // message instead of vanishing under the user.
    ASSERT_EQ(session.coordinator.navigator().stack.size(), 1);
    EXPECT_TRUE(page.listCells().isEmpty());
    // The message has to be visible as well as present, since a hidden label with the same text
    // would tell the user nothing.
    bool emptyShown = false;
    for (auto* label : page.findChildren<QLabel*>())
        emptyShown |= label->isVisible() && label->text() == PanelPageView::emptyListText();
    EXPECT_TRUE(emptyShown);
    // The keyboard button still closes the page.
    QMetaObject::invokeMethod(page.findChild<PanelPageButton*>(u"panel-page-keyboard"_s), "dwellFire");
    EXPECT_TRUE(session.coordinator.navigator().stack.isEmpty());

    page.setPanelScale(0.2);
    EXPECT_EQ(page.headerRect().height(), 24);
}

TEST(KeyboardGridWithStrip, RowsShareOneHeight)
{
    // Six keyboard rows and one strip row in 7 × 40 + 6 gaps: 40 each.
    const double g = PanelGeometry::rowGap(1.0);
    // Five gaps lie between the six keyboard rows and one more above the strip. Taking the 6 gaps
    // off leaves 280 for 7 rows, which is 40.
    EXPECT_NEAR(KeyboardGridWithStrip::rowHeight(7 * 40 + 6 * g, 6, 1, 1.0), 40, 1e-9);
    // A height of 3 cannot hold seven rows and their gaps; the result is 0, not a negative height.
    EXPECT_EQ(KeyboardGridWithStrip::rowHeight(3, 6, 1, 1.0), 0);
    // Four strip rows take the height of one keyboard row, rounded up and held between 1 and 3: 5
    // rows need 2, and 40 would need 10 but get 3. The largest qint64 is there because rounding up
    // by adding 3 first would overflow.
    for (const auto& [rows, keyboardRows] : {std::pair<qint64, int>{0, 1}, {-5, 1}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {12, 3}, {40, 3},
                                                    {std::numeric_limits<qint64>::max(), 3}})
        EXPECT_EQ(KeyboardGridWithStrip::stripKeyboardRows(rows), keyboardRows) << rows;
}

TEST(KeyboardGridWithStrip, StripUnderTheKeysOrThePageInsteadOfBoth)
{
    RecordingSession keyboard;
    RecordingCustomKeysSession session;
    session.publish(collectionOf({strip({}, 4, {PanelGroup{groupID(1), u"G"_s, u"#FF0000"_s, std::nullopt}}),
                                  floatingPanel(1, {key(2, {0, 0, 4, 4})})}));
    auto* grid = new KeyboardGridView(keyboard);
    KeyboardGridWithStrip area(session, grid);
    QList<PanelFitRequest> fits;
    // Connected before the first resize and show, so requests made during those are recorded too.
    // The checks below look at the latest one.
    QObject::connect(&area, &KeyboardGridWithStrip::fitRequested, [&](const PanelFitRequest& r) { fits.append(r); });
    const double g = PanelGeometry::rowGap(1.0);
    const int rows = int(grid->shownRows().size());
    // Room for the keyboard rows plus one strip row at 40 each, with a gap between neighbours. The
    // height is rounded to whole pixels, hence the tolerance of 1 in the checks below.
    area.resize(900, qRound((rows + 1) * 40 + rows * g));
    area.show();

    // A strip with groups but no keys: the keyboard alone, all the height.
    EXPECT_FALSE(area.strip()->isVisible());
    EXPECT_EQ(grid->geometry(), area.rect());

    session.publish(collectionOf({strip({key(1, {0, 0, 96, 4})}), floatingPanel(1, {key(2, {0, 0, 4, 4})})}));
    ASSERT_TRUE(area.strip()->isVisible());
    EXPECT_NEAR(area.strip()->height(), 40, 1);
    // The keyboard gives up exactly one row of 40 and one gap, because 4 strip rows count as one
    // keyboard row.
    EXPECT_NEAR(grid->height(), rows * 40 + (rows - 1) * g, 1);
    EXPECT_EQ(area.strip()->keyCaps().first()->height(), area.strip()->height());
    ASSERT_FALSE(fits.isEmpty());
    EXPECT_TRUE(fits.last().stackEmpty);
    EXPECT_EQ(fits.last().stripRows, 4);

    session.coordinator.open(panelID(1));
    // The page replaces both the keyboard and the strip while a route is open, and the fit request
    // then carries the size of the open panel.
    EXPECT_TRUE(area.page()->isVisible());
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(area.strip()->isVisible());
    EXPECT_FALSE(fits.last().stackEmpty);
    EXPECT_EQ(fits.last().currentPanelSize, QSize(24, 12));

    session.coordinator.close();
    // Closing empties the stack, which brings back both the keyboard and the strip without a new
    // collection being published.
    EXPECT_FALSE(area.page()->isVisible());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(area.strip()->isVisible());
}
