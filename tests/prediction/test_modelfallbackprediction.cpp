/*
 * Pins down which next words ModelFallback offers and how it scores them, given seed lists,
 * learned text, casing data and blocked words. The tests prepare the model's shared state through
 * seeds, stored JSON or learn(), then ask about a context whose cursor stands at the end of a
 * text. Ranked offers, the full score map and lookup by prefix all answer from that state, so some
 * tests change it between two questions to prove that kept scores are dropped in time. The prefix
 * test compares quick lookups with a plain walk over the lists.
 */
#include "modelfallbackfixture.h"

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Puts the cursor at the end of the text and keeps just the offered words, in order, so a test can
// compare them with a plain list.
QStringList predictAfter(const char* text)
{
    return ModelFallback::predict(TypingContext::atEnd(QString::fromUtf8(text))).words;
}

QStringList words(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* w : list)
        out.append(QString::fromUtf8(w));
    return out;
}

TEST_F(ModelFallbackTest, ColdStart)
{
    EXPECT_EQ(predictAfter(""), ModelFallback::coldStart());
    EXPECT_EQ(predictAfter("Done.  "), ModelFallback::coldStart()); // nothing after the full stop
    ModelFallback::addToBlocklist(QStringLiteral("you"));
    // Without a block the list has 12 words. Taking out "you" leaves 11, as no further word moves
    // up to fill the gap.
    EXPECT_EQ(predictAfter("").size(), 11);
    EXPECT_FALSE(predictAfter("").contains(QStringLiteral("you")));
}

TEST_F(ModelFallbackTest, NextWordOrderAcrossBuckets)
{
    useSeeds(R"({"unigrams": ["the", "a"],
        "bigrams": {"meet": ["the", "you", "me"], "the": ["the", "end"]},
        "trigrams": {"we\u001emeet": ["again", "today"]}})");
    ModelFallback::learn(QStringLiteral("we meet tomorrow"));
    ModelFallback::learn(QStringLiteral("they meet later"));
    ModelFallback::learn(QStringLiteral("they meet later"));
    // The accepted "you" has to land ahead of "tomorrow", learned once after the same two words.
    // Below, 2 learned trigram words, 2 seed trigrams, 1 learned bigram and 2 seed bigrams leave 5
    // of the 12 places to cold start, which skips "the" and "you" because they are already listed.
    ModelFallback::recordAcceptedNextWord(QStringLiteral("we meet"), QStringLiteral("you"));

    // Learned trigrams, seed trigrams, learned bigrams, seed bigrams, then cold start.
    EXPECT_EQ(predictAfter("So we meet"), words({"you", "tomorrow", "again", "today", "later", "the", "me", "I", "and",
                                              "to", "a", "for"}));
    // One word of context: no trigram lookup, and the context word never follows itself.
    EXPECT_EQ(predictAfter("the"), words({"end", "I", "and", "to", "you", "a", "for", "is", "of", "in", "we", "this"}));
    // The sentence before the last full stop plays no part.
    EXPECT_EQ(predictAfter("We meet. The").front(), QStringLiteral("end"));
}

TEST_F(ModelFallbackTest, BlockedWordsAreNeverOfferedAndScoresFollowAtOnce)
{
    useSeeds(R"({"unigrams": [], "bigrams": {"the": ["end", "way"]}, "trigrams": {"at\u001ethe": ["end"]}})");
    ModelFallback::learn(QStringLiteral("at the end"));
    const TypingContext context = TypingContext::atEnd(QStringLiteral("at the"));
    // Asking before the block fills the memo with "end", so the same question below would still
    // find it if the blocklist change did not clear the kept scores.
    EXPECT_TRUE(ModelFallback::contextualNextWordScores(context).contains(QStringLiteral("end")));
    ModelFallback::addToBlocklist(QStringLiteral("End"));
    EXPECT_FALSE(ModelFallback::predict(context).words.contains(QStringLiteral("end")));
    EXPECT_FALSE(ModelFallback::contextualNextWordScores(context).contains(QStringLiteral("end")));
    // "way" is second in the seed list, yet it scores 1.0 once "end" is blocked: the best word
    // still allowed sets the top of the scale.
    EXPECT_EQ(ModelFallback::contextualNextWordScores(context).value(QStringLiteral("way")), 1.0);
}

TEST_F(ModelFallbackTest, CasingOfOfferedWords)
{
    useSeeds(R"({"unigrams": [], "bigrams": {"visit": ["paris", "nasa"]}, "trigrams": {}})");
    // Two votes give "paris" a capital, and the stored spelling turns "nasa" into "NASA". The -5
    // against "i" must leave the cold-start "I" as it is.
    testplatform::defaults().setValue(ModelFallback::unigramCasingVotesKey, QByteArray(R"({"paris": 2, "i": -5})"));
    testplatform::defaults().setValue(ModelFallback::unigramCasingKey, QByteArray(R"({"nasa": "NASA"})"));
    const QStringList offered = predictAfter("visit");
    EXPECT_EQ(offered.mid(0, 3), words({"Paris", "NASA", "the"}));
    EXPECT_TRUE(offered.contains(QStringLiteral("I"))); // cold-start words keep their form
}

TEST_F(ModelFallbackTest, ContextualScores)
{
    useSeeds(R"({"unigrams": [], "bigrams": {"team": ["the"]}, "trigrams": {}})");
    testplatform::defaults().setValue(ModelFallback::trigramsKey, QByteArray(R"({"our\u001eteam": {"meeting": 3}})"));
    const TypingContext context = TypingContext::atEnd(QStringLiteral("Hi. our team "));
    const auto scores = ModelFallback::contextualNextWordScores(context);
    // Two words are known here: a learned count of 3 after "our team" gives 0.12, while the single
    // seed word after "team" gets the full 1.0.
    EXPECT_EQ(scores.size(), 2);
    EXPECT_DOUBLE_EQ(scores.value(QStringLiteral("meeting")), 0.12);
    EXPECT_DOUBLE_EQ(scores.value(QStringLiteral("the")), 1.0);

    // A kept answer and a fresh one look alike, so the count of computations has to tell them
    // apart.
    const qint64 computed = ModelFallback::contextScoreComputeCount();
    EXPECT_EQ(ModelFallback::contextualNextWordScores(context), scores);
    EXPECT_EQ(ModelFallback::contextScoreComputeCount(), computed); // served from the memo
    ModelFallback::learn(QStringLiteral("our team won"));          // any n-gram change clears it
    EXPECT_TRUE(ModelFallback::contextualNextWordScores(context).contains(QStringLiteral("won")));
    EXPECT_EQ(ModelFallback::contextScoreComputeCount(), computed + 1);

    // Two contexts asked in turn (the engine's and the dictionary ranking's) are both kept; a
    // third one pushes out the older of them. The same for the full map and the lookup.
    const std::pair<const char*, std::function<void(const TypingContext&)>> askers[] = {
        {"full map", [](const TypingContext& c) { (void)ModelFallback::contextualNextWordScores(c); }},
        {"lookup", [](const TypingContext& c) { (void)ModelFallback::contextScores(c); }},
    };
    // Each way of asking is measured from a count taken after its own first two questions, so
    // whatever earlier questions left in the memo makes no difference.
    for (const auto& [name, ask] : askers) {
        SCOPED_TRACE(name);
        const TypingContext other = TypingContext::atEnd(QStringLiteral("the team "));
        const TypingContext third = TypingContext::atEnd(QStringLiteral("a team "));
        ask(context);
        ask(other);
        const qint64 both = ModelFallback::contextScoreComputeCount();
        ask(context);
        ask(other);
        EXPECT_EQ(ModelFallback::contextScoreComputeCount(), both);
        // "third" adds one computation and takes the place of "context", asked longest ago.
        // "other" is still held, so the total is both + 1; asking "context" again computes once
        // more and gives both + 2.
        ask(third);
        ask(other);
        EXPECT_EQ(ModelFallback::contextScoreComputeCount(), both + 1);
        ask(context);
        EXPECT_EQ(ModelFallback::contextScoreComputeCount(), both + 2);
    }

    // Scores have no cold-start fallback: an empty text, for which predict() offers the cold-start
    // words, gives an empty map here.
    EXPECT_TRUE(ModelFallback::contextualNextWordScores(TypingContext::atEnd(QString())).isEmpty());
    EXPECT_TRUE(ModelFallback::contextualNextWordScores(TypingContext::atEnd(QStringLiteral("nothing known"))).isEmpty());
}

// Where the lists after the context place the words of a prefix, found by reading every list
// from end to end.
QHash<QString, ModelFallback::SeedPlaces> placesByFullWalk(const QStringList& tokens, const QString& prefix)
{
    // Slow, plain reference for seedPlaces(). It reads the seed lists alone, so learned words do
    // not appear and blocked ones do: after "we meet", the prefix "a" still finds the blocked
    // "at".
    const NgramSeeds& seeds = ModelFallback::bundleNgrams();
    QHash<QString, ModelFallback::SeedPlaces> places;
    // The member pointer picks which place a walk fills, so a word found in several lists gathers
    // its places in one entry. After "we meet", "there" gets trigram place 2 and bigram place 10.
    // Matching ignores case but the key keeps it, so "On" and "on" stay separate entries.
    const auto walk = [&](const SeedNextWords& next, qsizetype ModelFallback::SeedPlaces::*place) {
        for (qsizetype i = 0; i < next.size(); ++i)
            if (next.word(i).startsWith(prefix, Qt::CaseInsensitive))
                places[next.word(i).toString()].*place = i;
    };
    // The size checks guard the indexing: with one token, size() - 2 would be -1, and back() needs
    // a non-empty list.
    if (tokens.size() >= 2)
        walk(seeds.trigramNext(tokens[tokens.size() - 2], tokens.back()), &ModelFallback::SeedPlaces::trigram);
    if (!tokens.isEmpty())
        walk(seeds.bigramNext(tokens.back()), &ModelFallback::SeedPlaces::bigram);
    if (tokens.size() >= 2)
        walk(seeds.bigramNext(tokens[tokens.size() - 2]), &ModelFallback::SeedPlaces::beforeLast);
    return places;
}

// Plain number lists in the order trigram, bigram, before-last let EXPECT_EQ compare two results
// by value, whatever order the words were found in.
QMap<QString, QList<qsizetype>> flat(const QHash<QString, ModelFallback::SeedPlaces>& places)
{
    QMap<QString, QList<qsizetype>> out;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        out.insert(it.key(), {it->trigram, it->bigram, it->beforeLast});
    return out;
}

TEST_F(ModelFallbackTest, ScoresLookedUpByPrefixEqualTheFullMap)
{
    useSeeds(R"({"unigrams": ["the"],
        "bigrams": {"meet": ["the", "you", "me", "again", "today", "at", "in", "On", "with", "them", "there", "then",
                             "they", "don't", "o'clock", "meet", "tomorrow"],
                    "we": ["meet", "are", "were"],
                    "x": ["w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11"]},
        "trigrams": {"we\u001emeet": ["again", "today", "there", "at", "in", "on", "the", "with", "then", "soon"],
                     "say\u001ex": ["w9", "w1"]}})");
    // Learned words overlap the seeds: "tomorrow" is learned after "we meet" and also ends the
    // seed list after "meet", so a lookup has to combine sources just as the full map does.
    ModelFallback::learn(QStringLiteral("we meet tomorrow"));
    ModelFallback::learn(QStringLiteral("they meet later"));
    ModelFallback::learn(QStringLiteral("they meet later"));
    ModelFallback::recordAcceptedNextWord(QStringLiteral("we meet"), QStringLiteral("you"));
    ModelFallback::addToBlocklist(QStringLiteral("at"));
    // The first places of the list after "x" are all blocked: its best word lies further down.
    for (int i = 0; i < 8; ++i)
        ModelFallback::addToBlocklist(QStringLiteral("w%1").arg(i));

    // The tokens are written out by hand so that the reference walk does not depend on how
    // TypingContext splits a text.
    struct Row
    {
        const char* text;
        QStringList tokens; // what the lists are looked up by
    };
    const Row rows[] = {
        {"So we meet", {u"we"_s, u"meet"_s}},     // learned and seed lists after two words and after one
        {"They MEET", {u"they"_s, u"meet"_s}},    // capitals; no list after the two words
        {"meet", {u"meet"_s}},                    // one word: the context word never follows itself
        {"Hi. We", {u"we"_s}},
        {"x", {u"x"_s}},
        {"say x", {u"say"_s, u"x"_s}},
        {"nothing known", {u"nothing"_s, u"known"_s}},
        {"", {}},
    };
    // Covers the empty prefix, which matches every word, capitals, apostrophes, and prefixes such
    // as "zz" that match nothing.
    const char* typed[] = {"", "t", "Th", "the", "THEN", "to", "don'", "O'", "w", "W1", "on", "a", "zz", "\u00e9"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const TypingContext context = TypingContext::atEnd(QString::fromUtf8(row.text));
        const QHash<QString, double> full = ModelFallback::contextualNextWordScores(context);
        const ContextScores scores = ModelFallback::contextScores(context);
        EXPECT_EQ(scores.isEmpty(), full.isEmpty());
        // A fallback of -1 exposes a missing word, which a fallback of 0 could pass off as a low
        // score.
        for (auto it = full.cbegin(); it != full.cend(); ++it)
            EXPECT_EQ(scores.value(it.key(), -1), it.value()) << it.key().toStdString();
        EXPECT_EQ(scores.value(u"unheard"_s, -1), -1);
        EXPECT_EQ(scores.value(u"at"_s, -1), -1); // blocked

        QStringList visited;
        // The visiting order is left open, hence the sorting. Comparing lists rather than sets
        // also catches a word visited twice.
        scores.forEachWord([&](QStringView word) { visited.append(word.toString()); });
        QStringList listed = full.keys();
        visited.sort();
        listed.sort();
        EXPECT_EQ(visited, listed);

        // One scores object answers all the prefixes in turn, so what it keeps from "t" must not
        // spoil the answers for "Th" or "w".
        for (const char* raw : typed) {
            SCOPED_TRACE(raw);
            const QString prefix = QString::fromUtf8(raw);
            QHash<QString, double> expected;
            for (auto it = full.cbegin(); it != full.cend(); ++it)
                if (it.key().startsWith(prefix.toLower()))
                    expected.insert(it.key(), it.value());
            EXPECT_EQ(scores.withPrefix(prefix.toLower()), expected);
            // Asked again, and word by word after it (answered from what the prefix found).
            EXPECT_EQ(scores.withPrefix(prefix.toLower()), expected);
            // Runs over all the words, not just those under the prefix, since a kept prefix answer
            // must not hide words outside it.
            for (auto it = full.cbegin(); it != full.cend(); ++it)
                EXPECT_EQ(scores.value(it.key(), -1), it.value()) << it.key().toStdString();
            EXPECT_EQ(scores.value(prefix.toLower() + u"unheard"_s, -1), -1);
            // The prefix goes in as typed here, while withPrefix() gets it in lower case:
            // seedPlaces() has to ignore case by itself.
            EXPECT_EQ(flat(ModelFallback::seedPlaces(context, prefix)), flat(placesByFullWalk(row.tokens, prefix)));
        }
    }
}

TEST_F(ModelFallbackTest, PersonalPrefixCompletions)
{
    auto& d = testplatform::defaults();
    d.setValue(ModelFallback::unigramsKey,
        QByteArray(R"({"th": 9, "the": 10, "them": 4, "thx": 4, "they": 1, "other": 7, "thorough": 4})"));
    d.setValue(ModelFallback::unigramCasingKey, QByteArray(R"({"thx": "THX"})"));
    // The limit is 8 and the minimum count 2. "th" is left out despite its 9 because it is the
    // prefix itself, "they" falls short with 1, and "other" merely contains the letters.
    const QStringList all = ModelFallback::personalPrefixCompletions(QStringLiteral("Th"), 8, 2);
    EXPECT_EQ(all.size(), 4);
    EXPECT_EQ(all.front(), QStringLiteral("the"));
    // "THX" and "them" tie in both count and length, so their order is left open and a set is
    // compared.
    EXPECT_EQ(QSet<QString>(all.begin() + 1, all.begin() + 3), (QSet<QString>{QStringLiteral("THX"), QStringLiteral("them")}));
    EXPECT_EQ(all.back(), QStringLiteral("thorough")); // equal counts: shorter first
    EXPECT_EQ(ModelFallback::personalPrefixCompletions(QStringLiteral("th"), 1, 2), words({"the"}));
    EXPECT_TRUE(ModelFallback::personalPrefixCompletions(QString(), 8, 2).isEmpty());
    EXPECT_EQ(ModelFallback::personalUnigramFrequency(QStringLiteral("THE")), 10);
    EXPECT_EQ(ModelFallback::personalUnigramFrequency(QStringLiteral("nope")), 0);
}

TEST_F(ModelFallbackTest, EnglishFrequencyScore)
{
    useSeeds(R"({"unigrams": ["the", "of", "and", "to"], "bigrams": {}, "trigrams": {}})");
    // The score falls with the logarithm of the place, 1 - ln(place + 1) / ln(size), counted from
    // 0. With four words, "the" gives 1, "of" gives 1 - ln 2 / ln 4 = 0.5 and "to" gives 1 - ln 4
    // / ln 4 = 0.
    EXPECT_DOUBLE_EQ(ModelFallback::englishFrequencyScore(QStringLiteral("The")), 1.0);
    EXPECT_DOUBLE_EQ(ModelFallback::englishFrequencyScore(QStringLiteral("to")), 0.0);
    EXPECT_NEAR(ModelFallback::englishFrequencyScore(QStringLiteral("of")), 1.0 - std::log(2.0) / std::log(4.0), 1e-12);
    EXPECT_EQ(ModelFallback::englishFrequencyScore(QStringLiteral("zebra")), 0.0);

    ModelFallback::resetForTesting();
    useSeeds(R"({"unigrams": ["the"], "bigrams": {}, "trigrams": {}})");
    // With a single word the formula would divide ln 1 by ln 1, that is 0 by 0, so this size needs
    // its own answer of 0.
    EXPECT_EQ(ModelFallback::englishFrequencyScore(QStringLiteral("the")), 0.0);
}

} // namespace
