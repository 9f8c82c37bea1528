/*
 * Drives the scan controller through its three phases: idle, stepping rows, and stepping the items
 * of one row. A press starts the scan, the next enters the lit row, and a third selects the lit
 * item and goes back to the rows. Timer steps come from the test clock, which moves only when a
 * test advances it, so every step lands at an exact moment. The fixture plays the keyboard: it
 * supplies the row and item counts and records the selections.
 */
#include "dwell/scancontroller.h"

#include "support/testplatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using Phase = ScanController::Phase;

namespace {

// Rows 0..2 with 2, 3 and 0 items.
class ScanControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scan.rowCount = 3;
        // Reports 0 for a row out of range, the same answer as for an empty row. The sign is
        // checked before the cast, since a negative row would turn into a huge index.
        scan.columnsAt = [this](qint64 row) -> qint64 { return row >= 0 && row < qint64(columns.size()) ? columns[size_t(row)] : 0; };
        // Records the pair before stopping, so a test can still see the selection that ended the
        // scan.
        scan.onSelectKey = [this](qint64 row, qint64 column) {
            selections.push_back({row, column});
            if (stopOnSelect)
                scan.stop();
        };
    }

    // Advances by the interval as set, without the controller's lower limit of 150 ms. With a
    // shorter interval this would be less than one step.
    void step() { testplatform::clock().advance(std::chrono::milliseconds(qint64(scan.intervalMs))); }

    // Groups the three values so that one comparison covers them all; a wrong row cannot hide
    // behind a right phase.
    struct State
    {
        Phase phase;
        qint64 row;
        qint64 column;
        friend bool operator==(const State&, const State&) = default;
    };
    [[nodiscard]] State state() const { return {scan.phase(), scan.rowIndex(), scan.columnIndex()}; }

    ScanController scan;
    // Row 2 is empty on purpose: it is lit like the others but cannot be entered.
    std::vector<qint64> columns{2, 3, 0};
    std::vector<std::pair<qint64, qint64>> selections;
    bool stopOnSelect = false;
};

// Gives failure messages a readable phase. The return after the switch covers a value outside the
// enum.
std::string describe(Phase phase)
{
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::row: return "row";
    case Phase::key: return "key";
    }
    return "?";
}

TEST_F(ScanControllerTest, EventsFollowTheTransitionTable)
{
    // p press, t one step of the interval, r reset, s stop; then the state after the event.
    struct Event
    {
        char op;
        State after;
    };
    struct Case
    {
        const char* name;
        std::vector<Event> events;
    };
    // Selecting returns to the row the item came from, not to row 0: in the first case the press
    // on item 2 of row 1 gives row 1 again, and the next step row 2. Stepping on from row 2, the
    // last, wraps to row 0.
    const std::vector<Case> cases{
        {"a press while idle starts at row 0; a press on row 1 steps its items; a third selects",
         {{'p', {Phase::row, 0, 0}},
          {'t', {Phase::row, 1, 0}},
          {'p', {Phase::key, 1, 0}},
          {'t', {Phase::key, 1, 1}},
          {'t', {Phase::key, 1, 2}},
          {'p', {Phase::row, 1, 0}},
          {'t', {Phase::row, 2, 0}}}},
        {"a press on an empty row changes nothing",
         {{'p', {Phase::row, 0, 0}}, {'t', {Phase::row, 1, 0}}, {'t', {Phase::row, 2, 0}}, {'p', {Phase::row, 2, 0}},
          {'t', {Phase::row, 0, 0}}}},
        {"reset while idle does nothing; in the key phase it returns to row 0",
         {{'r', {Phase::idle, 0, 0}},
          {'p', {Phase::row, 0, 0}},
          {'t', {Phase::row, 1, 0}},
          {'p', {Phase::key, 1, 0}},
          {'t', {Phase::key, 1, 1}},
          {'r', {Phase::row, 0, 0}},
          {'t', {Phase::row, 1, 0}}}},
        {"stop from any phase goes idle at row 0; the next press starts again",
         {{'p', {Phase::row, 0, 0}}, {'p', {Phase::key, 0, 0}}, {'t', {Phase::key, 0, 1}}, {'s', {Phase::idle, 0, 0}},
          {'t', {Phase::idle, 0, 0}}, {'p', {Phase::row, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one controller, so each has to begin from idle at row 0.
        scan.stop();
        selections.clear();
        int n = 0;
        for (const Event& e : c.events) {
            SCOPED_TRACE("event " + std::to_string(n++) + " '" + std::string(1, e.op) + "'");
            switch (e.op) {
            case 'p': scan.selectPressed(); break;
            // In the idle phase this only moves the clock; the last case uses it to show that stop
            // left no step pending.
            case 't': step(); break;
            case 'r': scan.resetPosition(); break;
            case 's': scan.stop(); break;
            }
            EXPECT_EQ(state(), e.after) << "got " << describe(scan.phase()) << " " << scan.rowIndex() << "/"
                                        << scan.columnIndex();
        }
    }
    scan.stop();
}

TEST_F(ScanControllerTest, ThePassLimitStopsRowsAndReturnsFromItems)
{
    struct Case
    {
        qint64 maxCycles;
        int passes;
    };
    // A limit of 0 or below acts as 1, so a scan always shows each row once.
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{-1, 1}, Case{2, 2}}) {
        SCOPED_TRACE("maxCycles " + std::to_string(c.maxCycles));
        scan.maxCycles = c.maxCycles;

        // Row phase: every row lit `passes` times, then idle with no timer.
        scan.start();
        // Starting already lights row 0, so the passes take one step fewer than the rows they
        // show: 3 passes over 3 rows need 8 steps, and the ninth ends the scan.
        for (int i = 1; i < 3 * c.passes; ++i) {
            step();
            // Stops at the first mismatch, because every later step would fail for the same
            // reason.
            ASSERT_EQ(state(), (State{Phase::row, i % 3, 0})) << "step " << i;
        }
        step();
        EXPECT_EQ(state(), (State{Phase::idle, 0, 0}));
        EXPECT_FALSE(scan.isStepping());

        // Key phase on row 1 (three items): after the passes the rows step again from row 1.
        scan.start();
        step();
        // Enters row 1 at item 0. It has as many items as there are rows, so the same count of
        // steps applies.
        scan.selectPressed();
        for (int i = 1; i < 3 * c.passes; ++i) {
            step();
            ASSERT_EQ(state(), (State{Phase::key, 1, i % 3})) << "item step " << i;
        }
        // Running out of item passes goes back to the rows and does not end the scan. The step
        // after it shows that the timer is still running.
        step();
        EXPECT_EQ(state(), (State{Phase::row, 1, 0}));
        step();
        EXPECT_EQ(state(), (State{Phase::row, 2, 0}));
        scan.stop();
    }
    // Passes that run out never select the item that happened to be lit.
    EXPECT_TRUE(selections.empty());
}

TEST_F(ScanControllerTest, StepsComeOneIntervalAfterEachRestart)
{
    struct Case
    {
        double intervalMs;
        std::chrono::milliseconds step;
    };
    // Anything under 150 ms, negative values included, is raised to 150 ms; larger intervals are
    // taken as they are.
    for (const Case c : {Case{100, 150ms}, Case{1000, 1000ms}, Case{150, 150ms}, Case{-5, 150ms}, Case{420, 420ms}}) {
        SCOPED_TRACE("interval " + std::to_string(c.intervalMs));
        scan.intervalMs = c.intervalMs;
        auto& clock = testplatform::clock();
        scan.start();
        EXPECT_EQ(scan.currentStep(), c.step);
        // One millisecond short of the step and then the last one, so a timer that is early or
        // late by 1 ms fails.
        clock.advance(c.step - 1ms);
        EXPECT_EQ(scan.rowIndex(), 0);
        clock.advance(1ms);
        EXPECT_EQ(scan.rowIndex(), 1);
        clock.advance(c.step);
        EXPECT_EQ(scan.rowIndex(), 2);

        // A press half-way restarts the timer: the first item step is a whole interval later.
        clock.advance(c.step);   // row 0
        clock.advance(c.step / 2);
        // The old row timer had half an interval left. Had it kept running, the item would change
        // too early and the check just before the full interval would fail.
        scan.selectPressed();
        ASSERT_EQ(scan.phase(), Phase::key);
        clock.advance(c.step - 1ms);
        EXPECT_EQ(scan.columnIndex(), 0);
        clock.advance(1ms);
        EXPECT_EQ(scan.columnIndex(), 1);
        scan.stop();
    }
}

TEST_F(ScanControllerTest, APressOnAnEmptyRowKeepsTheRunningTimer)
{
    scan.start();
    step();
    step();
    ASSERT_EQ(scan.rowIndex(), 2);   // no items
    // The default interval is 1000 ms, so 600 before the press and 400 after make up one step. A
    // press that restarted the timer would move the next step to 1600.
    testplatform::clock().advance(600ms);
    scan.selectPressed();
    testplatform::clock().advance(400ms);
    EXPECT_EQ(state(), (State{Phase::row, 0, 0})) << "the old timer's step came on time";
    scan.stop();
}

TEST_F(ScanControllerTest, ANewIntervalActsAtTheNextRestart)
{
    scan.start();
    // Changed while a 1000 ms timer is running: nothing happens at 300, and the step comes at 300
    // + 700.
    scan.intervalMs = 300;
    testplatform::clock().advance(300ms);
    EXPECT_EQ(scan.rowIndex(), 0) << "the running timer keeps its interval";
    testplatform::clock().advance(700ms);
    EXPECT_EQ(scan.rowIndex(), 1);
    // Entering the row restarts the timer, which is when the 300 ms take effect.
    scan.selectPressed();
    testplatform::clock().advance(300ms);
    EXPECT_EQ(state(), (State{Phase::key, 1, 1}));
    scan.stop();
}

TEST_F(ScanControllerTest, AnItemThatStopsScanningLeavesNoTimer)
{
    stopOnSelect = true;
    // No time passes between the three presses: they start the scan, enter row 0 and select its
    // item 0. The callback stops the controller inside the third press, which must not resume the
    // rows once the callback returns.
    scan.selectPressed();
    scan.selectPressed();
    scan.selectPressed();
    ASSERT_EQ(selections, (std::vector<std::pair<qint64, qint64>>{{0, 0}}));
    EXPECT_EQ(state(), (State{Phase::idle, 0, 0}));
    EXPECT_FALSE(scan.isStepping());
    // Long enough for five default steps, so a leftover timer would show.
    testplatform::clock().advance(5s);
    EXPECT_EQ(state(), (State{Phase::idle, 0, 0}));
    scan.selectPressed();
    EXPECT_EQ(state(), (State{Phase::row, 0, 0}));
    scan.stop();
}

TEST_F(ScanControllerTest, NoRowsNeverStarts)
{
    scan.rowCount = 0;
    scan.selectPressed();
    scan.start();
    EXPECT_EQ(scan.phase(), Phase::idle);
    EXPECT_FALSE(scan.isStepping());
}

TEST_F(ScanControllerTest, HighlightFollowsThePhase)
{
    // Both indexes are 0 while idle, so the phase has to be checked too, or the first key would
    // look lit before any scan.
    EXPECT_FALSE(scan.isHighlighted(0, 0));
    scan.start();
    step();
    step();
    // The whole row is lit, whatever the column.
    EXPECT_TRUE(scan.isHighlighted(2, 7));
    EXPECT_FALSE(scan.isHighlighted(1, 0));
    // Back to row 0, so that the press enters a row with items; the press on row 2 would do
    // nothing.
    scan.resetPosition();
    scan.selectPressed();
    step();
    EXPECT_TRUE(scan.isHighlighted(0, 1));
    EXPECT_FALSE(scan.isHighlighted(0, 0));
    EXPECT_FALSE(scan.isHighlighted(1, 1));
    scan.stop();
}

TEST_F(ScanControllerTest, TheTimerDiesWithTheController)
{
    auto owned = std::make_unique<ScanController>();
    owned->rowCount = 2;
    owned->start();
    // The count covers the whole test clock. It is 1 only because the fixture's own controller was
    // never started in this test.
    ASSERT_EQ(testplatform::clock().activeTimerCount(), 1);
    owned.reset();
    testplatform::clock().advance(5s);   // no step reaches a destroyed controller
    EXPECT_EQ(testplatform::clock().activeTimerCount(), 0);
}

} // namespace
