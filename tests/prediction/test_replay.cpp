/*
 * Checks the replay of typed lines against a suggester, which counts the keys a user would press
 * when taking a chip as soon as it shows the wanted word. A scripted suggester gives the same
 * offers whatever was typed, so each expected count can be worked out by hand. The last test adds
 * a diagnosis that sorts the words into buckets and must leave the count unchanged.
 */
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
        // Gives fewer than count when the script is shorter; replay has to cope with that.
        return m_offers.mid(0, count);
    }
    // One entry for each question, in order, which lets a test compare the number of questions
    // with the number of latencies.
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
        // How many offers are in view. With one chip in the second case "hello" stays hidden
        // behind "x" and is typed in full: 5 + 1 + 5 + 1 = 12 keys, against 7 when the chip can be
        // taken.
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
        // The lines are plain ASCII, so the byte count of strlen equals the number of characters.
        EXPECT_EQ(r.characters, qint64(strlen(c.line)));
        EXPECT_EQ(r.latencies.size(), suggester.asked.size());
    }
}

TEST(Replay, AsksWithTheLineTypedSoFarAndPrintsOneLine)
{
    ScriptedSuggester suggester({QStringLiteral("hi")});
    const ReplayResult r = replay({QStringLiteral("hi yo"), QStringLiteral("ok")}, suggester, 5);
    // "hi" is taken at the first question and brings its space, so the next question already has
    // "hi ". No question follows a word's last letter, and the second line starts again from an
    // empty text.
    EXPECT_EQ(suggester.asked, (QStringList{QString(), QStringLiteral("hi "), QStringLiteral("hi y"), QString(),
                                   QStringLiteral("o")}));
    EXPECT_EQ(r.keys, 1 + 2 + 2);
    // Seven characters for five keys: (7 - 5) / 7 = 28.57 per cent saved.
    EXPECT_TRUE(r.summaryLine().startsWith(QStringLiteral("ksr=28.57 keys=5 chars=7 p50_us=")));
    EXPECT_TRUE(r.summaryLine().contains(QStringLiteral(" p99_us=")));
}

// The diagnosis looks past the chips but takes only what the chips offer, and puts each word's
// keys in its buckets.
TEST(Replay, DiagnosisTalliesEachWordWithoutChangingTheKeys)
{
    const QStringList offers{QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3"), QStringLiteral("x4"),
        QStringLiteral("hello"), QStringLiteral("world")};
    // "hello" is fifth and just within the five chips, so it costs one key in spite of its
    // capital; "world" is sixth and has to be typed.
    const QStringList lines{QStringLiteral("Hello world, then end.")};
    ScriptedSuggester plain(offers);
    const ReplayResult expected = replay(lines, plain, 5);
    ScriptedSuggester diagnosed(offers);
    ReplayDiagnosis diagnosis([](const QString& word) { return word == u"world"; });
    const ReplayResult result = replay(lines, diagnosed, 5, &diagnosis);
    EXPECT_EQ(result.keys, expected.keys);
    EXPECT_EQ(result.keys, 1 + 5 + 2 + 4 + 1 + 3 + 1);

    // bucket → words, keys, lost keys
    QHash<QString, QList<qint64>> rows;
    // The first line of the report holds the column headings and is skipped.
    for (const QString& line : diagnosis.report(result.characters).split(u'\n', Qt::SkipEmptyParts).mid(1)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 5) << line.toStdString();
        // Bucket names contain spaces, so the last four fields are taken as figures and all before
        // them as the name.
        const QString name = fields.mid(0, fields.size() - 4).join(u' ');
        rows.insert(name, {fields.at(fields.size() - 4).toLongLong(), fields.at(fields.size() - 3).toLongLong(),
                              fields.at(fields.size() - 2).toLongLong()});
    }
    const struct
    {
        const char* bucket;
        // Lost keys are those beyond a single tap for each word. The four words cost 1 + 5 + 4 + 3
        // = 13 keys, of which 0 + 4 + 3 + 2 = 9 are lost; spaces and punctuation are not counted
        // here.
        QList<qint64> figures;
    } buckets[] = {
        {"all words", {4, 13, 9}},
        {"offered after 0 letters", {1, 1, 0}},
        {"never offered, in the word list", {1, 5, 4}},
        {"never offered, not in the word list", {2, 7, 5}},
        {"keys spent while at place 6-10", {1, 5, 5}},
        {"at place 6-10 before its first letter", {1, 5, 4}},
        {"position: first word of the line", {1, 1, 0}},
        {"position: after a word", {2, 8, 6}},
        {"position: after other punctuation", {1, 4, 3}},
    };
    for (const auto& b : buckets) {
        SCOPED_TRACE(b.bucket);
        EXPECT_EQ(rows.value(QString::fromUtf8(b.bucket)), b.figures);
    }
}

} // namespace
