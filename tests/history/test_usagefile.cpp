/*
 * Checks how usage statistics are read from, kept in and written back to usage.json. Helpers build
 * the JSON text, a test puts it on disk before it makes a store, and the store's data, the file
 * and the log then show what became of it. Recording calls change the store's data in memory, but
 * they reach the disk only when the test clock passes half a second without another change, or
 * when saveNow is called. The later tests follow a file the store could not take in, whose bytes
 * must survive the next save under another name.
 */
#include "history/usageanalyticsstore.h"
#include "history/usagefile.h"
#include "historytesthelpers.h"

#include "platform/log.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString usageFile() { return dataFile(QStringLiteral("usage.json")); }

// Starts from a complete empty day as toJson writes it and lays the changes over it, so a row that
// fails to decode fails for the member it names. The day goes inside the bucket; callers repeat it
// as the key in buckets.
QJsonObject bucket(const QString& day, const QJsonObject& changes = {})
{
    QJsonObject o = UsageDailyBucket::empty(day).toJson();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isUndefined())
            o.remove(it.key());
        else
            o.insert(it.key(), it.value());
    }
    return o;
}

// The members besides kind hold usable values, so kind alone decides the outcome: dictation
// decodes, browsing makes the whole file unreadable.
QJsonObject session(const QString& kind)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("0E7D3A55-3C52-4A0D-8E8C-62D1A6A3B8F1")},
                       {QStringLiteral("endedAt"), 700000000.5},
                       {QStringLiteral("appDisplayName"), QStringLiteral("Mail")},
                       {QStringLiteral("keystrokeCount"), 12},
                       {QStringLiteral("kind"), kind}};
}

QByteArray file(const QJsonObject& buckets, const QJsonArray& sessions = {}, const QJsonObject& extra = {})
{
    // extra goes in first, so the buckets and sessions arguments replace members of the same name
    // in it.
    QJsonObject o = extra;
    o.insert(QStringLiteral("buckets"), buckets);
    o.insert(QStringLiteral("sessions"), sessions);
    // Decoding refuses a file without bestStreak, so a 0 is filled in unless the row brings its
    // own, as the one with 4.0 does.
    if (!o.contains(u"bestStreak"))
        o.insert(QStringLiteral("bestStreak"), 0);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(UsageFile, ReadsWholeFilesWithFallbacksForOlderOnes)
{
    const auto words = [](int n) { return QJsonObject{{QStringLiteral("words"), n}}; };
    struct Row
    {
        const char* name;
        std::optional<QByteArray> contents;
        bool readable;
        // The numbers in each row follow this order. An unreadable file must leave all seven at 0,
        // just like a missing one.
        qint64 bestStreak, lifetimeWords, recordWords, recordKeystrokes, recordPeakWPM, saved, savedBase;
    };
    // With no stored totals, lifetimeWords is the sum over the days, 120 + 300 = 420, while each
    // record is the best single day: 300 words, 900 keystrokes, 61 WPM. A stored value stands even
    // when it is lower, so recordWords 7 and lifetimeWords 5 stay, and the records missing beside
    // them still come from the days.
    const QJsonObject twoDays{{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), words(120))},
                              {QStringLiteral("2026-01-02"),
                               bucket(QStringLiteral("2026-01-02"), {{QStringLiteral("words"), 300},
                                                                     {QStringLiteral("keystrokes"), 900},
                                                                     {QStringLiteral("peakWPM"), 61}})}};
    // The ten accepts feed the estimate used when lifetimeKeystrokesSaved is absent: 100 dictated
    // words × 6 + 10 accepts × 4 = 640, kept both as the total and as its base. A stored 50
    // switches the estimate off, and a base missing beside it reads as 0, not 640.
    const QJsonObject accepts{{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), {{QStringLiteral("chipAccepts"), 4}})},
                              {QStringLiteral("2026-01-02"), bucket(QStringLiteral("2026-01-02"), {{QStringLiteral("chipAccepts"), 6}})}};
    // One bad member rejects the file as a whole: a fractional count, a count given as text or an
    // optional total of the wrong type is not skipped with the rest kept. An optional total may be
    // absent, but if present it must have the right type.
    const Row rows[] = {
        {"missing", std::nullopt, false, 0, 0, 0, 0, 0, 0, 0},
        {"empty", QByteArray(), false, 0, 0, 0, 0, 0, 0, 0},
        {"not JSON", "usage", false, 0, 0, 0, 0, 0, 0, 0},
        {"only the required members", R"({"buckets":{},"sessions":[],"bestStreak":3})", true, 3, 0, 0, 0, 0, 0, 0},
        {"no best streak", R"({"buckets":{},"sessions":[]})", false, 0, 0, 0, 0, 0, 0, 0},
        {"records and lifetime words from the buckets", file(twoDays), true, 0, 420, 300, 900, 61, 0, 0},
        {"estimated keystrokes saved", file(accepts, {}, {{QStringLiteral("lifetimeDictationWords"), 100}}), true, 0, 0, 0, 0,
         0, 640, 640},
        {"counted keystrokes saved",
         file(accepts, {}, {{QStringLiteral("lifetimeKeystrokesSaved"), 50}, {QStringLiteral("estimatedKeystrokesSavedBase"), 9}}),
         true, 0, 0, 0, 0, 0, 50, 9},
        {"counted keystrokes saved without a base", file(accepts, {}, {{QStringLiteral("lifetimeKeystrokesSaved"), 50}}), true, 0,
         0, 0, 0, 0, 50, 0},
        {"stored records win", file(twoDays, {}, {{QStringLiteral("recordWords"), 7}, {QStringLiteral("lifetimeWords"), 5}}), true, 0,
         5, 7, 900, 61, 0, 0},
        {"integers written with a fraction part", file({{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), words(0))}},
                                                        {}, {{QStringLiteral("bestStreak"), 4.0}}),
         true, 4, 0, 0, 0, 0, 0, 0},
        {"a bucket without hadActivity",
         file({{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), {{QStringLiteral("hadActivity"), QJsonValue()}})}}),
         false, 0, 0, 0, 0, 0, 0, 0},
        {"a fractional count",
         file({{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), {{QStringLiteral("keystrokes"), 1.5}})}}), false, 0,
         0, 0, 0, 0, 0, 0},
        {"a count as text",
         file({{QStringLiteral("2026-01-01"), bucket(QStringLiteral("2026-01-01"), {{QStringLiteral("keyCounts"), QJsonObject{{QStringLiteral("12"), QStringLiteral("3")}}}})}}),
         false, 0, 0, 0, 0, 0, 0, 0},
        {"an unknown session kind", file({}, {session(QStringLiteral("browsing"))}), false, 0, 0, 0, 0, 0, 0, 0},
        {"a known session kind", file({}, {session(QStringLiteral("dictation"))}), true, 0, 0, 0, 0, 0, 0, 0},
        {"an optional member of the wrong type", file({}, {}, {{QStringLiteral("lifetimeWords"), QStringLiteral("many")}}), false, 0,
         0, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one test, so the platform is reset between them and no row sees what the
        // one before it left.
        testplatform::reset();
        if (row.contents)
            testplatform::writeFile(usageFile(), *row.contents);
        // The store made below must turn the texts that decode refuses into empty data. The
        // missing row never calls decode and writes no file, whereas the empty row writes one of
        // zero bytes.
        const auto decoded = row.contents ? UsageFileContents::decode(*row.contents) : std::nullopt;
        EXPECT_EQ(decoded.has_value(), row.readable);

        UsageAnalyticsStore store;
        const UsageFileContents& d = store.data();
        EXPECT_EQ(d.bestStreak, row.bestStreak);
        EXPECT_EQ(d.lifetimeWords, row.lifetimeWords);
        EXPECT_EQ(d.recordWords, row.recordWords);
        EXPECT_EQ(d.recordKeystrokes, row.recordKeystrokes);
        EXPECT_EQ(d.recordPeakWPM, row.recordPeakWPM);
        EXPECT_EQ(d.lifetimeKeystrokesSaved, row.saved);
        EXPECT_EQ(d.estimatedKeystrokesSavedBase, row.savedBase);
        // Nothing half-read may remain: days or sessions that were fine in themselves are dropped
        // along with the bad member.
        if (!row.readable) {
            EXPECT_TRUE(d.buckets.isEmpty() && d.sessions.isEmpty());
        }
    }
}

// One day is filled in and the other left empty, so a single file shows both what is written and
// what is omitted. A member added to the format needs a value here that differs from its default,
// or the comparison at the end cannot tell that it was lost.
TEST(UsageFile, RoundTripsEveryMemberAndLeavesAbsentOnesAbsent)
{
    UsageFileContents c;
    UsageDailyBucket full = UsageDailyBucket::empty(QStringLiteral("2026-01-02"));
    full.keystrokes = 40;
    full.words = 8;
    full.rewriteCounts = {{QStringLiteral("Ask AI"), 2}};
    full.dictationCount = 1;
    full.chipAccepts = 3;
    full.chipOffers = 30;
    full.aiLatencyMs = {900, 1200};
    // Indexing works because an empty day already has its 24 hour slots.
    full.hourlyKeystrokes[9] = 40;
    full.keyCounts = {{QStringLiteral("49"), 7}};
    full.appKeystrokes = {{QStringLiteral("Mail"), 40}};
    full.chipLabelCounts = {{QStringLiteral("hello"), 3}};
    full.hadActivity = true;
    full.peakWPM = 55;
    full.recordBadgeIDs = {QStringLiteral("keystrokes"), QStringLiteral("words")};
    full.keystrokesSaved = 12;
    c.buckets.insert(full.dayKey, full);
    c.buckets.insert(QStringLiteral("2026-01-01"), UsageDailyBucket::empty(QStringLiteral("2026-01-01")));
    // The 250 ms must survive the trip, since the decoded contents are compared with c as a whole.
    c.sessions = {{QUuid::createUuid(), QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0, 250), Qt::UTC), QStringLiteral("Mail"), 40,
                   UsageSessionKind::ai}};
    c.bestStreak = 2;
    c.lifetimeWords = 8;
    c.lifetimeDictationWords = 3;
    c.lifetimeDictationSeconds = 1.25;
    c.lifetimeTypedWords = 5;
    c.lifetimeTypingSeconds = 30.5;
    c.recordWords = 8;
    c.recordKeystrokes = 40;
    c.recordPeakWPM = 55;
    c.lifetimeKeystrokesSaved = 12;
    c.estimatedKeystrokesSavedBase = 0;

    const QByteArray bytes = c.encode();
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    // Eleven single numbers plus buckets and sessions. The base of 0 is written too, not left out.
    EXPECT_EQ(top.size(), 13);
    const QJsonObject empty = top.value(u"buckets").toObject().value(u"2026-01-01").toObject();
    // Absent differs from 0: a day read without keystrokesSaved is given an estimated start at its
    // next chip accept, while a written 0 would claim that nothing was saved.
    EXPECT_FALSE(empty.contains(u"peakWPM"));
    EXPECT_FALSE(empty.contains(u"keystrokesSaved"));
    EXPECT_EQ(empty.value(u"hourlyKeystrokes").toArray().size(), 24);
    EXPECT_EQ(top.value(u"sessions").toArray().at(0).toObject().value(u"kind").toString(), QStringLiteral("ai"));

    const auto decoded = UsageFileContents::decode(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(*decoded == c);
}

TEST(UsageFile, KeepsTheNinetyGreatestDayKeys)
{
    // Keys in yyyy-MM-dd form sort by date, so the first keys are the oldest days. The 95 days lie
    // 5 and 1 days apart in turn, from 2025-01-01 to 2025-10-10. The limit counts days present,
    // not calendar days, so just five are dropped on reading.
    QJsonObject buckets;
    QDate day(2025, 1, 1);
    for (int i = 0; i < 95; ++i, day = day.addDays(i % 2 ? 1 : 5)) // gaps do not widen the window
        buckets.insert(day.toString(QStringLiteral("yyyy-MM-dd")), bucket(day.toString(QStringLiteral("yyyy-MM-dd"))));
    const QStringList all = buckets.keys();
    testplatform::writeFile(usageFile(), file(buckets));

    UsageAnalyticsStore store;
    EXPECT_EQ(store.data().buckets.keys(), all.mid(5));
    store.recordChipOffers(1); // today's bucket joins and pushes one more out
    // Half a second lets the delayed write happen. The file then lacks all.at(5), the oldest day
    // that survived reading, and begins with all.at(6).
    advance(500ms);
    const QJsonObject written = readJson(usageFile()).object().value(u"buckets").toObject();
    EXPECT_EQ(written.size(), 90);
    EXPECT_FALSE(written.contains(all.at(5)));
    EXPECT_TRUE(written.contains(all.at(6)));
}

TEST(UsageFile, TenQuickChangesGiveOneWriteHalfASecondAfterTheLast)
{
    UsageAnalyticsStore store;
    // The keystrokes fall at 0, 30 and so on up to 270 ms, and each restarts the wait. Were it
    // counted from the first, the write would come only 230 ms after the tenth, and the check
    // below would find a file.
    for (int i = 0; i < 10; ++i) {
        store.recordKeystroke(12, QStringLiteral("Mail"));
        advance(30ms);
    }
    advance(469ms); // 499 ms after the tenth
    EXPECT_FALSE(exists(usageFile()));
    advance(1ms);
    ASSERT_TRUE(exists(usageFile()));
    EXPECT_EQ(readJson(usageFile()).object().value(u"buckets").toObject().begin()->toObject().value(u"keystrokes").toInt(), 10);
    // With the file removed, a second write would show as a new file within the five seconds.
    QFile::remove(usageFile());
    advance(5s);
    EXPECT_FALSE(exists(usageFile())) << "one write only";
}

TEST(UsageFile, AnUndecodableFileIsSetAsideAndSaveNowFlushes)
{
    const QByteArray broken = file({}, {session(QStringLiteral("browsing"))});
    testplatform::writeFile(usageFile(), broken);
    LogStore::shared().clear();
    UsageAnalyticsStore store;
    // saveNow only brings forward a write that is due, and reading a bad file makes none due.
    // Writing here would replace the only copy of those bytes.
    store.saveNow();
    EXPECT_EQ(readFile(usageFile()), broken) << "nothing pending: the file stays as it is";
    // Said when read, with the name its copy will take.
    const QString copy = usageFile() + QStringLiteral(".unreadable-") + testplatform::clock().now().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    EXPECT_TRUE(errorLogged({usageFile(), copy}));

    // Moves the clock past the time of reading, so the name comparison below shows that the copy
    // is stamped with that time and not with the time of the save.
    advance(5s);
    store.recordWord(3);
    store.saveNow();
    const QStringList aside = QDir(testplatform::dataPath()).entryList({QStringLiteral("usage.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dataFile(aside.first()), copy);
    EXPECT_EQ(readFile(dataFile(aside.first())), broken);
    EXPECT_EQ(readJson(usageFile()).object().value(u"lifetimeWords").toInt(), 3);

    // Erasing everything takes the statistics set aside too, and only files of that name.
    testplatform::writeFile(dataFile(QStringLiteral("usage.json.bak")), broken);
    store.eraseAllData();
    EXPECT_EQ(QDir(testplatform::dataPath()).entryList({QStringLiteral("usage.json*")}, QDir::Files),
              QStringList{QStringLiteral("usage.json.bak")});
}

TEST(UsageFile, AFileThatCannotBeReadIsLeftAloneUntilItReadsAgain)
{
    // These contents would decode; it is the reading itself that fails. While it does, a save
    // neither replaces the file nor moves it, and the recorded words wait in memory.
    const QByteArray earlier = file({}, {});
    testplatform::makeUnreadable(usageFile(), earlier);
    UsageAnalyticsStore store;
    store.recordWord(3);
    store.saveNow();
    EXPECT_TRUE(QDir(testplatform::dataPath()).entryList({QStringLiteral("usage.json.unreadable-*")}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(usageFile()));
    bool errorNamesFile = false;
    for (const LogEntry& entry : LogStore::shared().recent())
        errorNamesFile = errorNamesFile || (entry.level == LogLevel::Error && entry.message.contains(usageFile()));
    EXPECT_TRUE(errorNamesFile);

    // Once the file reads again, the next save goes ahead. It sets the earlier contents aside
    // although they decode, and writes 3 + 2 = 5, so the words from the save that could not happen
    // are not lost.
    testplatform::makeReadableAgain(usageFile(), earlier);
    store.recordWord(2);
    store.saveNow();
    const QStringList aside = QDir(testplatform::dataPath()).entryList({QStringLiteral("usage.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dataFile(aside.first())), earlier);
    EXPECT_EQ(readJson(usageFile()).object().value(u"lifetimeWords").toInt(), 5);
}

} // namespace
