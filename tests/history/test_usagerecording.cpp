/*
 * Drives the store's recording calls under a test clock and compares the day's bucket, the
 * lifetime totals, the finished sessions and the open one with worked numbers. One keystroke can
 * touch all of these: it raises the day's counts, may add typing time and a burst speed, and
 * extends the open session or closes it for a new one. Results are read from memory straight after
 * the calls, while a written file appears only after the half-second delay. The last test stands
 * apart and checks the table from key positions to codes.
 */
#include "history/keypositioncode.h"
#include "history/usageanalyticsstore.h"
#include "historytesthelpers.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString usageFile() { return dataFile(QStringLiteral("usage.json")); }
const QString mail = QStringLiteral("Mail");
const QString notes = QStringLiteral("Notes");

// The key is the local date, as the store uses for its days. A day that was not recorded yields a
// default bucket and not a failure, so a test that must show that no bucket was made looks at
// buckets itself.
UsageDailyBucket today(const UsageAnalyticsStore& store)
{
    const QString key = testplatform::clock().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return store.data().buckets.value(key);
}

TEST(UsageRecording, KeystrokesCountByHourKeyAndApplication)
{
    setNow(local(2026, 3, 4, 14, 20));
    UsageAnalyticsStore store;
    // Supplies the name for the keystroke below that passes no application. The second source is
    // left empty, and the store has to manage without it.
    store.setAppSources({[] { return std::optional(FrontmostApplication{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}); },
                         {}});
    store.recordKeystroke(12, mail);
    store.recordKeystroke(12, std::nullopt);
    // A keystroke without a code still counts for the day, the hour and the application but not in
    // keyCounts, hence 3 keystrokes against 2 for code 12.
    store.recordKeystroke(std::nullopt, mail);
    const UsageDailyBucket b = today(store);
    EXPECT_EQ(b.keystrokes, 3);
    EXPECT_TRUE(b.hadActivity);
    EXPECT_EQ(b.hourlyKeystrokes[14], 3);
    EXPECT_EQ(b.keyCounts, (QMap<QString, qint64>{{QStringLiteral("12"), 2}}));
    EXPECT_EQ(b.appKeystrokes, (QMap<QString, qint64>{{mail, 2}, {QStringLiteral("Text Editor"), 1}}));
}

TEST(UsageRecording, ApplicationNamePrefersProfileThenNameThenIdentifier)
{
    // Profiles are looked up by identifier. A profile's name beats the application's own, so
    // Mailer shows as Mail (profile); an empty name falls through to the identifier, and Other is
    // the last resort.
    const auto profiles = [](const QString& id) -> std::optional<QString> {
        if (id == u"com.example.mail")
            return QStringLiteral("Mail (profile)");
        return std::nullopt;
    };
    struct Row
    {
        const char* name;
        std::optional<FrontmostApplication> app;
        const char* expected;
    };
    const Row rows[] = {
        {"no frontmost application", std::nullopt, "Other"},
        {"profile", FrontmostApplication{QStringLiteral("com.example.mail"), QStringLiteral("Mailer")}, "Mail (profile)"},
        {"localized name", FrontmostApplication{QStringLiteral("org.example.x"), QStringLiteral("X")}, "X"},
        {"identifier", FrontmostApplication{QStringLiteral("org.example.x"), QString()}, "org.example.x"},
        {"nothing known", FrontmostApplication{}, "Other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(usageAppDisplayName(row.app, profiles), QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(UsageAnalyticsStore().currentAppDisplayName(), QStringLiteral("Other")) << "no sources wired yet";
}

TEST(UsageRecording, TypingTimeAddsOnlyShortPauses)
{
    setNow(local(2026, 3, 4, 10));
    UsageAnalyticsStore store;
    store.recordKeystroke(0, mail);
    advance(1000ms);
    store.recordKeystroke(0, mail);
    // The earlier pause of 1 s is added in full, but this one of 4 s adds nothing. It is not cut
    // down to some maximum either, or the total would exceed 1.0.
    advance(4000ms);
    store.recordKeystroke(0, mail);
    EXPECT_DOUBLE_EQ(store.data().lifetimeTypingSeconds, 1.0);
}

// Five keystrokes make one word, so five in 1.2 s give 1 / 1.2 × 60 = 50. Elapsed time counts as
// at least 0.1 s, so five in 0.05 s give 600 and not 1200. A sixth keystroke at 2.0 s works out at
// 36, which does not lower the peak.
TEST(UsageRecording, BurstSpeedRaisesTheDaysPeak)
{
    struct Row
    {
        const char* name;
        std::vector<int> offsetsMs; // from the first keystroke
        std::optional<qint64> peak;
    };
    // In the last row the keystroke at 3500 ms opens a new window, and the five keystrokes in the
    // 0.4 s up to 3900 ms give 150. One window over all twelve would give about 37.
    const Row rows[] = {
        {"five within 1.2 s", {0, 300, 600, 900, 1200}, 50},
        {"a slower sixth leaves the peak", {0, 300, 600, 900, 1200, 2000}, 50},
        {"five within 0.05 s count 0.1 s", {0, 10, 20, 30, 50}, 600},
        {"four are no burst", {0, 100, 200, 300}, std::nullopt},
        {"a window runs from its first keystroke", {0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 3600, 3700, 3800, 3900}, 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testplatform::reset();
        UsageAnalyticsStore store;
        int at = 0;
        for (int offset : row.offsetsMs) {
            // The clock moves in steps, so only the difference from the previous offset is
            // advanced.
            advance(std::chrono::milliseconds(offset - at));
            at = offset;
            store.recordKeystroke(0, mail);
        }
        EXPECT_EQ(today(store).peakWPM, row.peak);
    }
}

TEST(UsageRecording, CountsOfNothingAreIgnoredAndSaveNothing)
{
    UsageAnalyticsStore store;
    store.recordWord(0);
    store.recordWord(-2);
    store.recordChipOffers(0);
    store.recordChipOffers(-5);
    // Twice the write delay, so a write made due by one of the four calls would have shown by now.
    advance(1s);
    EXPECT_FALSE(exists(usageFile()));
    EXPECT_TRUE(store.data().buckets.isEmpty());

    store.recordChipOffers(4);
    store.recordChipOffers(-3); // must not eat the offers already counted
    EXPECT_EQ(today(store).chipOffers, 4);
    EXPECT_FALSE(today(store).hadActivity) << "offers alone are no activity";
    EXPECT_FALSE(store.openSessionApp().has_value());
}

TEST(UsageRecording, WordsChipsRewritesAndDictations)
{
    UsageAnalyticsStore store;
    store.recordWord(3);
    // Labels are counted in lower case, so both spellings share one entry. A negative saving adds
    // nothing, yet the accept counts: 0 + 4 here and 27 from the dictation make the 31 below.
    store.recordChipAccept(QStringLiteral("Hello"), -3);
    store.recordChipAccept(QStringLiteral("HELLO"), 4);
    // One more than the latency list holds. The first 200 stay, 1000 to 1199, and the last is
    // dropped, while rewriteCounts still reaches 201.
    for (int i = 0; i < 201; ++i)
        store.recordRewrite(QStringLiteral("Ask AI"), 1000 + i, mail);
    // Dictated words join the day's words and lifetimeWords, 3 + 5 = 8, but lifetimeTypedWords
    // stays at the typed 3.
    store.recordDictation(mail, 5, 27, 2.5);
    // A dictation that yielded nothing still raises dictationCount.
    store.recordDictation(mail, 0, 0, 0);

    const UsageDailyBucket b = today(store);
    EXPECT_EQ(b.words, 8);
    EXPECT_EQ(b.chipAccepts, 2);
    EXPECT_EQ(b.chipLabelCounts, (QMap<QString, qint64>{{QStringLiteral("hello"), 2}}));
    EXPECT_EQ(b.rewriteCounts.value(QStringLiteral("Ask AI")), 201);
    ASSERT_EQ(b.aiLatencyMs.size(), 200);
    EXPECT_EQ(b.aiLatencyMs.first(), 1000);
    EXPECT_EQ(b.aiLatencyMs.last(), 1199);
    EXPECT_EQ(b.dictationCount, 2);
    EXPECT_EQ(b.keystrokesSaved, 31);
    const UsageFileContents& d = store.data();
    EXPECT_EQ(d.lifetimeWords, 8);
    EXPECT_EQ(d.lifetimeTypedWords, 3);
    EXPECT_EQ(d.lifetimeDictationWords, 5);
    EXPECT_DOUBLE_EQ(d.lifetimeDictationSeconds, 2.5);
    EXPECT_EQ(d.lifetimeKeystrokesSaved, 31);
}

TEST(UsageRecording, KeystrokesSavedIsSeededForDaysReadWithoutIt)
{
    setNow(local(2026, 3, 4, 10));
    const QString day = QStringLiteral("2026-03-04");
    UsageDailyBucket old = UsageDailyBucket::empty(day);
    // keystrokesSaved is left unset on both days, so the encoded file lacks it and the store must
    // work out a start value.
    old.chipAccepts = 2;
    old.dictationCount = 1;
    // Makes the average depend on more than today. Without this day it would be 30 words for 1
    // dictation, and the result 30 × 6 + 8 + 5 = 193.
    UsageDailyBucket earlier = UsageDailyBucket::empty(QStringLiteral("2026-03-01"));
    earlier.dictationCount = 2;
    UsageFileContents c;
    c.buckets = {{day, old}, {earlier.dayKey, earlier}};
    c.lifetimeDictationWords = 30;
    c.lifetimeKeystrokesSaved = 1;
    testplatform::writeFile(usageFile(), c.encode());

    UsageAnalyticsStore store;
    // The start value is worked out before this accept is counted, so it covers 2 chips and not 3.
    store.recordChipAccept(QStringLiteral("word"), 5);
    // 30 words over 3 dictations: 10 each, × 1 dictation × 6, plus 2 chips × 4, then the 5 saved now.
    EXPECT_EQ(today(store).keystrokesSaved, 73);

    testplatform::reset();
    UsageAnalyticsStore fresh;
    // A day the store creates itself has no past to estimate, so its value starts at 0. Were it
    // left absent, the comparison with 0 would fail.
    fresh.recordDictation(notes, 0, 0, 0);
    EXPECT_EQ(today(fresh).keystrokesSaved, 0) << "present, though nothing was saved";
    EXPECT_EQ(today(fresh).dictationCount, 1);
}

TEST(UsageRecording, AnEditedShortHourListIsPaddedNotOverrun)
{
    // 23:30 selects index 23, the furthest a two-entry list can be from having the slot it needs.
    setNow(local(2026, 3, 4, 23, 30));
    UsageDailyBucket b = UsageDailyBucket::empty(QStringLiteral("2026-03-04"));
    // Decoding accepts the short list, so the store has to lengthen it to 24 before it adds.
    // Entries already present keep their place, which the 1 at index 0 shows.
    b.hourlyKeystrokes = {1, 2};
    UsageFileContents c;
    c.buckets.insert(b.dayKey, b);
    testplatform::writeFile(usageFile(), c.encode());
    UsageAnalyticsStore store;
    store.recordKeystroke(0, mail);
    const auto hours = today(store).hourlyKeystrokes;
    ASSERT_EQ(hours.size(), 24);
    EXPECT_EQ(hours[0], 1);
    EXPECT_EQ(hours[23], 1);
}

// Sessions: each row is a script of activity and the sessions it must leave behind.
TEST(UsageRecording, SessionsFollowApplicationsKindsAndIdleTime)
{
    // Key, Rewrite, Dictate and Chip each make one recording call, Wait only moves the clock, and
    // Flush asks the store to close a session that has been idle.
    enum Op { Key, Rewrite, Dictate, Chip, Wait, Flush };
    struct Step
    {
        Op op;
        QString app;
        int seconds = 0;
    };
    struct Session
    {
        QString app;
        qint64 keys;
        UsageSessionKind kind;
    };
    struct Row
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Session> recorded; // newest first
        // Empty when no session may be open after the last step.
        std::optional<Session> open;
    };
    using K = UsageSessionKind;
    // A session turns from typing to ai, and a later dictation does not change it again. One
    // closed with neither keys nor a dictation is dropped. The idle limit is reached at exactly
    // 300 s: the next keystroke or a flush then closes the session, and only the keystroke opens a
    // successor.
    const Row rows[] = {
        {"typing turns into ai and stays", {{Key, mail}, {Key, mail}, {Rewrite, mail}, {Dictate, mail}}, {}, Session{mail, 2, K::ai}},
        {"another application closes the session", {{Key, mail}, {Key, mail}, {Key, mail}, {Key, notes}}, {{mail, 3, K::typing}},
         Session{notes, 1, K::typing}},
        {"chips alone leave no trace", {{Chip, mail}, {Key, notes}}, {}, Session{notes, 1, K::typing}},
        {"a dictation without keys is kept", {{Dictate, mail}, {Key, notes}}, {{mail, 0, K::dictation}}, Session{notes, 1, K::typing}},
        {"300 s idle starts a new session", {{Key, mail}, {Wait, {}, 300}, {Key, mail}}, {{mail, 1, K::typing}}, Session{mail, 1, K::typing}},
        {"299 s idle does not", {{Key, mail}, {Wait, {}, 299}, {Key, mail}}, {}, Session{mail, 2, K::typing}},
        {"the idle flush closes without reopening", {{Key, mail}, {Wait, {}, 300}, {Flush, {}}}, {{mail, 1, K::typing}}, std::nullopt},
        {"the flush waits for the idle time", {{Key, mail}, {Wait, {}, 200}, {Flush, {}}}, {}, Session{mail, 1, K::typing}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testplatform::reset();
        UsageAnalyticsStore store;
        // recordChipAccept takes no application, so the store has to ask for the frontmost one.
        // That is why this is set before the call in each step.
        QString frontmost;
        store.setAppSources({[&frontmost] { return std::optional(FrontmostApplication{{}, frontmost}); }, {}});
        QDateTime lastStep;
        for (const Step& step : row.steps) {
            frontmost = step.app;
            switch (step.op) {
            case Key: store.recordKeystroke(0, step.app); break;
            case Rewrite: store.recordRewrite(QStringLiteral("Fix"), 500, step.app); break;
            case Dictate: store.recordDictation(step.app, 2, 10, 1); break;
            case Chip: store.recordChipAccept(QStringLiteral("hi"), 1); break;
            case Wait: advance(std::chrono::seconds(step.seconds)); break;
            case Flush: store.flushIdleSessionsIfNeeded(); break;
            }
            // Time passes only in Wait, and where a row records a session, the step that closes it
            // comes last. A session closed after 300 s of idling therefore ends at the closing
            // time, not at its last keystroke.
            lastStep = testplatform::clock().now();
        }
        const auto& sessions = store.data().sessions;
        // A fatal check, since the loop below would index past the end of a list that is too
        // short.
        ASSERT_EQ(sessions.size(), qsizetype(row.recorded.size()));
        for (size_t i = 0; i < row.recorded.size(); ++i) {
            EXPECT_EQ(sessions[qsizetype(i)].appDisplayName, row.recorded[i].app);
            EXPECT_EQ(sessions[qsizetype(i)].keystrokeCount, row.recorded[i].keys);
            EXPECT_EQ(sessions[qsizetype(i)].kind, row.recorded[i].kind);
            EXPECT_EQ(sessions[qsizetype(i)].endedAt, lastStep) << "ended when it was closed";
        }
        EXPECT_EQ(store.openSessionApp().has_value(), row.open.has_value());
        if (row.open) {
            EXPECT_EQ(*store.openSessionApp(), row.open->app);
            EXPECT_EQ(store.openSessionKeys(), row.open->keys);
            EXPECT_EQ(store.openSessionKind(), row.open->kind);
        }
    }
}

TEST(UsageRecording, KeepsTheNewestFiftySessions)
{
    UsageAnalyticsStore store;
    // Each new application closes the session before it, so app 0 to app 51 are closed and app 52
    // is still open. Of those 52 the two oldest go, which leaves app 51 down to app 2.
    for (int i = 0; i < 53; ++i)
        store.recordKeystroke(0, QStringLiteral("app %1").arg(i));
    ASSERT_EQ(store.data().sessions.size(), 50);
    EXPECT_EQ(store.data().sessions.first().appDisplayName, QStringLiteral("app 51"));
    EXPECT_EQ(store.data().sessions.last().appDisplayName, QStringLiteral("app 2"));
}

TEST(UsageRecording, EraseAllDataForgetsTheOpenSessionAndBurstToo)
{
    UsageAnalyticsStore store;
    // Leaves a closed Mail session, an open Notes session and four keystrokes of a possible burst,
    // so the erase has state to clear beyond what the file holds.
    store.recordKeystroke(0, mail);
    store.recordKeystroke(0, mail);
    store.recordKeystroke(0, notes);
    store.recordKeystroke(0, notes);
    store.recordWord(2);
    // The file has to exist first, or its absence after the erase would prove nothing.
    advance(500ms);
    ASSERT_TRUE(exists(usageFile()));

    store.eraseAllData();
    EXPECT_FALSE(exists(usageFile()));
    EXPECT_TRUE(store.data() == UsageFileContents{});
    EXPECT_EQ(store.todaySnapshot().keystrokes, 0);
    EXPECT_FALSE(store.openSessionApp().has_value());

    // Before the mend the Notes session came back into the emptied list here, and the four
    // erased keystrokes made this one the fifth of a burst.
    advance(100ms);
    // This comes 600 ms after the last erased keystroke, a pause short enough to be added as
    // typing time had the store kept that earlier moment.
    store.recordKeystroke(0, mail);
    EXPECT_TRUE(store.data().sessions.isEmpty());
    EXPECT_FALSE(today(store).peakWPM.has_value());
    EXPECT_DOUBLE_EQ(store.data().lifetimeTypingSeconds, 0.0) << "no pause across the erase";
    // Erasing does not end saving: the new keystroke makes a write due after the usual delay.
    advance(500ms);
    EXPECT_TRUE(exists(usageFile()));
}

TEST(KeyPositionCode, CharacterKeysCountWhereTheySit)
{
    struct Row
    {
        int row, column;
        // Optional because 0 is a real code, the one at row 2, column 0.
        std::optional<int> code;
    };
    // Codes do not follow the column order: row 2 has 41 at column 9 but 39 at column 10, so a
    // code cannot be worked out from its neighbour. Rows differ in length, and columns 12, 13 and
    // 10 are the first without a code in rows 0, 1 and 3. Row 4, row -1 and column -1 give none
    // either.
    const Row rows[] = {
        {0, 0, 18},  {0, 9, 29},  {0, 11, 24}, {0, 12, std::nullopt},
        {1, 0, 12},  {1, 9, 35},  {1, 12, 42}, {1, 13, std::nullopt},
        {2, 0, 0},   {2, 9, 41},  {2, 10, 39}, {3, 0, 6}, {3, 6, 46}, {3, 7, 43}, {3, 8, 47}, {3, 9, 44},
        {3, 10, std::nullopt}, {4, 0, std::nullopt}, {-1, 0, std::nullopt}, {1, -1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.row << "/" << row.column);
        EXPECT_EQ(keyPositionCode(row.row, row.column), row.code);
    }
}

} // namespace
