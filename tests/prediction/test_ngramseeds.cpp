/*
 * Checks how a JSON document of unigram, bigram and trigram lists becomes an NgramSeeds, and how
 * ModelFallback loads, caches and shares one for the process. The plain tests parse inline
 * documents and look words up by context, prefix, text and rank. The fixture tests name a seed
 * resource first and then read it, either directly through bundleNgrams or after a warm-up that
 * parses on a pool thread. A warm-up's result is adopted on the main thread through its event
 * loop, so those tests must process events before they can see it.
 */
#include "modelfallbackfixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

TEST(NgramSeeds, ConversionScoresAndRanks)
{
    // The unknown key "extra" is ignored, while repeated and empty words are there to show that
    // they are skipped without refusing the document.
    const auto seeds = NgramSeeds::fromJson(R"({"unigrams": ["the", "of", "the", "and"],
        "bigrams": {"x": ["a", "", "a", "b"], "long": ["a","b","c","d","e","f","g","h","i","j"],
                    "empty": [], "blank": ["", ""]},
        "trigrams": {"a\u001eb": ["c"]}, "extra": 1})");
    ASSERT_TRUE(seeds);
    // A score follows the place in the written list: 100 less 10 for each place. "b" stands at
    // place 3, after the empty string and the repeated "a", so it gets 100 - 30 = 70; the skipped
    // entries still use up their places, and "a" keeps its first, better score.
    EXPECT_EQ(seeds->bigramNext(u"x").toCounts(), (NextWordCounts{{QStringLiteral("a"), 100}, {QStringLiteral("b"), 70}}));
    const NextWordCounts longList = seeds->bigramNext(u"long").toCounts();
    // The score falls by 10 a place until it reaches 30 at place 7, and stays there, so late words
    // in a long list do not sink to zero.
    const QList<qint64> expected{100, 90, 80, 70, 60, 50, 40, 30, 30, 30};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(longList.value(QString(QChar(u'a' + i))), expected[i]) << i;
    EXPECT_TRUE(seeds->bigramNext(u"empty").isEmpty());
    EXPECT_TRUE(seeds->bigramNext(u"blank").isEmpty());
    // "x" and "long" count; a context left without a usable word is not kept as a context.
    EXPECT_EQ(seeds->bigramContextCount(), 2);
    // U+001E parts the two context words in a trigram key, and their order matters: the same pair
    // reversed finds nothing.
    EXPECT_EQ(seeds->trigramNext(u"a", u"b").toCounts(), (NextWordCounts{{QStringLiteral("c"), 100}}));
    EXPECT_TRUE(seeds->trigramNext(u"b", u"a").isEmpty());
    EXPECT_EQ(seeds->unigramRank(u"the"), 0);
    // The rank is the place in the written array, so the repeated "the" leaves a gap: "and" has
    // rank 3 although three distinct words are counted. A rank can therefore reach the count, and
    // must not be used as an index below it.
    EXPECT_EQ(seeds->unigramRank(u"and"), 3);
    EXPECT_EQ(seeds->unigramCount(), 3);
    // Words met only in the n-gram lists are known to the lists, not ranked.
    EXPECT_FALSE(seeds->unigramRank(u"long"));
    EXPECT_FALSE(seeds->unigramRank(u"c"));
}

TEST(NgramSeeds, ListsAnswerByPrefixAndByWord)
{
    // Words are held in lower case; the list keeps its best-first order for reading.
    const auto seeds = NgramSeeds::fromJson(R"({"unigrams": ["The"],
        "bigrams": {"Said": ["then", "the", "don't", "Done", "they", "do", "zebra", "don", "a"]},
        "trigrams": {"He\u001eSaid": ["that", "the"]}})");
    ASSERT_TRUE(seeds);
    EXPECT_EQ(seeds->unigramRank(u"the"), 0);
    const SeedNextWords said = seeds->bigramNext(u"said");
    ASSERT_EQ(said.size(), 9);
    // "Done" was written fourth and comes back lower-cased at place 3, so places follow the
    // document and not the alphabet.
    EXPECT_EQ(said.word(3), u"done");
    EXPECT_EQ(seeds->trigramNext(u"he", u"said").size(), 2);

    struct Row
    {
        const char* prefix;
        QStringList words; // in text order
    };
    // Text order is by code unit: the apostrophe sorts before the letters, which puts "don't"
    // between "don" and "done". "thes" would fall between "then" and "they", and "zebras" after
    // the last word, so a search that stops at the nearest neighbour without comparing the prefix
    // would fail here.
    const Row rows[] = {
        {"", {u"a"_s, u"do"_s, u"don"_s, u"don't"_s, u"done"_s, u"the"_s, u"then"_s, u"they"_s, u"zebra"_s}},
        {"d", {u"do"_s, u"don"_s, u"don't"_s, u"done"_s}},
        {"don", {u"don"_s, u"don't"_s, u"done"_s}},
        {"don'", {u"don't"_s}},
        {"the", {u"the"_s, u"then"_s, u"they"_s}},
        {"thes", {}},
        {"zebras", {}},
        {"b", {}},
        {"\u00e9", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix);
        QStringList found;
        // The places come in text order but index the best-first list, so word() can turn each one
        // back into its text.
        for (const quint16 place : said.placesWithPrefix(QString::fromUtf8(row.prefix)))
            found.append(said.word(place).toString());
        EXPECT_EQ(found, row.words);
        for (const QString& word : row.words)
            EXPECT_EQ(said.word(said.placeOf(word).value()), word);
    }
    EXPECT_EQ(said.placeOf(u"then"), 0);
    EXPECT_EQ(said.placeOf(u"a"), 8);
    // Being the start of a stored word is not enough for placeOf; the whole word must match.
    EXPECT_FALSE(said.placeOf(u"th"));
    EXPECT_FALSE(said.placeOf(u"Then")); // callers ask in lower case
    // A default-constructed list has no seeds behind it and must still answer as an empty one.
    EXPECT_TRUE(SeedNextWords().placesWithPrefix(u"a").empty());

    // Lookups by text across one-letter words, shared starts and letters beyond ASCII.
    const QStringList words{u"b"_s, u"a\u00e9"_s, u"a"_s, u"\u00e9t\u00e9"_s, u"ab"_s, u"\u00e9"_s, u"az"_s, u"a'"_s,
                            u"zz"_s, u"Z"_s};
    QByteArray document = R"({"unigrams": [)";
    for (const QString& word : words)
        document += '"' + word.toUtf8() + (word == words.back() ? "\"" : "\", ");
    const auto ranked = NgramSeeds::fromJson(document + R"(], "bigrams": {}, "trigrams": {}})");
    ASSERT_TRUE(ranked);
    // The words are all distinct, so each rank equals the loop index. "Z" is looked up as "z", the
    // form it is stored in.
    for (qsizetype i = 0; i < words.size(); ++i)
        EXPECT_EQ(ranked->unigramRank(words[i].toLower()), i) << words[i].toStdString();
    // Each unknown lies close to a stored word: "aa" sorts between "a'" and "ab", U+00E8 is one
    // below U+00E9, "zzz" extends "zz", and the last is the start of a longer word.
    for (const char16_t* unknown : {u"", u"c", u"\u00e8", u"a\u00e8", u"aa", u"zzz", u"\u00e9t"})
        EXPECT_FALSE(ranked->unigramRank(unknown)) << QString::fromUtf16(unknown).toStdString();
    EXPECT_FALSE(SeedNextWords().placeOf(u"a"));
}

TEST(NgramSeeds, ManyWordsAnswerAsFewDo)
{
    // Up to 65,536 words the seeds keep their ids in 16 bits, past that in 32: both must answer
    // alike, for words on either side of the 16-bit boundary too.
    const QByteArray lists = R"("bigrams": {"said": ["then", "the", "don't", "done", "w65540", "w00007", "a"]},
        "trigrams": {"he\u001esaid": ["that", "w65535"], "w65536\u001ew00001": ["the"]}})";
    struct Row
    {
        const char* name;
        // With 65,525 fillers, "the" and "a" there are 65,527 ranked words, and nine more occur in
        // the lists alone: said, then, don't, done, he, that, w65540, w65535 and w65536. With
        // 65,541 fillers the last three are ranked already, so six are added to 65,543.
        int fillers; // words w00000, w00001, ... ranked after "the" and "a"
    };
    // With the list words, 65,536 words in all, then 65,549.
    const Row rows[] = {{"few words", 65'525}, {"many words", 65'541}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray document = R"({"unigrams": ["the", "a")";
        for (int i = 0; i < row.fillers; ++i)
            document += ", \"w" + QByteArray::number(i).rightJustified(5, '0') + '"';
        const auto seeds = NgramSeeds::fromJson(document + "], " + lists);
        ASSERT_TRUE(seeds);
        EXPECT_EQ(seeds->unigramRank(u"a"), 1);
        // "the" and "a" take ranks 0 and 1, so filler n has rank n + 2, and the last one, fillers
        // - 1, has rank fillers + 1.
        EXPECT_EQ(seeds->unigramRank(u"w00007"), 9);
        EXPECT_EQ(seeds->unigramRank(QString(u"w%1"_s).arg(row.fillers - 1, 5, 10, QLatin1Char('0'))), row.fillers + 1);
        EXPECT_FALSE(seeds->unigramRank(u"w99999"));

        const SeedNextWords said = seeds->bigramNext(u"said");
        QStringList inOrder;
        for (qsizetype i = 0; i < said.size(); ++i)
            inOrder.append(said.word(i).toString());
        EXPECT_EQ(inOrder, (QStringList{u"then"_s, u"the"_s, u"don't"_s, u"done"_s, u"w65540"_s, u"w00007"_s, u"a"_s}));
        QStringList withW;
        for (const quint16 place : said.placesWithPrefix(u"w"))
            withW.append(said.word(place).toString());
        // Text order again: "w00007" comes first although its place, 5, is behind place 4 of
        // "w65540".
        EXPECT_EQ(withW, (QStringList{u"w00007"_s, u"w65540"_s}));
        EXPECT_EQ(said.placeOf(u"w65540"), 4);
        EXPECT_EQ(said.placeOf(u"a"), 6);
        EXPECT_EQ(said.score(4), 60);

        const SeedNextWords after = seeds->trigramNext(u"he", u"said");
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after.word(1), u"w65535");
        EXPECT_EQ(seeds->trigramNext(u"w65536", u"w00001").toCounts(), (NextWordCounts{{u"the"_s, 100}}));
    }
}

TEST(NgramSeeds, MalformedDocumentsGiveNothing)
{
    // One wrong part refuses the whole document: a missing section, a section or list of the wrong
    // type, a word that is a number, a top level that is no object, or text that is no JSON.
    const char* documents[] = {
        R"({"unigrams": [], "bigrams": {}})",
        R"({"unigrams": [], "trigrams": {}, "bigrams": []})",
        R"({"unigrams": [1], "bigrams": {}, "trigrams": {}})",
        R"({"unigrams": [], "bigrams": {"a": "b"}, "trigrams": {}})",
        R"([1, 2])",
        "not json",
    };
    for (const char* doc : documents) {
        SCOPED_TRACE(doc);
        EXPECT_FALSE(NgramSeeds::fromJson(doc));
    }
}

TEST(NgramSeeds, RawDeflateRoundTripAndBadStreams)
{
    const QByteArray json = R"({"unigrams": ["a"], "bigrams": {}, "trigrams": {}})";
    const QByteArray deflated = NgramSeeds::deflateRaw(json);
    EXPECT_EQ(NgramSeeds::inflateRaw(deflated), json);
    // A stream cut short must be refused, not answered with the part that could be unpacked.
    EXPECT_FALSE(NgramSeeds::inflateRaw(deflated.left(deflated.size() / 2)));
    // In deflate the low three bits of the first byte hold the final flag and the block type; 0xff
    // gives type 3, which is reserved, so decoding fails at once.
    EXPECT_FALSE(NgramSeeds::inflateRaw(QByteArray("\xff\xff\xff\xff", 4)));
    EXPECT_FALSE(NgramSeeds::fromDeflate(json)); // not compressed at all
}

TEST_F(ModelFallbackTest, MissingOrBadSeedsAreCachedEmpty)
{
    EXPECT_TRUE(ModelFallback::bundleNgrams().isEmpty());
    // An empty result counts as cached too, so a failed load is not repeated by each reader.
    EXPECT_TRUE(ModelFallback::hasCachedSeeds());

    // Without the reset the empty seeds cached above would answer again and the garbage file would
    // not be tried.
    ModelFallback::resetForTesting();
    const QString path = testplatform::dataPath() + QStringLiteral("/bad.deflate");
    testplatform::writeFile(path, "garbage");
    ModelFallback::setSeedResourcePath(path);
    EXPECT_TRUE(ModelFallback::bundleNgrams().isEmpty());
    // Not retried: fixing the file later changes nothing in this process.
    useSeeds(R"({"unigrams": ["a", "b"], "bigrams": {}, "trigrams": {}})");
    EXPECT_TRUE(ModelFallback::bundleNgrams().isEmpty());
}

TEST_F(ModelFallbackTest, BundledSeedsLoad)
{
    ModelFallback::setSeedResourcePath(ModelFallback::bundledSeedPath);
    const NgramSeeds seeds = ModelFallback::loadBundledNgramSeeds();
    EXPECT_LE(seeds.unigramRank(u"the").value_or(-1), 2);
    EXPECT_GT(seeds.bigramContextCount(), 1000);
    EXPECT_GT(seeds.trigramContextCount(), 1000);
    EXPECT_TRUE(seeds.bigramNext(u"of").toCounts().contains(QStringLiteral("the")));
    // Compact: the whole model well under 10 MB of heap.
    EXPECT_LT(seeds.heapBytes(), 10 * 1024 * 1024);
}

TEST_F(ModelFallbackTest, WarmUpLoadsOffTheMainThreadAndIsAdoptedOnIt)
{
    useSeeds(R"({"unigrams": ["hello", "world"], "bigrams": {"hello": ["world"]}, "trigrams": {}})");
    ModelFallback::warmBundledSeeds();
    // This holds even if the pool thread has finished by now, since the test has not yet let the
    // event loop run the adoption.
    EXPECT_FALSE(ModelFallback::hasCachedSeeds()); // returns at once; adoption is queued
    QElapsedTimer waited;
    waited.start();
    while (!ModelFallback::hasCachedSeeds() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(ModelFallback::hasCachedSeeds());
    EXPECT_EQ(ModelFallback::bundleNgrams().unigramRank(u"world"), 1);
}

TEST_F(ModelFallbackTest, WarmUpResultIsDroppedWhenAReaderLoadedFirst)
{
    useSeeds(R"({"unigrams": ["first"], "bigrams": {}, "trigrams": {}})");
    ModelFallback::warmBundledSeeds();
    const NgramSeeds* loaded = &ModelFallback::bundleNgrams(); // the synchronous reader wins
    // The order matters: the pool must be done before the events are processed, or the adoption
    // might not be queued yet and the check below would prove nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The same address means that references handed out earlier still point at the seeds in use.
    EXPECT_EQ(&ModelFallback::bundleNgrams(), loaded);
}

TEST_F(ModelFallbackTest, AReaderDuringTheWarmUpWaitsForItInsteadOfParsingAgain)
{
    useSeeds(R"({"unigrams": ["hello", "world"], "bigrams": {"hello": ["world"]}, "trigrams": {}})");
    // The test compares with the count at its start, so parses made earlier do not matter.
    const qint64 parsedBefore = ModelFallback::seedParseCount();
    // Set on the pool thread and read on the main thread, hence atomic.
    std::atomic_bool parsing{false};
    // The pool thread holds the parse until the main thread's reader has asked for the seeds.
    ModelFallback::setSeedParseHookForTesting([&parsing] {
        parsing = true;
        QDeadlineTimer deadline(5000);
        // The two callers are the warm-up itself and the reader below. The deadline ends the wait
        // if that reader never arrives.
        while (ModelFallback::seedLoadCallersForTesting() < 2 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
    });
    ModelFallback::warmBundledSeeds();
    QDeadlineTimer deadline(5000);
    // Yields without processing events, so the warm-up cannot be adopted before the reader asks.
    while (!parsing && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(parsing);

    const NgramSeeds* read = &ModelFallback::bundleNgrams(); // arrives while the warm-up parses
    EXPECT_EQ(read->unigramRank(u"world"), 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the warm-up's adoption finds the seeds already there
    EXPECT_EQ(&ModelFallback::bundleNgrams(), read);
    EXPECT_EQ(ModelFallback::seedParseCount() - parsedBefore, 1);
    EXPECT_EQ(ModelFallback::seedLoadCallersForTesting(), 2);
}

TEST_F(ModelFallbackTest, WaitersRunOnceTheSeedsAreAdopted)
{
    useSeeds(R"({"unigrams": ["hello"], "bigrams": {}, "trigrams": {}})");
    int ran = 0;
    // Adds 1 if the seeds are cached when the callback runs and 100 if not, so a final 1 proves
    // both a single run and the right moment.
    ModelFallback::whenSeedsReady([&ran] { ran += ModelFallback::hasCachedSeeds() ? 1 : 100; });
    EXPECT_EQ(ran, 0); // started the warm-up, did not load here
    QDeadlineTimer deadline(5000);
    while (ran == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ran, 1);
    ModelFallback::whenSeedsReady([&ran] { ++ran; }); // already there: at once
    EXPECT_EQ(ran, 2);
    // The second call found the seeds in place and did not ask for another load.
    EXPECT_EQ(ModelFallback::seedLoadCallersForTesting(), 1);
}

} // namespace
