/*
 * Exercises the store of what dictation has learned: counts of word pairs and triples fed by
 * ingest(), and corrected words and correction pairs fed by the record functions. The state
 * belongs to the namespace and not to an object, so the fixture resets it around each test.
 * Changes stay in memory until a timer on the fake clock writes them to the defaults store as
 * JSON, and tests move that clock to reach the save or the weekly decay.
 */
#include "dictation/dictationlearner.h"

#include "support/fakes/platform/fakeclock.h"
#include "support/testplatform.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

namespace L = DictationLearner;
// Joins the parts of a composite key: two context words in the trigram table, or original and
// correction in the pair table.
const QChar rs = L::separator;

class DictationLearnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L::resetForTesting();
        // The handler captures this fixture, so it must not be called once the fixture is gone.
        L::setChangeHandler([this] { ++changes; });
    }
    void TearDown() override { L::resetForTesting(); }

    // Missing data and data that does not parse both come back as an empty object, so an empty
    // result alone does not tell them apart.
    static QJsonObject stored(QStringView key)
    {
        const auto data = testplatform::defaults().dataReading(key.toString());
        return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
    }

    int changes = 0;
};

TEST_F(DictationLearnerTest, IngestCountsPairsAndTriples)
{
    L::ingest(QStringLiteral("Hello, world."), 1);
    // Keys are lowercased and freed of punctuation. Two words make one pair and no triple.
    EXPECT_EQ(L::bigrams().value(QStringLiteral("hello")).value(QStringLiteral("world")), 1);
    EXPECT_TRUE(L::trigrams().isEmpty());
    EXPECT_EQ(changes, 1);

    L::ingest(QStringLiteral("see you soon"), 1);
    L::ingest(QStringLiteral("See you soon!"), 1);
    EXPECT_EQ(L::bigrams().value(QStringLiteral("see")).value(QStringLiteral("you")), 2);
    // Both sentences fall on the same keys despite the capital and the exclamation mark, so their
    // weights of 1 add up to 2.
    EXPECT_EQ(L::trigrams().value(QStringLiteral("see") + rs + QStringLiteral("you")).value(QStringLiteral("soon")), 2);

    // A single word has no successor, so neither call may touch the table.
    const auto before = L::bigrams();
    L::ingest(QStringLiteral("word"), 1);
    L::ingest(QStringLiteral("a"), 1);
    EXPECT_EQ(L::bigrams(), before);
}

TEST_F(DictationLearnerTest, LongOrSecretWordsNeverBecomeKeys)
{
    const QString longWord(25, u'x');
    // The long word and the letter-digit mix are tried at the start, in the middle and next to the
    // end, since each could enter as a context or as a next word.
    L::ingest(QStringLiteral("my ") + longWord + QStringLiteral(" is a2b4c6 here"), 1);
    L::ingest(longWord + QStringLiteral(" then"), 1);
    L::ingest(QStringLiteral("pin a2b4c6 ok"), 1);
    for (const auto& table : {L::bigrams(), L::trigrams()}) {
        for (auto it = table.begin(); it != table.end(); ++it) {
            EXPECT_FALSE(it.key().contains(longWord)) << it.key().toStdString();
            EXPECT_FALSE(it.key().contains(QStringLiteral("a2b4c6"))) << it.key().toStdString();
            EXPECT_FALSE(it.value().contains(longWord));
            EXPECT_FALSE(it.value().contains(QStringLiteral("a2b4c6")));
        }
    }
    // "is" stands directly before the rejected a2b4c6. Its empty entry shows that the gap is not
    // closed: "here" does not become the next word of "is".
    EXPECT_EQ(L::bigrams().value(QStringLiteral("is")), (L::Counts{}));
}

TEST_F(DictationLearnerTest, ThirtyThirdNextWordShrinksTheTableToSixteen)
{
    // w0 to w15 get weight 5 and w16 to w31 weight 1, so it is clear which half should survive.
    for (int i = 0; i < 32; ++i)
        L::ingest(QStringLiteral("go w%1").arg(i), i < 16 ? 5 : 1);
    EXPECT_EQ(L::bigrams().value(QStringLiteral("go")).size(), 32);
    // "home" is the 33rd next word. The cut keeps the 16 highest counts, so it drops the weight-1
    // words and the newcomer itself.
    L::ingest(QStringLiteral("go home"), 1);
    const auto inner = L::bigrams().value(QStringLiteral("go"));
    EXPECT_EQ(inner.size(), 16);
    for (const qint64 count : inner)
        EXPECT_EQ(count, 5);
}

TEST_F(DictationLearnerTest, CorrectedTokensAndPairs)
{
    // One accepted token adds 3, stored trimmed and lowercased. The empty, overlong and
    // letter-digit entries are skipped without stopping the rest.
    L::recordCorrectedTokens({QStringLiteral(" Kubernetes "), QString(), QString(25, u'k'), QStringLiteral("x1y2z3")});
    EXPECT_EQ(L::corrections(), (L::Counts{{QStringLiteral("kubernetes"), 3}}));

    // The return value is the pair's new total, or 0 when nothing was recorded. The original is
    // trimmed and lowercased, so " jon " hits the same pair, but the correction keeps its capital
    // because that spelling is what was learned.
    EXPECT_EQ(L::recordCorrectionPair(QStringLiteral("Jon"), QStringLiteral("John")), 1);
    EXPECT_EQ(L::recordCorrectionPair(QStringLiteral(" jon "), QStringLiteral("John")), 2);
    EXPECT_EQ(L::correctionPairs().value(QStringLiteral("jon") + rs + QStringLiteral("John")), 2);
    EXPECT_EQ(L::recordCorrectionPair(QStringLiteral("same"), QStringLiteral("same")), 0);
    EXPECT_EQ(L::recordCorrectionPair(QStringLiteral("pass"), QStringLiteral("a1b2c3d4")), 0);

    // Switching learning off blocks new counts but leaves the existing ones readable.
    L::setLearningEnabled(false);
    EXPECT_EQ(L::recordCorrectionPair(QStringLiteral("Jon"), QStringLiteral("John")), 0);
    L::recordCorrectedTokens({QStringLiteral("kubernetes")});
    EXPECT_EQ(L::corrections().value(QStringLiteral("kubernetes")), 3);
}

TEST_F(DictationLearnerTest, WeeklyDecay)
{
    auto& defaults = testplatform::defaults();
    L::applyTimeDecayIfDue();   // first run only stores the date
    EXPECT_TRUE(defaults.dateReading(L::lastDecayAtKey.toString()));
    for (const int count : {10, 20, 100})
        L::ingest(QStringLiteral("n%1 next").arg(count), count);
    L::ingest(QStringLiteral("gone soon"), 0);
    L::recordCorrectedTokens({QStringLiteral("fix")});
    L::recordCorrectionPair(QStringLiteral("Jon"), QStringLiteral("John"));

    // Six days is too early. That call must also leave the stored date alone, or the next one, two
    // days later, would not be due either.
    testplatform::clock().advance(std::chrono::hours(24 * 6));
    L::applyTimeDecayIfDue();
    EXPECT_EQ(L::bigrams().value(QStringLiteral("n20")).value(QStringLiteral("next")), 20);

    testplatform::clock().advance(std::chrono::hours(24 * 2));
    L::applyTimeDecayIfDue();
    // The counts fit a factor of 0.95: 100 becomes 95 and 20 becomes 19. For 10 the result is 9.5,
    // kept as 10 and not cut to 9, so small counts such as 10, 3 and 1 do not shrink here. An
    // entry fed with weight 0 is gone afterwards.
    EXPECT_EQ(L::bigrams().value(QStringLiteral("n10")).value(QStringLiteral("next")), 10);
    EXPECT_EQ(L::bigrams().value(QStringLiteral("n20")).value(QStringLiteral("next")), 19);
    EXPECT_EQ(L::bigrams().value(QStringLiteral("n100")).value(QStringLiteral("next")), 95);
    EXPECT_FALSE(L::bigrams().contains(QStringLiteral("gone")));
    EXPECT_EQ(L::corrections().value(QStringLiteral("fix")), 3);
    EXPECT_EQ(L::correctionPairs().value(QStringLiteral("jon") + rs + QStringLiteral("John")), 1);
}

TEST_F(DictationLearnerTest, ForgetRemovesTheWordEverywhere)
{
    L::ingest(QStringLiteral("ask john now"), 1);
    L::ingest(QStringLiteral("john said"), 1);
    L::recordCorrectedTokens({QStringLiteral("John")});
    L::recordCorrectionPair(QStringLiteral("Jon"), QStringLiteral("John"));
    L::recordCorrectionPair(QStringLiteral("Jon"), QStringLiteral("Joan"));
    const int before = changes;
    // The argument is trimmed and matched without regard to case. "ask" had "john" as its sole
    // next word, so its whole entry goes; the pair ending in "John" goes too, while "Joan" stays.
    L::forget(QStringLiteral(" John "));
    EXPECT_FALSE(L::bigrams().contains(QStringLiteral("ask")));
    EXPECT_TRUE(L::bigrams().contains(QStringLiteral("john")));   // contexts made of the word stay
    EXPECT_FALSE(L::trigrams().value(QStringLiteral("ask") + rs + QStringLiteral("john")).isEmpty());
    EXPECT_FALSE(L::corrections().contains(QStringLiteral("john")));
    EXPECT_EQ(L::correctionPairs().keys(), (QStringList{QStringLiteral("jon") + rs + QStringLiteral("Joan")}));
    // Several tables changed, but listeners hear of it once. Forgetting the word again finds
    // nothing to remove and reports no change.
    EXPECT_EQ(changes, before + 1);
    L::forget(QStringLiteral("john"));
    EXPECT_EQ(changes, before + 1);
}

TEST_F(DictationLearnerTest, SummariesOrderedByScoreThenWord)
{
    L::ingest(QStringLiteral("x banana"), 5);
    L::ingest(QStringLiteral("x Apple"), 5);
    L::ingest(QStringLiteral("x cherry"), 9);
    L::ingest(QStringLiteral("x kiwi"), 3);
    // The arguments are the maximum number of results and the minimum score. "apple" and "banana"
    // tie at 5, and the alphabet puts "apple" first although it was learned later. With room for
    // ten, "kiwi" is still left out because 3 is below 4.
    EXPECT_EQ(L::learnedWordSummaries(2, 4),
              (QList<LearnedWordSummary>{{QStringLiteral("cherry"), 9}, {QStringLiteral("apple"), 5}}));
    EXPECT_EQ(L::learnedWordSummaries(10, 4).size(), 3);
}

TEST_F(DictationLearnerTest, SavesOnceAfterASecondAndReadsBack)
{
    L::ingest(QStringLiteral("hello world again"), 1);
    L::recordCorrectedTokens({QStringLiteral("Kubernetes")});
    L::recordCorrectionPair(QStringLiteral("jon"), QStringLiteral("John"));
    EXPECT_TRUE(stored(L::bigramsKey).isEmpty());
    // The three changes above share one delay, and the store must still be empty one millisecond
    // before the second is up.
    testplatform::clock().advance(999ms);
    EXPECT_TRUE(stored(L::bigramsKey).isEmpty());
    testplatform::clock().advance(1ms);
    EXPECT_EQ(stored(L::bigramsKey), QJsonDocument::fromJson(R"({"hello":{"world":1},"world":{"again":1}})").object());
    // Looks at the raw bytes because parsing would hide what matters here: the separator is
    // written as an escape and the JSON takes a single line.
    const auto raw = testplatform::defaults().dataReading(L::correctionPairsKey.toString());
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->contains("jon\\u001eJohn")) << raw->toStdString();
    EXPECT_FALSE(raw->contains('\n'));

    const auto bigrams = L::bigrams();
    const auto trigrams = L::trigrams();
    const auto corrections = L::corrections();
    const auto pairs = L::correctionPairs();
    // Drops the tables in memory but not the store, so the reads below have to load them again.
    L::resetForTesting();
    EXPECT_EQ(L::bigrams(), bigrams);
    EXPECT_EQ(L::trigrams(), trigrams);
    EXPECT_EQ(L::corrections(), corrections);
    EXPECT_EQ(L::correctionPairs(), pairs);

    // Unreadable data must give an empty table instead of an error.
    testplatform::defaults().setValue(L::bigramsKey.toString(), QByteArray("not json"));
    L::resetForTesting();
    EXPECT_TRUE(L::bigrams().isEmpty());
}

TEST_F(DictationLearnerTest, FlushWritesPendingSavesAtOnce)
{
    L::ingest(QStringLiteral("bye now"), 1);
    L::flushPendingSaves();
    EXPECT_EQ(stored(L::bigramsKey).value(QStringLiteral("bye")).toObject().value(QStringLiteral("now")).toInt(), 1);
    // The flush also has to cancel the waiting timer, or the same save would run a second time.
    EXPECT_EQ(testplatform::clock().activeTimerCount(), 0);
}

} // namespace
