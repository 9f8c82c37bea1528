/*
 * Checks two supports that other tests lean on: the hand-driven clock and the in-memory log.
 * FakeClock fires timers only as advance passes their due times. Log entries go to one shared
 * LogStore, so each log test clears it first.
 */
#include "support/fakes/platform/fakeclock.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FakeClock, FiresDueTimersInOrderAndRepeats)
{
    FakeClock clock;
    QStringList fired;
    auto repeating = clock.createTimer();
    QObject::connect(repeating.get(), &Timer::timeout, [&] { fired << QStringLiteral("r"); });
    repeating->start(100ms);
    QObject context;
    clock.singleShot(150ms, &context, [&] { fired << QStringLiteral("once"); });

    clock.advance(99ms);
    EXPECT_TRUE(fired.isEmpty());
    // This single step passes four due times: the repeating timer at 100, 200 and 300 ms, with the
    // single shot at 150 between the first two.
    clock.advance(251ms);   // t = 350
    EXPECT_EQ(fired, (QStringList{QStringLiteral("r"), QStringLiteral("once"), QStringLiteral("r"), QStringLiteral("r")}));
    EXPECT_EQ(clock.now(), FakeClock().now().addMSecs(350));
}

TEST(FakeClock, SingleShotDiesWithItsContext)
{
    FakeClock clock;
    bool fired = false;
    {
        // The context is gone before the 10 ms are up, and the pending call must go with it.
        QObject context;
        clock.singleShot(10ms, &context, [&] { fired = true; });
    }
    clock.advance(20ms);
    EXPECT_FALSE(fired);
}

TEST(Log, PrivateValuesNeverReachTheStore)
{
    LogStore::shared().clear();
    const Log log(u"predict");
    // The last value is itself "%1". It must come out as written, which fails if the values are
    // filled in one after another over the growing text.
    log.info(u"typed %1 in %2 ms (%3)", {priv(QStringLiteral("hunter2")), pub(12), pub(QStringLiteral("%1"))});
    const auto entries = LogStore::shared().recent();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].category, QStringLiteral("predict"));
    EXPECT_EQ(entries[0].message, QStringLiteral("typed <private> in 12 ms (%1)"));
    EXPECT_FALSE(entries[0].message.contains(QStringLiteral("hunter2")));
}

TEST(Log, StoreKeepsOnlyTheNewestEntries)
{
    LogStore::shared().clear();
    const Log log(u"errors");
    // Writes 0 to capacity + 4, so the five oldest fall out and the list starts at 5, oldest
    // first.
    for (int i = 0; i < LogStore::capacity + 5; ++i)
        log.debug(u"n %1", {pub(i)});
    const auto entries = LogStore::shared().recent();
    ASSERT_EQ(entries.size(), LogStore::capacity);
    EXPECT_EQ(entries.front().message, QStringLiteral("n 5"));
    EXPECT_EQ(LogStore::shared().recent(2).back().message, QStringLiteral("n %1").arg(LogStore::capacity + 4));
}
