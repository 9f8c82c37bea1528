#include "modelfallbackfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

namespace {

TEST(NgramSeeds, ConversionScoresAndRanks)
{
    const auto seeds = NgramSeeds::fromJson(R"({"unigrams": ["the", "of", "the", "and"],
        "bigrams": {"x": ["a", "", "a", "b"], "long": ["a","b","c","d","e","f","g","h","i","j"],
                    "empty": [], "blank": ["", ""]},
        "trigrams": {"a\u001eb": ["c"]}, "extra": 1})");
    ASSERT_TRUE(seeds);
    EXPECT_EQ(seeds->bigrams.value(QStringLiteral("x")),
        (NextWordCounts{{QStringLiteral("a"), 100}, {QStringLiteral("b"), 70}}));
    const NextWordCounts longList = seeds->bigrams.value(QStringLiteral("long"));
    const QList<qint64> expected{100, 90, 80, 70, 60, 50, 40, 30, 30, 30};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(longList.value(QString(QChar(u'a' + i))), expected[i]) << i;
    EXPECT_FALSE(seeds->bigrams.contains(QStringLiteral("empty")));
    EXPECT_FALSE(seeds->bigrams.contains(QStringLiteral("blank")));
    EXPECT_EQ(seeds->trigrams.value(trigramKey(QStringLiteral("a"), QStringLiteral("b"))).value(QStringLiteral("c")), 100);
    EXPECT_EQ(seeds->unigramRanks.value(QStringLiteral("the")), 0);
    EXPECT_EQ(seeds->unigramRanks.value(QStringLiteral("and")), 3);
}

TEST(NgramSeeds, MalformedDocumentsGiveNothing)
{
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
    EXPECT_FALSE(NgramSeeds::inflateRaw(deflated.left(deflated.size() / 2)));
    EXPECT_FALSE(NgramSeeds::inflateRaw(QByteArray("\xff\xff\xff\xff", 4)));
    EXPECT_FALSE(NgramSeeds::fromDeflate(json)); // not compressed at all
}

TEST_F(ModelFallbackTest, MissingOrBadSeedsAreCachedEmpty)
{
    EXPECT_TRUE(ModelFallback::bundleNgrams().isEmpty());
    EXPECT_TRUE(ModelFallback::hasCachedSeeds());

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
    EXPECT_EQ(seeds.unigramRanks.value(QStringLiteral("the"), -1), 0);
    EXPECT_GT(seeds.bigrams.size(), 1000);
    EXPECT_GT(seeds.trigrams.size(), 1000);
    EXPECT_TRUE(seeds.bigrams.value(QStringLiteral("of")).contains(QStringLiteral("the")));
}

TEST_F(ModelFallbackTest, WarmUpLoadsOffTheMainThreadAndIsAdoptedOnIt)
{
    useSeeds(R"({"unigrams": ["hello", "world"], "bigrams": {"hello": ["world"]}, "trigrams": {}})");
    ModelFallback::warmBundledSeeds();
    EXPECT_FALSE(ModelFallback::hasCachedSeeds()); // returns at once; adoption is queued
    QElapsedTimer waited;
    waited.start();
    while (!ModelFallback::hasCachedSeeds() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(ModelFallback::hasCachedSeeds());
    EXPECT_EQ(ModelFallback::bundleNgrams().unigramRanks.value(QStringLiteral("world")), 1);
}

TEST_F(ModelFallbackTest, WarmUpResultIsDroppedWhenAReaderLoadedFirst)
{
    useSeeds(R"({"unigrams": ["first"], "bigrams": {}, "trigrams": {}})");
    ModelFallback::warmBundledSeeds();
    const NgramSeeds* loaded = &ModelFallback::bundleNgrams(); // the synchronous reader wins
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(&ModelFallback::bundleNgrams(), loaded);
}

} // namespace
