/*
 * Tests KeyRepeatManager, which keeps running a handler while a button stays down, by moving a
 * fake clock instead of waiting. The manager asks a callback whether the button is down, so the
 * tests steer it through a Held value and count the runs. The clock is shared, so tests that loop
 * over cases reset it before each one.
 */
#include "keys/keyrepeatmanager.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Held
{
    bool down = true;
    int runs = 0;
};

// Advances the fake clock in 10 ms steps to `until`, releasing the button at `releaseAt`.
void play(Held& held, std::chrono::milliseconds until, std::optional<std::chrono::milliseconds> releaseAt = {})
{
    for (auto t = 0ms; t < until; t += 10ms) {
        // The button goes up before the clock moves on, so with 650 ms the check due at 700 ms
        // already finds it up.
        if (releaseAt && t >= *releaseAt)
            held.down = false;
        testplatform::clock().advance(10ms);
    }
}

} // namespace

TEST(KeyRepeat, RunsAfterDelayPlusIntervalThenEveryIntervalUntilRelease)
{
    struct Row
    {
        const char* name;
        bool downAtStart;
        std::optional<std::chrono::milliseconds> releaseAt;
        int expectedRuns;
    };
    // The first run comes at delay plus interval, 500 + 100 = 600 ms, then every 100 ms, so one
    // second gives 5 runs.
    const QList<Row> rows{
        {"held one second: runs at 600, 700, 800, 900, 1000 ms", true, std::nullopt, 5},
        {"released before the delay: never runs", true, 300ms, 0},
        {"released after the first run: no final extra run", true, 650ms, 1},
        {"button already up at the delay (a synthetic click)", false, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testplatform::reset();
        Held held{row.downAtStart, 0};
        KeyRepeatManager manager(nullptr, [&held] { return held.down; });
        manager.startMonitoringForRepeat([&held] { ++held.runs; });
        play(held, 1000ms, row.releaseAt);
        EXPECT_EQ(held.runs, row.expectedRuns);
        if (row.releaseAt || !row.downAtStart) {
            EXPECT_FALSE(manager.isActive());
        }
    }
}

TEST(KeyRepeat, TimingIsReadAtStartAndARestartReplacesTheRepeat)
{
    Held held;
    int second = 0;
    KeyRepeatManager manager(nullptr, [&held] { return held.down; });
    manager.initialDelay = 200ms;
    manager.repeatInterval = 50ms;
    manager.startMonitoringForRepeat([&held] { ++held.runs; });
    manager.repeatInterval = 500ms; // does not affect the running repeat
    // The first run is due at 200 + 50 = 250 ms; with the new 500 ms interval it would not have
    // come yet.
    testplatform::clock().advance(300ms);
    EXPECT_EQ(held.runs, 2); // 250 and 300 ms

    manager.startMonitoringForRepeat([&second] { ++second; });
    testplatform::clock().advance(1000ms); // new timing: 200 ms delay, then 500 ms
    EXPECT_EQ(held.runs, 2);
    // The first run is due at 200 + 500 = 700 ms and the next at 1200 ms, past the 1000 ms played.
    EXPECT_EQ(second, 1); // at 700 ms after the restart
}

// The repeat belongs to its key: once the key view (the owner) or the manager is gone, or the
// repeat is stopped, a held button no longer runs the handler.
TEST(KeyRepeat, StopsWhenItsKeyGoesAway)
{
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "owner destroyed" : way == 1 ? "manager destroyed" : "stopped");
        testplatform::reset();
        Held held;
        auto keyView = std::make_unique<QObject>();
        auto manager = std::make_unique<KeyRepeatManager>(keyView.get(), [&held] { return held.down; });
        manager->startMonitoringForRepeat([&held] { ++held.runs; });
        // One run has happened at 600 ms and the next is due at 700, so the repeat is cut off
        // while still in progress.
        testplatform::clock().advance(650ms);
        ASSERT_EQ(held.runs, 1);
        if (way == 0)
            keyView.reset();
        else if (way == 1)
            manager.reset();
        else
            manager->stop();
        testplatform::clock().advance(1000ms);
        EXPECT_EQ(held.runs, 1);
        // Checks that the timer itself is gone, since one that fires without running the handler
        // would also leave the count at 1.
        EXPECT_EQ(testplatform::clock().activeTimerCount(), 0);
    }
}

TEST(KeyRepeat, SettingsFloors)
{
    // Settings below the floor are raised to it, 50 ms for the delay and 30 ms for the interval;
    // the larger values below pass unchanged.
    EXPECT_EQ(KeyRepeatManager::effectiveInitialDelay(0), 50ms);
    EXPECT_EQ(KeyRepeatManager::effectiveRepeatInterval(0), 30ms);
    EXPECT_EQ(KeyRepeatManager::effectiveInitialDelay(500), 500ms);
    EXPECT_EQ(KeyRepeatManager::effectiveRepeatInterval(100), 100ms);
}
