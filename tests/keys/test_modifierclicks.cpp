/*
 * Tests how latched modifiers are added to the user's mouse events. ModifierClickStamper decides
 * which flags an event gets and when a gesture is complete; ModifierMouseTap applies that to
 * events from FakeEventTaps and leaves clicks on the keyboard's own panel alone. After a stamped
 * release it waits for the event loop, then posts modifier releases and calls
 * onStampedClickCompleted, so the tests process events before checking either. The tap removes
 * itself once a gesture has completed with no latches left.
 */
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "keys/modifiermousetap.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Type = GlobalMouseEvent::Type;
using Decision = ModifierClickStamper::Decision;

namespace {

constexpr quint64 shift = 0x20000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;

const QPoint onPanel{50, 50};
const QPoint elsewhere{500, 500};

// The keyboard panel at (0,0)-(100,100) over another application's full-screen window.
void addDesktop(FakeEventTaps& taps)
{
    // The panel is added last so that it lies on top; with the editor above it, a click at onPanel
    // would be stamped.
    taps.addWindow(QRect(0, 0, 1000, 1000), StackedWindow{false, u"editor"_s, false});
    taps.addWindow(QRect(0, 0, 100, 100), StackedWindow{true, u"keyboard"_s, false});
}

} // namespace

// Event by event: what the stamper adds and when a gesture completes.
TEST(ModifierClickStamper, Decisions)
{
    struct Step
    {
        std::optional<quint64> latch; // change the latches before the event
        GlobalMouseEvent event;
        // The flags to add, then whether this event completes a gesture.
        Decision expected;
    };
    struct Row
    {
        const char* name;
        QList<Step> steps;
    };
    const auto isPanel = [](QPoint p) { return QRect(0, 0, 100, 100).contains(p); };
    // A press stores the latched flags for its button, and its drags and release use the stored
    // ones: with Command and Option latched at the press, the release still gets both after the
    // latches were set to 0. A release without a stored press gets nothing, even if Shift is
    // latched by then. Scrolls take the current latches and store nothing.
    const QList<Row> rows{
        {"shift click: press, drags and release carry shift",
         {{shift, {Type::press, 0, 0, elsewhere}, {shift, false}},
          {{}, {Type::drag, 0, 0, elsewhere}, {shift, false}},
          {{}, {Type::release, 0, 0, elsewhere}, {shift, true}}}},
        {"no latch: nothing",
         {{0, {Type::press, 0, 0, elsewhere}, {}}, {{}, {Type::release, 0, 0, elsewhere}, {}}}},
        {"click on the panel: nothing stamped, nothing completes",
         {{command, {Type::press, 0, 0, onPanel}, {}}, {{}, {Type::drag, 0, 0, onPanel}, {}},
          {{}, {Type::release, 0, 0, onPanel}, {}}}},
        {"latches cleared mid-drag: the gesture keeps its flags",
         {{command | option, {Type::press, 1, 0, elsewhere}, {command | option, false}},
          {0, {Type::drag, 1, 0, elsewhere}, {command | option, false}},
          {{}, {Type::release, 1, 0, elsewhere}, {command | option, true}}}},
        {"a release whose press was not stamped",
         {{0, {Type::press, 2, 0, elsewhere}, {}}, {shift, {Type::release, 2, 0, elsewhere}, {}}}},
        {"scroll carries the latches, records nothing",
         {{command, {Type::scroll, 0, 0, elsewhere}, {command, false}},
          {{}, {Type::scroll, 0, 0, onPanel}, {}},
          {{}, {Type::release, 0, 0, elsewhere}, {}}}},
        {"buttons are tracked apart",
         {{shift, {Type::press, 0, 0, elsewhere}, {shift, false}},
          {command, {Type::press, 1, 0, elsewhere}, {command, false}},
          {{}, {Type::release, 0, 0, elsewhere}, {shift, true}},
          {{}, {Type::release, 1, 0, elsewhere}, {command, true}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModifierClickStamper stamper;
        int index = 0;
        for (const Step& step : row.steps) {
            SCOPED_TRACE(index++);
            // An empty latch keeps the current flags, while 0 clears them. It is applied first
            // because decide() works from latchedFlags.
            if (step.latch)
                stamper.latchedFlags = *step.latch;
            EXPECT_EQ(stamper.decide(step.event, isPanel), step.expected);
        }
        // A completed release removes its button's entry, so a row must end with none.
        EXPECT_TRUE(stamper.gestures.isEmpty());
    }
}

TEST(ModifierMouseTap, OwnPanelWindowLooksThroughTheDwellIndicator)
{
    const StackedWindow indicator{true, u"murnavel.dwell.indicator"_s, false};
    const StackedWindow panel{true, u"keyboard"_s, false};
    const StackedWindow passThrough{true, u"overlay"_s, true};
    const StackedWindow other{false, QString(), false};
    struct Row { const char* name; QList<StackedWindow> stack; bool own; };
    // Stacks are listed from the top. The dwell indicator and windows that ignore the mouse are
    // skipped, and the first other window decides, so indicator, other, panel gives false although
    // the panel lies below. The search has a limit: behind twelve skipped windows the panel, as
    // the thirteenth, is not found.
    const QList<Row> rows{
        {"nothing there", {}, false},
        {"the panel", {panel}, true},
        {"indicator over the panel", {indicator, panel}, true},
        {"indicator over another application", {indicator, other, panel}, false},
        {"a window that ignores the mouse over the panel", {passThrough, panel}, true},
        {"only see-through windows", {indicator, passThrough}, false},
        {"the panel below twelve see-through windows", QList<StackedWindow>(12, passThrough) << panel, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ModifierMouseTap::ownPanelWindow(row.stack), row.own);
    }
}

TEST(ModifierMouseTap, StampedClickReleasesModifiersThenCompletes)
{
    FakeEventTaps taps;
    FakeEventPoster poster;
    addDesktop(taps);
    ModifierMouseTap tap(&taps, &poster);
    QStringList order;
    // Records how many events had been posted when the callback ran, which shows that the releases
    // come first.
    tap.onStampedClickCompleted = [&] { order.append(u"completed after %1 posts"_s.arg(poster.events().size())); };

    tap.stamper.latchedFlags = command | option;
    ASSERT_TRUE(tap.install());
    poster.setHardwareModifierFlags(option); // the user physically holds Option
    // The latched flags are joined to what the event already has: 0x180000 | 0x100 = 0x180100.
    EXPECT_EQ(taps.mouse({Type::press, 0, 0x100, elsewhere})->flags, command | option | 0x100);
    EXPECT_EQ(taps.mouse({Type::drag, 0, 0, elsewhere})->flags, command | option);
    EXPECT_EQ(taps.mouse({Type::release, 0, 0, elsewhere})->flags, command | option);
    EXPECT_TRUE(poster.events().isEmpty()) << "nothing is posted inside the tap";
    QCoreApplication::processEvents();

    // One release for each latched modifier, Command with code 55 and then Option with code 58.
    // Option's still carries the Option flag because the hardware reports it as held.
    ASSERT_EQ(poster.events().size(), 2);
    EXPECT_EQ(poster.events()[0].kind, FakeEventPoster::Event::Kind::modifierRelease);
    EXPECT_EQ(poster.events()[0].keyCode, 55);
    EXPECT_EQ(poster.events()[1].keyCode, 58);
    EXPECT_EQ(poster.events()[1].flags, option);
    EXPECT_EQ(order, QStringList{u"completed after 2 posts"_s});
    EXPECT_TRUE(tap.isInstalled()) << "the latches are still set";

    // Clicks on the panel are left alone and complete nothing.
    EXPECT_EQ(taps.mouse({Type::press, 0, 0, onPanel})->flags, 0u);
    EXPECT_EQ(taps.mouse({Type::release, 0, 0, onPanel})->flags, 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(order.size(), 1);
    EXPECT_EQ(poster.events().size(), 2);

    // Scrolling over another application: stamped, nothing posted afterwards.
    EXPECT_EQ(taps.mouse({Type::scroll, 0, 0, elsewhere})->flags, command | option);
    QCoreApplication::processEvents();
    EXPECT_EQ(poster.events().size(), 2);
}

TEST(ModifierMouseTap, UninstallsAfterTheLastGestureOnceLatchesClear)
{
    FakeEventTaps taps;
    FakeEventPoster poster;
    addDesktop(taps);
    ModifierMouseTap tap(&taps, &poster);
    int completed = 0;
    tap.onStampedClickCompleted = [&] { ++completed; };
    tap.stamper.latchedFlags = shift;
    ASSERT_TRUE(tap.install());
    taps.mouse({Type::press, 0, 0, elsewhere});
    tap.stamper.latchedFlags = 0; // the owner clears the latches mid-drag, but the gesture runs on
    EXPECT_EQ(taps.mouse({Type::drag, 0, 0, elsewhere})->flags, shift);
    EXPECT_EQ(taps.mouse({Type::release, 0, 0, elsewhere})->flags, shift);
    // Removal waits for the event loop as the completion does, so the tap is still there right
    // after the release.
    EXPECT_TRUE(tap.isInstalled());
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 1);
    ASSERT_EQ(poster.events().size(), 1);
    EXPECT_EQ(poster.events()[0].keyCode, 56);
    EXPECT_FALSE(tap.isInstalled());
    EXPECT_EQ(taps.stampingTapCount(), 0);

    // No permission: install fails and is tried again on the next change.
    taps.setTapsAllowed(false);
    tap.stamper.latchedFlags = shift;
    // A failed install does not block a later one; the same tap succeeds as soon as taps are
    // allowed.
    EXPECT_FALSE(tap.install());
    taps.setTapsAllowed(true);
    EXPECT_TRUE(tap.install());
    taps.disableTaps();
    EXPECT_EQ(taps.enableCount(), 1);
}

TEST(ModifierMouseTap, CompletionAfterTheTapIsGoneStillReachesTheOwner)
{
    FakeEventTaps taps;
    FakeEventPoster poster;
    int completed = 0;
    {
        // No windows are added, so the click is over no panel and is stamped. The tap is destroyed
        // with its completion still queued.
        ModifierMouseTap tap(&taps, &poster);
        tap.onStampedClickCompleted = [&] { ++completed; };
        tap.stamper.latchedFlags = shift;
        tap.install();
        taps.mouse({Type::press, 0, 0, elsewhere});
        taps.mouse({Type::release, 0, 0, elsewhere});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 1);
    // The modifier releases are left out once the tap is gone, while the callback still runs.
    EXPECT_TRUE(poster.events().isEmpty());
}
