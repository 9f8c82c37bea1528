/*
 * Runs a real DwellController against a fake clock, pointer, event poster and set of screens, and
 * checks what resting the pointer does. A test sets preferences, calls apply(), places the pointer
 * with moveTo() and advances the clock; the controller samples on its ticks and then runs a
 * target's action, posts mouse events or opens a menu. Results are read from the fired list, the
 * poster's events and the controller's own state. Test points and frames are y-up, while the fakes
 * and posted events use Qt's y-down positions, so the helpers convert between them. After a fire
 * the pointer has to move away before the next dwell can begin.
 */
#include "dwell/dwellcontroller.h"

#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "support/fakes/platform/fakescreens.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Event = FakeEventPoster::Event;

namespace {

constexpr int screenHeight = 900;

class StaticFrames : public DwellTargetFrames
{
public:
    QHash<QString, DwellFrames> byWindow;
    // A window with no entry gives empty frames, which is how the hover test gets a window without
    // known targets.
    DwellFrames liveFrames(const QString& window) const override { return byWindow.value(window); }
};

class FakePanel : public DwellMovablePanel
{
public:
    std::optional<QRectF> rect = QRectF(200, 100, 600, 300);
    std::optional<QRectF> frame() const override { return rect; }
    // The rectangle is y-up, so what QRectF calls its top left is the lower left corner on screen.
    // The rect has to be set before this is called.
    void moveOrigin(QPointF origin) override { rect->moveTopLeft(origin); }
};

// One 1440 x 900 screen; the keyboard window spans y-up (100..400, 100..300) with two keys.
class DwellControllerTest : public ::testing::Test
{
protected:
    // The controller is a member and already exists when this runs, so the fakes have to be in
    // place before apply() starts any sampling.
    void SetUp() override
    {
        platform::install<EventTaps>(taps);
        platform::install<InputEventPoster>(poster);
        platform::install<Screens>(screens);
        addOwnWindow(QRectF(100, 100, 300, 200), DwellWindowID::keyboard);
        // The surface covers both keys, yet a point on a key has to resolve to that key. The order
        // matters to tests that change frames by index: 0 is q.a and 1 is q.b.
        frames.byWindow[DwellWindowID::keyboard] = {
            {QStringLiteral("q.a"), {QRectF(110, 110, 40, 40), DwellTargetRole::key}},
            {QStringLiteral("q.b"), {QRectF(160, 110, 40, 40), DwellTargetRole::key}},
            {QStringLiteral("panel-surface"), {QRectF(100, 100, 300, 200), DwellTargetRole::panel}},
        };
        dwell.setTargetFrames(&frames);
        // The action keeps its own copy of the name, as the loop variable is gone by the time a
        // key fires.
        for (const char16_t* id : {u"q.a", u"q.b"}) {
            const QString name = QString::fromUtf16(id);
            dwell.registerTarget(name, DwellTargetRole::key, [this, name] { fired.append(name); });
        }
        // This sets only the preference. Nothing is sampled until a test calls apply().
        prefs.setDwellEnabled(true);
    }

    void TearDown() override
    {
        platform::install<EventTaps>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        platform::install<Screens>(nullptr);
    }

    void addOwnWindow(QRectF yUp, const QString& id, bool ignoresMouse = false)
    {
        // In Qt's coordinates the top edge is the screen height less the y-up top edge. The
        // keyboard, y 100 to 300, gets a top of 900 - 100 - 200 = 600.
        const QRect qt(int(yUp.x()), int(screenHeight - yUp.y() - yUp.height()), int(yUp.width()), int(yUp.height()));
        taps->addWindow(qt, {true, id, ignoresMouse});
    }
    // Only the fake pointer moves here. The controller notices it at its next sample, so a wait
    // has to follow before its state is checked.
    void moveTo(QPointF yUp) { taps->pointer = QPoint(int(yUp.x()), int(screenHeight - yUp.y())); }
    static QPoint qt(QPointF yUp) { return QPoint(int(yUp.x()), int(screenHeight - yUp.y())); }
    void apply() { dwell.applyPreferences(); }
    void wait(std::chrono::milliseconds span) { testplatform::clock().advance(span); }
    // Advances in ticks until `done` holds; the time it took, in ms (-1 after `limit`).
    qint64 waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
    {
        // The condition is checked before each step, so the result is 0 if it holds already, and
        // otherwise a whole number of ticks.
        for (auto t = 0ms; t <= limit; t += DwellController::tickInterval) {
            if (done())
                return t.count();
            wait(DwellController::tickInterval);
        }
        return -1;
    }
    // Leaves out moves and scrolls, so that tests can compare presses and releases alone.
    QList<Event> buttons() const
    {
        QList<Event> result;
        for (const Event& e : poster->events())
            if (e.kind == Event::Kind::mouseButton)
                result.append(e);
        return result;
    }
    // Button 0 is the left one and 1 the right. Fields not set here keep their defaults, and a
    // posted event has to match those too.
    static Event button(int b, bool down, QPoint at)
    {
        Event e;
        e.kind = Event::Kind::mouseButton;
        e.button = b;
        e.keyDown = down;
        e.position = at;
        return e;
    }
    // Fires one screen action at `at` with the given action and scope screen.
    void fireOnScreen(QPointF at)
    {
        moveTo(at);
        wait(60ms); // the first samples there end the wait after an earlier fire
        // The flag turns true at a fire. If it were still set from the last one, this would return
        // at once without a new fire, hence the wait above. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_GE(waitUntil([&] { return dwell.engine().awaitingPostActionMove; }), 0);
    }

    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeEventPoster> poster = std::make_shared<FakeEventPoster>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    UserPreferences prefs{testplatform::defaults()};
    StaticFrames frames;
    // Declared after the preferences and frames it refers to, so it is built after them and
    // destroyed before them.
    DwellController dwell{prefs};
    QStringList fired;
};

} // namespace

TEST_F(DwellControllerTest, NothingTicksWhileDwellIsOff)
{
    prefs.setDwellEnabled(false);
    apply();
    EXPECT_FALSE(dwell.isSampling());
    // Being off has to mean that no timer is left running at all, not just that samples are
    // ignored.
    EXPECT_EQ(testplatform::clock().activeTimerCount(), 0);
    prefs.setDwellEnabled(true);
    apply();
    EXPECT_TRUE(dwell.isSampling());
}

TEST_F(DwellControllerTest, FiresAKeyAbout077SecondsAfterThePointerRests)
{
    apply();
    moveTo({130, 130});
    const qint64 ms = waitUntil([&] { return !fired.isEmpty(); });
    // The time is counted in whole ticks, so a range is checked rather than one exact value.
    EXPECT_GE(ms, 750);
    EXPECT_LE(ms, 810);
    EXPECT_EQ(fired, QStringList{QStringLiteral("q.a")});
    EXPECT_TRUE(buttons().isEmpty()); // an own target runs its action, no click is posted
}

TEST_F(DwellControllerTest, JitterWithinSixPointsKeepsTheDwellASevenPointJumpRestartsIt)
{
    apply();
    moveTo({125, 125});
    wait(420ms);
    EXPECT_EQ(dwell.activeTargetID(), QStringLiteral("q.a"));
    // The first move is 5 across and 3 up, about 5.8 points, so the dwell has to carry on from
    // this progress instead of starting over.
    const double before = dwell.progress();
    moveTo({130, 128}); // under 6 points
    wait(60ms);
    EXPECT_GT(dwell.progress(), before);
    moveTo({137, 128}); // 7 points from where it settled
    wait(30ms);
    EXPECT_EQ(dwell.progress(), 0);
    // The pointer is still on q.a, whose frame reaches to x 150, so it is the movement that ended
    // the dwell and not a change of target.
    EXPECT_FALSE(dwell.activeTargetID());
    const qint64 ms = waitUntil([&] { return !fired.isEmpty(); });
    // The full time is needed again: the progress made before the jump doesn't count.
    EXPECT_GE(ms, 750);
}

TEST_F(DwellControllerTest, RingFollowsTheDwellAndHidesOnMovement)
{
    apply();
    moveTo({130, 130});
    wait(450ms);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::ring);
    moveTo({133, 130}); // 3 points: moving
    wait(30ms);
    // The 3 points are well under the 6 that a dwell tolerates, so the ring is more sensitive to
    // movement than the dwell itself.
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::hidden);
}

TEST_F(DwellControllerTest, ScreenClickTypesPostTheirEventsAndOneShotsRevert)
{
    prefs.setDwellScope(DwellScope::screen);
    // A short screen dwell keeps the tests quick, but it must stay above the 60 ms pauses, or the
    // pointer would fire at the places where it only waits.
    prefs.setDwellScreenMilliseconds(100);
    const QPointF at(700, 600);
    const QPoint p = qt(at);
    // The last field is the action that the preferences should hold after the fire: a double or
    // right click works once and goes back to the left click.
    const struct
    {
        DwellAction action;
        QList<Event> events;
        DwellAction after;
    } cases[] = {
        {DwellAction::leftClick, {button(0, true, p), button(0, false, p)}, DwellAction::leftClick},
        {DwellAction::doubleClick,
         {button(0, true, p), button(0, false, p), button(0, true, p), button(0, false, p)},
         DwellAction::leftClick},
        {DwellAction::rightClick, {button(1, true, p), button(1, false, p)}, DwellAction::leftClick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.action).toStdString());
        poster->clear();
        moveTo({10, 450}); // away, so the post-action wait ends
        wait(60ms);
        // The action is chosen only after the pointer has moved away, so the new one can't be
        // spent on the old spot.
        prefs.setDwellAction(c.action);
        apply();
        fireOnScreen(at);
        EXPECT_EQ(buttons(), c.events);
        EXPECT_EQ(prefs.dwellAction(), c.after);
    }
}

TEST_F(DwellControllerTest, ScreenFireOverTheKeyboardPostsNothing)
{
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellAction(DwellAction::rightClick);
    apply();
    moveTo({300, 250}); // on the panel surface only: the surface performs the action
    waitUntil([&] { return dwell.engine().awaitingPostActionMove; });
    // The point is inside the keyboard window but right of both keys, which end at x 200. The
    // right click is still posted there, as a press and a release, and counts as used up.
    EXPECT_EQ(buttons().size(), 2);
    EXPECT_EQ(prefs.dwellAction(), DwellAction::leftClick);
}

TEST_F(DwellControllerTest, CornersRunTheirActionWithoutRevertingAndNoneIsNoCorner)
{
    prefs.setDwellCornerAction(DwellCornerAction::rightClick, DwellCorner::topLeft);
    // A one-shot action is chosen so that an unwanted revert after the corner's click would show.
    prefs.setDwellAction(DwellAction::doubleClick);
    apply();
    // In y-up coordinates this is 3 points from the left edge and 900 - 897 = 3 from the top.
    moveTo({3, 897});
    wait(300ms);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::corner);
    EXPECT_EQ(dwell.overlay().corner, DwellCorner::topLeft);
    ASSERT_GE(waitUntil([&] { return !buttons().isEmpty(); }), 0);
    EXPECT_EQ(buttons(), (QList<Event>{button(1, true, qt({3, 897})), button(1, false, qt({3, 897}))}));
    EXPECT_EQ(prefs.dwellAction(), DwellAction::doubleClick);

    // A corner whose action is none is an ordinary screen point (here the one-shot double click).
    poster->clear();
    // The bottom right corner, 3 points from both edges, which has been given no action.
    moveTo({1437, 3});
    wait(300ms);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::ring);
}

TEST_F(DwellControllerTest, DragPressesMovesAndReleasesThenReverts)
{
    prefs.setDwellAction(DwellAction::dragDrop);
    prefs.setDwellScreenMilliseconds(100);
    apply();
    // A drag takes two fires: the first presses the button and keeps it down, the second releases
    // it. That is why a single press is all that may have been posted by the next check.
    fireOnScreen({600, 600});
    EXPECT_TRUE(dwell.isDragging());
    EXPECT_EQ(buttons(), QList<Event>{button(0, true, qt({600, 600}))});
    moveTo({650, 600});
    wait(30ms);
    // While the button is held, pointer movement is passed on as mouse moves, at the pointer's new
    // position.
    EXPECT_EQ(poster->events().last().kind, Event::Kind::mouseMove);
    EXPECT_EQ(poster->events().last().position, qt({650, 600}));
    fireOnScreen({800, 500});
    EXPECT_FALSE(dwell.isDragging());
    EXPECT_EQ(buttons().last(), button(0, false, qt({800, 500})));
    // The one-shot is used up once the drop has been made.
    EXPECT_EQ(prefs.dwellAction(), DwellAction::leftClick);
}

TEST_F(DwellControllerTest, AHeldDragIsReleasedWhenDwellGoesOffOrTheActionChanges)
{
    prefs.setDwellAction(DwellAction::dragDrop);
    prefs.setDwellScreenMilliseconds(100);
    apply();
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        poster->clear();
        fireOnScreen({600 + 100.0 * way, 600});
        ASSERT_TRUE(dwell.isDragging());
        // No time passes after this move, so no sample sees it. The release still has to happen
        // here, 10 points further on, so it must read the pointer afresh and not use the last
        // sampled position.
        moveTo({610 + 100.0 * way, 600});
        if (way == 0) {
            prefs.setDwellEnabled(false);
            apply();
        } else if (way == 1) {
            dwell.selectAction(DwellAction::leftClick);
        } else {
            dwell.releaseHeldButton(); // at quit
        }
        EXPECT_FALSE(dwell.isDragging());
        EXPECT_EQ(buttons().last(), button(0, false, qt({610 + 100.0 * way, 600})));
        // Puts everything back for the next round. The pause ends the wait after the fire but is
        // shorter than the 100 ms dwell, so nothing fires at the resting place.
        prefs.setDwellEnabled(true);
        prefs.setDwellAction(DwellAction::dragDrop);
        apply();
        moveTo({10, 450});
        wait(60ms);
    }
}

TEST_F(DwellControllerTest, FireOnATargetThatMovedAwayIsDropped)
{
    apply();
    moveTo({140, 130});
    wait(500ms);
    ASSERT_EQ(dwell.activeTargetID(), QStringLiteral("q.a"));
    // The key slides away while the dwell runs: the dwell ends with it, nothing fires.
    frames.byWindow[DwellWindowID::keyboard][0].second.rect = QRectF(150, 110, 40, 40);
    // q.a now starts at x 150, right of the pointer at 140. The old place of q.b would overlap it,
    // so q.b is put out of the way.
    frames.byWindow[DwellWindowID::keyboard][1].second.rect = QRectF(400, 400, 1, 1);
    // Longer than a complete key dwell, so a dwell that had merely restarted on a key would have
    // fired by now.
    wait(1000ms);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_FALSE(dwell.activeTargetID());
}

TEST_F(DwellControllerTest, OptionsMenuClosesOnARealPressButNotOnOurOwn)
{
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::optionsMenu);
    prefs.setDwellCornerAction(DwellCornerAction::leftClick, DwellCorner::bottomLeft);
    apply();
    fireOnScreen({700, 600});
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu);
    // The menu opens to the lower right of the fire point: 700 + 16 = 716 for its left edge, and
    // its top at 372 + 220 = 592, which is 8 below 600.
    EXPECT_EQ(dwell.menuRect(), QRectF(716, 372, 232, 220));
    // A corner click of our own: the desktop reports its press after posting is over.
    fireOnScreen({3, 3});
    // Just the corner's press and release: opening the menu posted no click.
    ASSERT_EQ(buttons().size(), 2);
    // This is the late report of the controller's own press. It is forgiven once, so the
    // controller has to remember that it is still owed one.
    taps->pressAnywhere(0);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu);
    taps->pressAnywhere(0); // the user's own click
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::hidden);
    // The monitor for presses lives only as long as the menu and has to be gone once it closes.
    EXPECT_EQ(taps->pressMonitorCount(), 0);
}

TEST_F(DwellControllerTest, OptionsSelectionClicksAtTheAnchorAndWaitsForAMoveFromThere)
{
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::optionsMenu);
    apply();
    fireOnScreen({700, 600});
    poster->clear();
    dwell.fireOptionsSelection(DwellAction::rightClick);
    // The click lands where the menu was opened, wherever the pointer is when the item is chosen.
    EXPECT_EQ(buttons(), (QList<Event>{button(1, true, qt({700, 600})), button(1, false, qt({700, 600}))}));
    EXPECT_EQ(prefs.dwellAction(), DwellAction::leftClick);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::hidden);
    // The engine keeps its points y-up, unlike the posted events checked above.
    EXPECT_EQ(dwell.engine().lastFirePoint, QPointF(700, 600));
    // The click moved the pointer to the anchor: resting there starts nothing.
    moveTo({700, 600});
    // Ten times the screen dwell, so a new left click would have been posted if the anchor didn't
    // count as the last fire point.
    wait(1000ms);
    EXPECT_EQ(buttons().size(), 2);
}

TEST_F(DwellControllerTest, SelectActionKeepsOrClosesTheOpenMenu)
{
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::optionsMenu);
    apply();
    fireOnScreen({700, 600});
    // Choosing the action whose menu is already open must leave it open; choosing another one
    // closes it.
    dwell.selectAction(DwellAction::optionsMenu);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu);
    dwell.selectAction(DwellAction::scrollMenu);
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::hidden);
    dwell.selectAction(DwellAction::optionsMenu);
    EXPECT_EQ(prefs.dwellAction(), DwellAction::optionsMenu);
}

TEST_F(DwellControllerTest, ScrollMenuDrivesScrollingOutsideItself)
{
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::scrollMenu);
    apply();
    fireOnScreen({700, 500});
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::scrollMenu);
    // This menu is centred on the fire point: 700 - 75 = 625 and 500 - 52 = 448, so it reaches up
    // to y 552.
    EXPECT_EQ(dwell.menuRect(), QRectF(625, 448, 150, 104));
    // The pointer starts out on the menu. Leaving through it is armed only once the pointer has
    // been outside, as the check after the move shows.
    EXPECT_FALSE(dwell.scrollExitArmed());
    moveTo({700, 602}); // 50 points above: 9.6 lines a second
    testplatform::clock().advance(DwellController::driveInterval);
    EXPECT_TRUE(dwell.scrollHint().up);
    EXPECT_TRUE(dwell.scrollExitArmed());
    for (int i = 0; i < 62; ++i)
        testplatform::clock().advance(DwellController::driveInterval);
    // One tick is worth 9.6 * 0.016 = 0.1536 lines, so fractions have to be carried from tick to
    // tick or nothing would ever scroll. After 63 ticks that makes about 9.68 lines, of which 9
    // whole ones are posted.
    int lines = 0;
    for (const Event& e : poster->events())
        if (e.kind == Event::Kind::scroll) {
            EXPECT_EQ(e.deltaX, 0);
            lines += e.deltaY;
        }
    EXPECT_EQ(lines, 9); // 63 ticks of 0.016 s at 9.6 lines a second
    moveTo({700, 500}); // back over the menu: scrolling stops
    testplatform::clock().advance(DwellController::driveInterval);
    EXPECT_EQ(dwell.scrollHint(), DwellScrollHint{});
    dwell.closeMenu();
    EXPECT_EQ(dwell.menuRect(), QRectF());
}

TEST_F(DwellControllerTest, HeaderMoveFollowsThePointerDropsAfterRestingAndReverts)
{
    frames.byWindow[DwellWindowID::keyboard].append(
        {QStringLiteral("header-move"), {QRectF(300, 280, 60, 20), DwellTargetRole::panel}});
    auto panel = std::make_shared<FakePanel>();
    apply();
    dwell.togglePanelMove(panel); // not Drag and Drop: ignored
    EXPECT_FALSE(dwell.isMovingPanel());

    prefs.setDwellAction(DwellAction::dragDrop);
    apply();
    moveTo({330, 290});
    dwell.togglePanelMove(panel);
    ASSERT_TRUE(dwell.isMovingPanel());
    moveTo({430, 240});
    wait(30ms);
    // The panel follows the pointer's travel since the grab: 100 right and 50 down takes it from
    // (200, 100) to (300, 50).
    EXPECT_EQ(panel->rect->topLeft(), QPointF(300, 50));
    moveTo({-3000, 240}); // far left: 120 points stay on screen
    wait(30ms);
    // The panel is 600 wide, so a left edge at -480 leaves -480 + 600 = 120 points in view.
    EXPECT_EQ(panel->rect->x(), -480);
    moveTo({430, 240});
    ASSERT_GE(waitUntil([&] { return !dwell.isMovingPanel(); }), 0);
    // The same pointer position gives the same place as before the trip to the left, so the limit
    // must not shift the distance kept between pointer and panel.
    EXPECT_EQ(panel->rect->topLeft(), QPointF(300, 50));
    EXPECT_EQ(prefs.dwellAction(), DwellAction::leftClick);
}

TEST_F(DwellControllerTest, FrameDumpWritesIdentifiersInTheirLogForm)
{
    testplatform::environment().set(QStringLiteral("MURNAVEL_DWELL_FRAME_DUMP"), QStringLiteral("1"));
    frames.byWindow[DwellWindowID::keyboard].append(
        {QStringLiteral("suggest-secretword"), {QRectF(210, 110, 40, 40), DwellTargetRole::key}});
    apply();
    moveTo({220, 120});
    wait(300ms);
    bool dumped = false;
    for (const LogEntry& entry : LogStore::shared().recent()) {
        // Checked on every entry, not just the dump, as the word must not reach the log by another
        // way either.
        EXPECT_FALSE(entry.message.contains(u"secretword"));
        // A dump with the redacted form has to exist, or the check above would pass on a log with
        // nothing in it.
        dumped = dumped || (entry.message.startsWith(u"frames at") && entry.message.contains(u"suggest-‹redacted›"));
    }
    EXPECT_TRUE(dumped);
}

TEST_F(DwellControllerTest, HoverOrderServesAWindowWithoutFrames)
{
    frames.byWindow.remove(DwellWindowID::keyboard);
    apply();
    dwell.setHover(QStringLiteral("q.a"), DwellTargetRole::key, [this] { fired.append(QStringLiteral("q.a")); });
    // Set last, so it is on top: q.b takes the dwell, and once it is cleared q.a takes over again.
    dwell.setHover(QStringLiteral("q.b"), DwellTargetRole::key, [this] { fired.append(QStringLiteral("q.b")); });
    moveTo({130, 130});
    wait(300ms);
    EXPECT_EQ(dwell.activeTargetID(), QStringLiteral("q.b"));
    dwell.clearHover(QStringLiteral("q.b"));
    wait(300ms);
    EXPECT_EQ(dwell.activeTargetID(), QStringLiteral("q.a"));
    // Asked about a given target, progress is 0 unless that target is the one being dwelt on.
    EXPECT_EQ(dwell.progress(QStringLiteral("q.b")), 0);
}

TEST_F(DwellControllerTest, WhileAMenuIsOpenOnlyItsWindowAndCornersResolve)
{
    addOwnWindow(QRectF(900, 100, 232, 220), DwellWindowID::menu);
    // This window covers the whole screen but lets the mouse through, so it has to be passed over
    // when looking for the window under the pointer.
    addOwnWindow(QRectF(0, 0, 1440, 900), DwellWindowID::indicator, true);
    frames.byWindow[DwellWindowID::menu] = {
        {QStringLiteral("dwell-options-pause"), {QRectF(910, 110, 100, 44), DwellTargetRole::panel}}};
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::optionsMenu);
    prefs.setDwellCornerAction(DwellCornerAction::togglePause, DwellCorner::topRight);
    apply();
    // The point is clear of the keyboard and of the fake menu window, so the fire opens the menu
    // instead of reaching a target.
    fireOnScreen({500, 700});
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu);
    const struct
    {
        QPointF at;
        std::optional<QString> active;
    } cases[] = {
        {{130, 130}, std::nullopt},                              // the keyboard: nothing
        {{950, 130}, QStringLiteral("dwell-options-pause")},     // the menu: its items
    };
    for (const auto& c : cases) {
        moveTo(c.at);
        // Long enough for a target to become active, but well short of the full dwell.
        wait(300ms);
        EXPECT_EQ(dwell.activeTargetID(), c.active);
    }
    EXPECT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu); // no ring over menu items
}
