#include "replay.h"

#include <gtest/gtest.h>

namespace {

// Offers a fixed list and records what it was asked.
class ScriptedSuggester : public Suggester
{
public:
    explicit ScriptedSuggester(QStringList offers) : m_offers(std::move(offers)) {}
    QStringList suggest(const QString& typed, int count) override
    {
        asked.append(typed);
        return m_offers.mid(0, count);
    }
    QStringList asked;

private:
    QStringList m_offers;
};

TEST(Replay, CountsKeysUnderTheReplayRules)
{
    struct Case
    {
        const char* line;
        QStringList offers;
        int chips;
        qint64 keys;
    };
    const Case cases[] = {
        {"hello world.", {QStringLiteral("hello")}, 5, 1 + 5 + 1},      // chip eats the space
        {"hello world.", {QStringLiteral("x"), QStringLiteral("hello")}, 1, 5 + 1 + 5 + 1},
        {"Don't go", {QStringLiteral("DON'T")}, 5, 1 + 2},
        {"abc1 abc", {QStringLiteral("abc")}, 5, 1 + 1 + 1 + 1}, // the digit and the space cost a key each
        {"end", {QStringLiteral("end")}, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedSuggester suggester(c.offers);
        const ReplayResult r = replay({QString::fromUtf8(c.line)}, suggester, c.chips);
        EXPECT_EQ(r.keys, c.keys);
        EXPECT_EQ(r.characters, qint64(strlen(c.line)));
        EXPECT_EQ(r.latencies.size(), suggester.asked.size());
    }
}

TEST(Replay, AsksWithTheLineTypedSoFarAndPrintsOneLine)
{
    ScriptedSuggester suggester({QStringLiteral("hi")});
    const ReplayResult r = replay({QStringLiteral("hi yo"), QStringLiteral("ok")}, suggester, 5);
    EXPECT_EQ(suggester.asked, (QStringList{QString(), QStringLiteral("hi "), QStringLiteral("hi y"), QString(),
                                   QStringLiteral("o")}));
    EXPECT_EQ(r.keys, 1 + 2 + 2);
    EXPECT_TRUE(r.summaryLine().startsWith(QStringLiteral("ksr=28.57 keys=5 chars=7 p50_us=")));
    EXPECT_TRUE(r.summaryLine().contains(QStringLiteral(" p99_us=")));
}

} // namespace
