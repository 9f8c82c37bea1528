/*
 * Drives a cache that starts polishing a text early with prime and hands over the result through
 * take when the final text is the same. The cache has one slot: a newer prime cancels the older
 * polish, and a completed take empties it. ScriptedPolish replaces the real service, records what
 * the cache asks for, and leaves it to the test or the test clock to finish a call. A take yields
 * the polished text, if there is one, together with the count of primes.
 */
#include "aitest.h"

#include "account/resumeonce.h"
#include "ai/speculativepolishcache.h"
#include "platform/clock.h"
#include "platform/service.h"

namespace {

// A polish the test answers by hand, or that gives up after its time-out on the test clock.
struct ScriptedPolish
{
    // Held through a shared pointer, because the list, the timer and the waiting coroutine all use
    // the same call. The cancel handle is recorded for tests to inspect; cancelling does not
    // finish the call by itself.
    struct Call
    {
        QString text;
        ResumeOnce<std::optional<QString>> answer;
        CancellationRef cancel;
    };
    QList<std::shared_ptr<Call>> calls;

    SpeculativePolishCache::PolishOperation operation()
    {
        // The returned function keeps a pointer to this object, so the object must outlive the
        // cache that holds the function.
        return [this](QString text, double timeout, QStringList, VibeTone, PolishIntensity,
                      CancellationRef cancel) -> QCoro::Task<std::optional<QString>> {
            // This outer lambda is not a coroutine, so the call is already listed when the cache
            // gets its task back, and tests can look at it right after prime.
            auto call = std::make_shared<Call>(Call{text, {}, cancel});
            calls << call;
            // The time-out arrives in seconds: 1.75 becomes 1750 ms on the test clock.
            platform::service<Clock>().singleShot(std::chrono::milliseconds(qint64(timeout * 1000)), nullptr,
                                                  [call] { call->answer.resume(std::nullopt); });
            // The call is passed as a parameter because a coroutine keeps its parameters in its
            // own frame; a capture would be gone with this temporary lambda once the coroutine is
            // suspended.
            return [](std::shared_ptr<Call> call) -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> value = co_await call->answer;
                co_return value;
            }(call);
        };
    }
};

using Taken = std::pair<std::optional<QString>, int>;

class PolishCacheTest : public testing::Test
{
protected:
    void prime(const QString& text) { cache.prime(text, 1.75, {}, VibeTone::casual, PolishIntensity::light); }

    // Must stay declared before the cache: the cache is built from it, and members are destroyed
    // in reverse order, so it also goes last.
    ScriptedPolish polish;
    SpeculativePolishCache cache{polish.operation()};
    const QString a = QStringLiteral("we should meet tomorrow at");       // 26 characters
    const QString b = QStringLiteral("we should meet tomorrow at noon");
};

TEST_F(PolishCacheTest, PrimesOnlyFrom24CharactersAndOncePerText)
{
    // One character short, at 23, so neither a call nor a count results. Length and key are both
    // taken after trimming, so the next two primes are the same text.
    prime(QStringLiteral("12345678901234567890123"));
    EXPECT_EQ(polish.calls.size(), 0);
    EXPECT_EQ(cache.primeCount(), 0);
    prime(QStringLiteral("  123456789012345678901234 \n"));
    prime(QStringLiteral("123456789012345678901234"));
    ASSERT_EQ(polish.calls.size(), 1);
    EXPECT_EQ(polish.calls.first()->text, QStringLiteral("123456789012345678901234"));
    EXPECT_EQ(cache.primeCount(), 1);
    // Characters, not UTF-16 units: 12 emoji are 24 units and 12 characters.
    prime(QString::fromUtf16(u"👍👍👍👍👍👍👍👍👍👍👍👍"));
    EXPECT_EQ(cache.primeCount(), 1);
}

TEST_F(PolishCacheTest, TakeWaitsForTheMatchingPolishAndEmptiesTheSlot)
{
    prime(a);
    prime(b);
    EXPECT_TRUE(polish.calls.at(0)->cancel->isCancelled());
    EXPECT_EQ(cache.primeCount(), 2);

    // A miss answers at once and keeps the slot.
    const auto miss = start(cache.take(a));
    EXPECT_TRUE(miss->done);
    EXPECT_EQ(*miss->value, Taken(std::nullopt, 2));

    const auto hit = start(cache.take(b + QStringLiteral(" ")));
    const auto second = start(cache.take(b));   // a second take shares the same result
    EXPECT_FALSE(hit->done);
    // Answering resumes the waiting takes on the spot, so no event loop needs to run before the
    // checks.
    polish.calls.at(1)->answer.resume(QStringLiteral("We should meet tomorrow at noon."));
    ASSERT_TRUE(hit->done);
    EXPECT_EQ(*hit->value, Taken(QStringLiteral("We should meet tomorrow at noon."), 2));
    EXPECT_EQ(*second->value, Taken(QStringLiteral("We should meet tomorrow at noon."), 2));
    EXPECT_EQ(cache.latestKey(), std::nullopt);
    EXPECT_EQ(*start(cache.take(b))->value, Taken(std::nullopt, 2));
}

TEST_F(PolishCacheTest, CanonicallyEquivalentTextsAreOneKey)
{
    // The key is primed with a single é and taken with e plus a combining accent.
    prime(QString::fromUtf16(u"the caf\u00E9 opens at nine tomorrow"));
    const auto hit = start(cache.take(QString::fromUtf16(u"the cafe\u0301 opens at nine tomorrow")));
    polish.calls.first()->answer.resume(QStringLiteral("The café opens at nine tomorrow."));
    ASSERT_TRUE(hit->done);
    EXPECT_TRUE(hit->value->first);
}

TEST_F(PolishCacheTest, ResetDuringATakeCancelsAndCountsFromZero)
{
    prime(a);
    const auto taking = start(cache.take(a));
    cache.reset();
    ASSERT_TRUE(taking->done);
    // The take is released with the count after the reset, 0, and not the 1 it had when it began.
    EXPECT_EQ(*taking->value, Taken(std::nullopt, 0));
    EXPECT_TRUE(polish.calls.first()->cancel->isCancelled());
    // The cancelled polish answering late changes nothing.
    polish.calls.first()->answer.resume(QStringLiteral("late"));
    EXPECT_EQ(cache.latestKey(), std::nullopt);
    EXPECT_EQ(*start(cache.take(a))->value, Taken(std::nullopt, 0));
}

TEST_F(PolishCacheTest, NewerPrimeDuringATakeKeepsItsSlot)
{
    prime(a);
    const auto taking = start(cache.take(a));
    prime(b);
    ASSERT_TRUE(taking->done);
    // The abandoned take reports the count of 2 it finds at its end, and in finishing it must not
    // clear the slot that now holds the newer text.
    EXPECT_EQ(*taking->value, Taken(std::nullopt, 2));
    EXPECT_EQ(cache.latestKey(), b);
}

TEST_F(PolishCacheTest, PolishHittingItsTimeOutGivesNoText)
{
    prime(a);
    const auto taking = start(cache.take(a));
    testplatform::clock().advance(std::chrono::milliseconds(1749));
    EXPECT_FALSE(taking->done);
    testplatform::clock().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(taking->done);
    EXPECT_EQ(*taking->value, Taken(std::nullopt, 1));
    // A time-out uses up the slot as an answer would, though the prime still counts.
    EXPECT_EQ(cache.latestKey(), std::nullopt);
}

} // namespace
