/*
 * Feeds a dwell engine hand-made pointer samples and checks the event each call returns: its kind,
 * progress and hit. The time is an argument in seconds, so no test waits on a real clock. An
 * engine keeps its start time, anchor and post-action wait between calls, so samples must be fed
 * in order, and each table row builds a new engine to start from a clean state. The last test
 * leaves timing aside and checks which hits may dwell at all.
 */
#include "dwell/dwellengine.h"

#include <gtest/gtest.h>

namespace {

using Kind = DwellEngineEvent::Kind;

// Forces enabled on, whatever the caller passed. A test that needs a disabled engine has to clear
// engine.config.enabled afterwards, as the eligibility table does.
DwellEngine engineWith(DwellEngineConfig config)
{
    config.enabled = true;
    DwellEngine engine;
    engine.config = config;
    return engine;
}

const DwellHit keyA = DwellHit::key(QStringLiteral("a"));

} // namespace

TEST(DwellEngine, ProgressAndFireFollowTheDwellTime)
{
    const struct
    {
        // In milliseconds, while the sample times below are in seconds: 650 here reaches progress
        // 0.5 at sample 0.325.
        double panelMs;
        DwellHit hit;
        std::vector<std::pair<double, DwellEngineEvent>> samples;
    } cases[] = {
        // The floor: 0 ms still takes 0.05 s.
        {0, keyA, {{0, {Kind::progress, 0, keyA}}, {0.03, {Kind::progress, 0.6, keyA}}, {0.05, {Kind::fire, 1, keyA}}}},
        {650, keyA, {{0, {Kind::progress, 0, keyA}}, {0.325, {Kind::progress, 0.5, keyA}}, {0.65, {Kind::fire, 1, keyA}}}},
        // Screen and corner hits take the screen time (3000 ms).
        {650, DwellHit::screen(), {{0, {Kind::progress, 0, DwellHit::screen()}}, {1.5, {Kind::progress, 0.5, DwellHit::screen()}}}},
        {650, DwellHit::cornerHit(DwellCorner::topLeft),
         {{0, {Kind::progress, 0, DwellHit::cornerHit(DwellCorner::topLeft)}},
          {3, {Kind::fire, 1, DwellHit::cornerHit(DwellCorner::topLeft)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panelMs);
        DwellEngineConfig config;
        // A screen hit needs this scope to dwell with a left click; the eligibility table shows it
        // refused under the keys and panel scopes.
        config.scope = DwellScope::screen;
        config.panelMilliseconds = c.panelMs;
        DwellEngine engine = engineWith(config);
        for (const auto& [now, expected] : c.samples) {
            // The first sample starts the dwell at time 10, so progress counts from there and not
            // from zero: 10.325 - 10 is half of 0.65 s. The pointer stays put so that only time
            // changes between samples.
            const DwellEngineEvent event = engine.pointerMoved({10, 10}, c.hit, 10 + now);
            EXPECT_EQ(event.kind, expected.kind) << now;
            // Subtracting times such as 10.03 and 10 leaves a rounding error, so the progress is
            // compared with a margin.
            EXPECT_NEAR(event.progress, expected.progress, 1e-9) << now;
            EXPECT_EQ(event.hit, expected.hit) << now;
        }
    }
}

TEST(DwellEngine, MovementToleranceAndTargetChangesRestart)
{
    DwellEngine engine = engineWith({});
    engine.pointerMoved({0, 0}, keyA, 1);
    // The dwell began at 1, so a progress of 0.5 after 0.325 s also fixes the default panel time
    // at 0.65 s.
    EXPECT_NEAR(engine.pointerMoved({20, 0}, keyA, 1.325).progress, 0.5, 1e-9); // 20 keeps the dwell
    const auto restarted = engine.pointerMoved({20.5, 0}, keyA, 1.4);           // 20.5 restarts it
    EXPECT_EQ(restarted.progress, 0);
    // The restart takes the sample's own time and point, so the next distance is measured from
    // 20.5 and no longer from the origin.
    EXPECT_EQ(engine.startedAt, 1.4);
    EXPECT_EQ(engine.anchor, QPointF(20.5, 0));
    // The pointer does not move here, so the changed key alone causes the restart.
    const auto other = engine.pointerMoved({20.5, 0}, DwellHit::key(QStringLiteral("b")), 1.5);
    EXPECT_EQ(other, (DwellEngineEvent{Kind::progress, 0, DwellHit::key(QStringLiteral("b"))}));
    // A clock that runs backwards reports 0, never a negative progress.
    EXPECT_EQ(engine.pointerMoved({20.5, 0}, DwellHit::key(QStringLiteral("b")), 1.0).progress, 0);
}

TEST(DwellEngine, PostActionWaitNeedsTheToleranceDistance)
{
    for (const double tolerance : {20.0, 0.0}) {
        SCOPED_TRACE(tolerance);
        DwellEngineConfig config;
        config.postActionTolerance = tolerance;
        DwellEngine engine = engineWith(config);
        // What the controller writes after a fire.
        engine.lastFirePoint = QPointF(100, 100);
        // With a tolerance of 0 there is no distance to wait for, so the flag stays off and the
        // next sample may dwell at once.
        engine.awaitingPostActionMove = tolerance > 0;
        // Clears the dwell but not the wait: the idle result below depends on the flag and the
        // fire point surviving this call.
        engine.resetDwell();
        // 19 from the fire point, one short of the tolerance of 20.
        const auto near = engine.pointerMoved({119, 100}, keyA, 5);
        if (tolerance > 0) {
            EXPECT_EQ(near.kind, Kind::idle);
            EXPECT_TRUE(engine.awaitingPostActionMove);
            // Exactly 20 ends the wait, although a move of exactly 20 within a dwell does not
            // restart it. The same sample also begins the new dwell, hence progress 0 instead of
            // idle.
            EXPECT_EQ(engine.pointerMoved({120, 100}, keyA, 6), (DwellEngineEvent{Kind::progress, 0, keyA}));
            EXPECT_FALSE(engine.lastFirePoint);
        } else {
            EXPECT_EQ(near, (DwellEngineEvent{Kind::progress, 0, keyA}));
        }
    }
}

TEST(DwellEngine, EligibilityMatrix)
{
    const DwellHit panelB = DwellHit::panel(QStringLiteral("b"));
    // A panel hit like the one above, but its identifier is treated apart: while paused, panelB
    // dwells and this one does not.
    const DwellHit surface = DwellHit::panel(QStringLiteral("panel-surface"));
    const DwellHit corner = DwellHit::cornerHit(DwellCorner::bottomRight);
    const DwellHit menuItem = DwellHit::panel(QStringLiteral("dwell-options-pause"));
    const struct
    {
        const char* name;
        DwellAction action;
        DwellScope scope;
        // Decides whether keys and panels still dwell while paused; the first two rows differ in
        // nothing else.
        bool alwaysInPanel;
        bool enabled;
        // key, panel, panel-surface, screen, corner, menu item
        std::array<bool, 6> dwells;
    } cases[] = {
        {"paused keys always", DwellAction::pause, DwellScope::keys, true, true, {true, true, false, false, true, true}},
        {"paused keys not always", DwellAction::pause, DwellScope::keys, false, true, {false, false, false, false, true, true}},
        {"left keys", DwellAction::leftClick, DwellScope::keys, true, true, {true, false, false, false, true, true}},
        {"right keys", DwellAction::rightClick, DwellScope::keys, true, true, {true, false, false, true, true, true}},
        {"left panel", DwellAction::leftClick, DwellScope::panel, true, true, {true, true, true, false, true, true}},
        {"left screen", DwellAction::leftClick, DwellScope::screen, true, true, {true, true, true, true, true, true}},
        {"paused screen", DwellAction::pause, DwellScope::screen, true, true, {true, true, false, false, true, true}},
        {"off", DwellAction::leftClick, DwellScope::screen, true, false, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DwellEngineConfig config;
        config.currentAction = c.action;
        config.scope = c.scope;
        config.alwaysDwellInPanel = c.alwaysInPanel;
        DwellEngine engine = engineWith(config);
        // Set after the helper, which would otherwise turn a false back into true.
        engine.config.enabled = c.enabled;
        const DwellHit hits[] = {keyA, panelB, surface, DwellHit::screen(), corner, menuItem};
        // The index follows the column order given in the struct. A refused hit comes back with
        // kind none, so comparing the kind is enough.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(engine.eligible(hits[i]).kind != DwellHit::Kind::none, c.dwells[i]) << i;
    }
    // Menu controls and the drop target come back as keys; chips as keys before eligibility.
    DwellEngine engine = engineWith({});
    EXPECT_EQ(engine.eligible(menuItem), DwellHit::key(QStringLiteral("dwell-options-pause")));
    EXPECT_EQ(engine.pointerMoved({0, 0}, DwellHit::panel(QStringLiteral("suggest-1")), 0).hit,
              DwellHit::key(QStringLiteral("suggest-1")));
}
