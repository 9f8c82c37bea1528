/*
 * Checks how ModelFallback keeps what it has learned: loading from the defaults, saving, trimming,
 * decay, casing, the blocklist and clearing. Learned changes live in memory until a timed save or
 * an explicit flush writes them, whereas blocklist changes reach the defaults at once. Tests of
 * loading put JSON into the defaults before the first read, and resetForTesting() drops the memory
 * so that the next read loads again. Time comes from a test clock moved by hand, which makes save
 * delays and weekly decay exact without waiting.
 */
#include "modelfallbackfixture.h"

#include <QJsonArray>

using namespace std::chrono_literals;

namespace {

QByteArray json(const char* text) { return QByteArray(text); }

TEST_F(ModelFallbackTest, EmptyModel)
{
    EXPECT_TRUE(ModelFallback::personal().isEmpty());
    EXPECT_TRUE(ModelFallback::personalUnigrams().isEmpty());
    EXPECT_TRUE(ModelFallback::learnedWordSummaries(100, 0).isEmpty());
    // With no spelling and no votes on record, a word is shown as it was given.
    EXPECT_EQ(ModelFallback::displayForm(QStringLiteral("word")), QStringLiteral("word"));
}

TEST_F(ModelFallbackTest, ChangesRideOnOneSaveOneSecondAfterTheFirst)
{
    auto& defaults = testplatform::defaults();
    ModelFallback::learn(QStringLiteral("good morning"));
    testplatform::clock().advance(300ms);
    ModelFallback::learn(QStringLiteral("good night"));
    // The first change at 0 ms sets the deadline and the second at 300 ms does not move it. At 999
    // ms nothing is stored yet; at 1000 ms both changes go out together. Restarting the delay on
    // each change would hold back saving for as long as someone keeps typing.
    testplatform::clock().advance(699ms);
    EXPECT_FALSE(defaults.contains(ModelFallback::bigramsKey));
    testplatform::clock().advance(1ms);
    const QJsonObject good = storedJson(ModelFallback::bigramsKey).value(QStringLiteral("good")).toObject();
    EXPECT_EQ(good.value(QStringLiteral("morning")).toInt(), 1);
    EXPECT_EQ(good.value(QStringLiteral("night")).toInt(), 1);
    EXPECT_FALSE(ModelFallback::isSaveArmed());

    // A change after the flush arms a new save.
    const int writes = defaults.writeCount();
    ModelFallback::learn(QStringLiteral("good evening"));
    EXPECT_TRUE(ModelFallback::isSaveArmed());
    testplatform::clock().advance(1000ms);
    EXPECT_GT(defaults.writeCount(), writes);
    EXPECT_TRUE(storedJson(ModelFallback::bigramsKey).value(QStringLiteral("good")).toObject().contains(QStringLiteral("evening")));
}

TEST_F(ModelFallbackTest, TerminationWritesAtOnceAndEverythingRoundTrips)
{
    ModelFallback::learn(QStringLiteral("see you soon"));
    ModelFallback::learnWord(QStringLiteral("NASA"), false);
    ModelFallback::learnWord(QStringLiteral("Paris"), false);
    // Stands in for the one-second wait: it writes at once and also disarms the timer. The copies
    // taken next are what the reload has to reproduce.
    ModelFallback::flushPendingSaves();
    EXPECT_FALSE(ModelFallback::isSaveArmed());
    const NgramStore bigrams = ModelFallback::personal();
    const NgramStore trigrams = ModelFallback::personalTrigrams();
    const auto unigrams = ModelFallback::personalUnigrams();
    const auto casing = ModelFallback::unigramCasing();
    const auto votes = ModelFallback::unigramCasingVotes();
    const QStringList recent = ModelFallback::recentWords();

    ModelFallback::resetForTesting(); // a new process over the same defaults
    EXPECT_EQ(ModelFallback::personal(), bigrams);
    EXPECT_EQ(ModelFallback::personalTrigrams(), trigrams);
    EXPECT_EQ(ModelFallback::personalUnigrams(), unigrams);
    EXPECT_EQ(ModelFallback::unigramCasing(), casing);
    EXPECT_EQ(ModelFallback::unigramCasingVotes(), votes);
    EXPECT_EQ(ModelFallback::recentWords(), recent);
    // Equality alone would also hold between two empty stores, so real content is checked as well.
    EXPECT_EQ(count(trigrams, key("see", "you"), QStringLiteral("soon")), 1);
    EXPECT_EQ(casing.value(QStringLiteral("nasa")), QStringLiteral("NASA"));
    // The latest word comes first. The words of "see you soon" are absent, because learnWord()
    // feeds this list and learn() does not.
    EXPECT_EQ(recent, (QStringList{QStringLiteral("paris"), QStringLiteral("nasa")}));
    // The trigram separator is written as a JSON escape.
    EXPECT_TRUE(testplatform::defaults().dataReading(ModelFallback::trigramsKey)->contains("see\\u001eyou"));
}

TEST_F(ModelFallbackTest, MalformedEntriesAreDroppedOneByOne)
{
    auto& d = testplatform::defaults();
    // Under "a" just "b" survives: a string, a fraction and a negative number are no counts. "f"
    // goes because it is not an object, and "g" because a context without next words is not kept.
    d.setValue(ModelFallback::bigramsKey, json(R"({"a": {"b": 2, "c": "x", "d": 1.5, "e": -1}, "f": 5, "g": {}, "h": {"i": 3}})"));
    d.setValue(ModelFallback::unigramsKey, json(R"({"good": 4, "bad": "4", "worse": null})"));
    d.setValue(ModelFallback::unigramCasingKey, json(R"({"nasa": "NASA", "x": 1})"));
    // Text that cannot be parsed empties this store alone; the others still load.
    d.setValue(ModelFallback::trigramsKey, json("not json"));
    d.setValue(ModelFallback::recentWordsKey, QStringList{QStringLiteral("One"), QString(), QStringLiteral("two")});
    d.setValue(ModelFallback::blocklistKey, QStringList{QStringLiteral("Bad"), QString()});

    EXPECT_EQ(ModelFallback::personal(),
        (NgramStore{{QStringLiteral("a"), {{QStringLiteral("b"), 2}}}, {QStringLiteral("h"), {{QStringLiteral("i"), 3}}}}));
    EXPECT_EQ(ModelFallback::personalUnigrams(), (QHash<QString, qint64>{{QStringLiteral("good"), 4}}));
    EXPECT_EQ(ModelFallback::unigramCasing(), (QHash<QString, QString>{{QStringLiteral("nasa"), QStringLiteral("NASA")}}));
    EXPECT_TRUE(ModelFallback::personalTrigrams().isEmpty());
    // Loading lowercases the entries and drops empty ones, keeping the order of the rest.
    EXPECT_EQ(ModelFallback::recentWords(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(ModelFallback::blocklist(), (QSet<QString>{QStringLiteral("bad")}));
    // Loading rewrites nothing.
    EXPECT_EQ(storedJson(ModelFallback::bigramsKey).value(QStringLiteral("f")).toInt(), 5);
}

TEST_F(ModelFallbackTest, RetainedKeys)
{
    using Entries = QList<QPair<QString, qint64>>;
    // An empty predicate means that no word counts as common, which leaves just the junk test to
    // separate equal totals.
    const auto keep = [](const Entries& e, qsizetype cap, ModelFallback::CommonWordPredicate common = {}) {
        return ModelFallback::retainedKeys(e, cap, common);
    };
    const QString x = QStringLiteral("x"), y = QStringLiteral("y"), z = QStringLiteral("z");
    // "z" stays for its higher total. "x" and "y" tie in total and tier, so the key that sorts
    // first, "x", takes the second place.
    EXPECT_EQ(keep({{x, 5}, {y, 5}, {z, 9}}, 2), (QSet<QString>{z, x}));
    EXPECT_TRUE(keep({{x, 5}}, 0).isEmpty());
    EXPECT_EQ(keep({{x, 5}}, 10), QSet<QString>{x});

    struct Case
    {
        const char* loser;
        const char* winner;
        const char* why;
    };
    // Equal totals: the tier decides before the key does.
    const Case cases[] = {
        {"ab1", "zz", "a digit is junk"},
        {"aaab", "zz", "three identical letters are junk"},
        {"abcdefghijklmno", "zz", "15 characters are junk"},
        {"fine\x1e" "b2b", "zz", "one junk part makes a trigram key junk"},
        {"zz", "x...", "three full stops are no junk"},
    };
    // With room for one key, the pair shows which rule decides. In the first four rows the loser
    // sorts first, so key order alone would have kept it. In the last row neither key is junk, and
    // "x..." wins by key order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(keep({{QString::fromUtf8(c.loser), 5}, {QString::fromUtf8(c.winner), 5}}, 1),
            QSet<QString>{QString::fromUtf8(c.winner)});
    }
    // Every part common: tier 2 even when it looks like junk.
    const auto common = [](const QString& w) { return w == u"aaab"; };
    // The same pair as in the table above, now won by "aaab" because the predicate names it
    // common.
    EXPECT_EQ(keep({{QStringLiteral("aaab"), 5}, {QStringLiteral("zz"), 5}}, 1, common), QSet<QString>{QStringLiteral("aaab")});
    // The tier never beats a higher total; a single count ranks below two.
    EXPECT_EQ(keep({{QStringLiteral("ab1"), 6}, {QStringLiteral("zz"), 5}}, 1), QSet<QString>{QStringLiteral("ab1")});
    // "b" sorts first but has the lower total, so key order does not come into play.
    EXPECT_EQ(keep({{QStringLiteral("b"), 1}, {QStringLiteral("c"), 2}}, 1), QSet<QString>{QStringLiteral("c")});
}

TEST_F(ModelFallbackTest, ContextStoreTrimsWithHysteresis)
{
    NgramStore store;
    for (int i = 0; i < 4400; ++i)
        store.insert(QStringLiteral("w%1").arg(i), {{QStringLiteral("n"), 1 + i % 7}});
    // The cap is 4000, yet 4400 contexts, a tenth more, are left alone. The 4401st triggers the
    // trim, which goes down to 4000 and not merely to 4400, so the ranking does not have to run
    // again at the very next insertion.
    ModelFallback::trimPriorsWithHysteresis(store, 4000);
    EXPECT_EQ(store.size(), 4400);
    store.insert(QStringLiteral("extra"), {{QStringLiteral("n"), 100}});
    ModelFallback::trimPriorsWithHysteresis(store, 4000);
    EXPECT_EQ(store.size(), 4000);
    // The newest context survives on its total of 100, against at most 7 for the others, not for
    // being new.
    EXPECT_TRUE(store.contains(QStringLiteral("extra")));
}

TEST_F(ModelFallbackTest, UnigramCapDropsTheWeakestWordAndItsCasing)
{
    auto& d = testplatform::defaults();
    QJsonObject words;
    for (int i = 0; i < 6000; ++i)
        words.insert(QStringLiteral("word%1").arg(i), 5);
    words.insert(QStringLiteral("rare"), 1);
    // Brings the store to exactly 6000 words: 5999 with a count of 5, plus "rare" with 1.
    words.remove(QStringLiteral("word0"));
    d.setValue(ModelFallback::unigramsKey, QJsonDocument(words).toJson());
    d.setValue(ModelFallback::unigramCasingKey, json(R"({"rare": "RARE"})"));
    d.setValue(ModelFallback::unigramCasingVotesKey, json(R"({"rare": 3})"));
    // An assertion that stops the test, since the checks below mean nothing unless the store
    // starts out full.
    ASSERT_EQ(ModelFallback::personalUnigrams().size(), 6000);
    // Makes 6001 words, and there is no slack here as there is for contexts: one word goes at
    // once. "fresh" with 3 stays ahead of "rare" with 1, whose spelling and votes must go too or
    // they would outlive the word.
    ModelFallback::bumpUnigram(QStringLiteral("fresh"), 3);
    EXPECT_EQ(ModelFallback::personalUnigrams().size(), 6000);
    EXPECT_FALSE(ModelFallback::personalUnigrams().contains(QStringLiteral("rare")));
    EXPECT_TRUE(ModelFallback::personalUnigrams().contains(QStringLiteral("fresh")));
    EXPECT_TRUE(ModelFallback::unigramCasing().isEmpty());
    EXPECT_TRUE(ModelFallback::unigramCasingVotes().isEmpty());
}

TEST_F(ModelFallbackTest, WeeklyDecay)
{
    auto& d = testplatform::defaults();
    auto& clock = testplatform::clock();
    d.setValue(ModelFallback::bigramsKey, json(R"({"a": {"big": 100, "eleven": 11, "ten": 10, "one": 1}})"));
    d.setValue(ModelFallback::unigramsKey, json(R"({"word": 21})"));

    // Without a stamp there is no telling how old the counts are, so the first call records the
    // time and changes no count.
    ModelFallback::applyTimeDecayIfDue(); // first launch: stamp only
    const QDateTime first = clock.now();
    EXPECT_EQ(d.dateReading(ModelFallback::lastDecayKey), first);
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("a"), QStringLiteral("big")), 100);

    // Too early a call must leave the stamp alone as well. Moving it would start the week afresh
    // at each launch, and the counts of a daily user would not decay.
    clock.setNow(first.addDays(6));
    ModelFallback::applyTimeDecayIfDue();
    EXPECT_EQ(d.dateReading(ModelFallback::lastDecayKey), first);
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("a"), QStringLiteral("big")), 100);

    clock.setNow(first.addDays(7));
    ModelFallback::applyTimeDecayIfDue();
    EXPECT_EQ(d.dateReading(ModelFallback::lastDecayKey), first.addDays(7));
    const NextWordCounts a = ModelFallback::personal().value(QStringLiteral("a"));
    // The figures fit a factor of 0.95 rounded to the nearest whole: 100 gives 95, 11 gives 10.45
    // and so 10, 10 gives 9.5 and stays 10. A count of 1 gives 0.95 and stays 1, so decay does not
    // erase a word.
    EXPECT_EQ(a, (NextWordCounts{{QStringLiteral("big"), 95}, {QStringLiteral("eleven"), 10},
                     {QStringLiteral("ten"), 10}, {QStringLiteral("one"), 1}}));
    // 21 gives 19.95, which becomes 20; cutting off the fraction would give 19.
    EXPECT_EQ(ModelFallback::personalUnigrams().value(QStringLiteral("word")), 20);
    ModelFallback::flushPendingSaves();
    EXPECT_EQ(storedJson(ModelFallback::bigramsKey).value(QStringLiteral("a")).toObject().value(QStringLiteral("big")).toInt(), 95);

    // A stamp in the future never decays.
    clock.setNow(first.addDays(1));
    // The stamp stands at day 7 and the clock is back at day 1, so the elapsed time is negative.
    ModelFallback::applyTimeDecayIfDue();
    EXPECT_EQ(count(ModelFallback::personal(), QStringLiteral("a"), QStringLiteral("big")), 95);
}

TEST_F(ModelFallbackTest, DisplayFormAndCasingConflicts)
{
    auto& d = testplatform::defaults();
    d.setValue(ModelFallback::unigramCasingKey, json(R"({"nasa": "NASA", "html": "HTML"})"));
    d.setValue(ModelFallback::unigramCasingVotesKey, json(R"({"html": -1, "paris": 2, "rome": 1})"));
    const std::pair<const char*, const char*> cases[] = {
        {"nasa", "NASA"}, {"html", "html"}, {"paris", "Paris"}, {"rome", "rome"}, {"other", "other"},
    };
    // "nasa" has a stored spelling and no votes against it, while one negative vote is enough to
    // overrule the spelling of "html". "paris" earns its capital with 2 votes; "rome" with 1 does
    // not.
    for (const auto& [word, shown] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ModelFallback::displayForm(QString::fromUtf8(word)), QString::fromUtf8(shown));
    }
    // Removes the spellings that the votes contradict and returns their words. The second call
    // below finds nothing, which shows that the conflict is settled and not just reported.
    EXPECT_EQ(ModelFallback::reconcileCasingConflicts(), QStringList{QStringLiteral("html")});
    EXPECT_FALSE(ModelFallback::unigramCasing().contains(QStringLiteral("html")));
    EXPECT_TRUE(ModelFallback::isSaveArmed());
    EXPECT_TRUE(ModelFallback::reconcileCasingConflicts().isEmpty());
}

TEST_F(ModelFallbackTest, Blocklist)
{
    auto& d = testplatform::defaults();
    // Puts "hello" in each role it can have: next word, context, second half of a trigram key,
    // counted word and recent word. Blocking has to clear them all.
    ModelFallback::learn(QStringLiteral("say hello there"));
    ModelFallback::learn(QStringLiteral("hello world"));
    ModelFallback::learnWord(QStringLiteral("hello"), false);

    // Surrounding white space is trimmed and the case lowered before the word is stored. No clock
    // step or flush comes before the check of the defaults, so the write has to be immediate.
    ModelFallback::addToBlocklist(QStringLiteral("  Hello \n"));
    EXPECT_EQ(ModelFallback::blocklist(), QSet<QString>{QStringLiteral("hello")});
    EXPECT_EQ(d.stringArrayReading(ModelFallback::blocklistKey), QStringList{QStringLiteral("hello")});
    EXPECT_FALSE(ModelFallback::personal().value(QStringLiteral("say")).contains(QStringLiteral("hello")));
    // Gone as a context word too, bigram and trigram.
    EXPECT_FALSE(ModelFallback::personal().contains(QStringLiteral("hello")));
    EXPECT_FALSE(ModelFallback::personalTrigrams().contains(key("say", "hello")));
    EXPECT_FALSE(ModelFallback::personalUnigrams().contains(QStringLiteral("hello")));
    EXPECT_FALSE(ModelFallback::recentWords().contains(QStringLiteral("hello")));

    // A word already blocked, one of 65 characters and a blank one are all turned away without a
    // write.
    const int writes = d.writeCount();
    ModelFallback::addToBlocklist(QStringLiteral("hello"));
    ModelFallback::addToBlocklist(QString(65, u'a'));
    ModelFallback::addToBlocklist(QStringLiteral("   "));
    EXPECT_EQ(d.writeCount(), writes);

    // Removal ignores case but does not trim, so " hello" matches nothing and the word stays
    // blocked.
    ModelFallback::removeFromBlocklist(QStringLiteral(" hello"));
    EXPECT_TRUE(ModelFallback::blocklist().contains(QStringLiteral("hello")));
    ModelFallback::removeFromBlocklist(QStringLiteral("HELLO"));
    EXPECT_TRUE(ModelFallback::blocklist().isEmpty());

    ModelFallback::addToBlocklist(QStringLiteral("x y"));
    ModelFallback::clearBlocklist();
    // Clearing takes the key away altogether and does not leave an empty list behind.
    EXPECT_FALSE(d.contains(ModelFallback::blocklistKey));
}

TEST_F(ModelFallbackTest, ClearPersonalVocabularyKeepsTheBlocklist)
{
    auto& d = testplatform::defaults();
    ModelFallback::addToBlocklist(QStringLiteral("never"));
    ModelFallback::learn(QStringLiteral("good morning"));
    ModelFallback::learnWord(QStringLiteral("morning"), false);
    // Sets the decay stamp, and the flush writes the learned stores, so that the keys checked
    // below exist before they are cleared.
    ModelFallback::applyTimeDecayIfDue();
    ModelFallback::flushPendingSaves();

    ModelFallback::clearPersonalVocabulary();
    EXPECT_TRUE(ModelFallback::personal().isEmpty());
    EXPECT_TRUE(ModelFallback::recentWords().isEmpty());
    for (const QString& k : {ModelFallback::bigramsKey, ModelFallback::unigramsKey, ModelFallback::recentWordsKey,
             ModelFallback::lastDecayKey}) {
        SCOPED_TRACE(k.toStdString());
        EXPECT_FALSE(d.contains(k));
    }
    // Blocked words are the user's own choice and not learned vocabulary, so they outlive the
    // clearing.
    EXPECT_EQ(ModelFallback::blocklist(), QSet<QString>{QStringLiteral("never")});
    // With its stamp gone, decay starts over as on a first launch and sets a new one.
    ModelFallback::applyTimeDecayIfDue();
    EXPECT_TRUE(d.contains(ModelFallback::lastDecayKey));
}

TEST_F(ModelFallbackTest, LearnedWordSummaries)
{
    testplatform::defaults().setValue(ModelFallback::bigramsKey,
        json(R"({"a": {"cherry": 2, "Banana": 1, "apple": 2, "top": 5}, "b": {"Banana": 1}})"));
    testplatform::defaults().setValue(ModelFallback::trigramsKey, json(R"({"x\u001ey": {"top": 1, "rare": 1}})"));
    // A limit of 0 gives an empty list, not an unlimited one.
    EXPECT_TRUE(ModelFallback::learnedWordSummaries(0, 0).isEmpty());
    // Counts add up over all contexts and both stores: "top" has 5 + 1 = 6, "Banana" 1 + 1 = 2,
    // and "rare" with 1 is left out. Equal totals sort by name regardless of case; otherwise
    // "Banana" would come before "apple".
    const auto rows = ModelFallback::learnedWordSummaries(4, 2);
    const QList<LearnedWordSummary> expected{{QStringLiteral("top"), 6}, {QStringLiteral("apple"), 2},
        {QStringLiteral("Banana"), 2}, {QStringLiteral("cherry"), 2}};
    EXPECT_EQ(rows, expected);
}

} // namespace
