/*
 * Feeds a DictationEditWatch a made-up series of text-field readings and checks what it makes of
 * the user's edits to dictated words. A reading is a text, a caret position and a time, so no real
 * field or timer is needed. The watch waits until it finds the dictated text, then compares later
 * readings with a baseline and answers waiting, settled or finished, at times with corrections.
 * Its state carries over from one reading to the next, so their order and times are part of each
 * case.
 */
#include "dictation/dictationeditwatch.h"

#include <gtest/gtest.h>

namespace {

using Kind = DictationEditWatch::Step::Kind;
using Correction = DictationCorrectionDetector::Correction;

// A fixed UTC moment, so elapsed times don't depend on the machine's clock or time zone.
const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// A watch fed readings at chosen seconds after its start.
struct WatchRun
{
    DictationEditWatch watch;

    explicit WatchRun(const QString& inserted)
    {
        watch.insertedText = inserted;
        watch.startedAt = start;
        // The predicate says no to every word, so the corrections expected below have to come out
        // without its help.
        watch.isDistinctive = [](const QString&) { return false; };
    }

    // A negative caret stands for the end of the text. Seconds become whole milliseconds: 0.75 is
    // 750 ms after start.
    DictationEditWatch::Step read(double seconds, const QString& text, qint64 caret = -1)
    {
        return watch.observe(text, caret < 0 ? text.size() : caret, start.addMSecs(qint64(seconds * 1000)));
    }
};

const QString dictated = QStringLiteral("I met Sara today");
const QString fixed = QStringLiteral("I met Sarah today");
const QList<Correction> sarah{{QStringLiteral("Sara"), QStringLiteral("Sarah")}};

TEST(DictationEditWatchTest, AnchorsOnTheOccurrenceNearestBeforeTheCaret)
{
    WatchRun run(QStringLiteral(" hello there "));
    const QString text = QStringLiteral("Hello there. And hello there. Hello there");
    EXPECT_EQ(run.read(0.75, QStringLiteral("unrelated")).kind, Kind::waiting);
    EXPECT_FALSE(run.watch.isAnchored());
    // Matches start at 0, 17 and 30. The second ends at 17 + 11 = 28, exactly at the caret, so it
    // is chosen. The length is 11 because the spaces around the inserted text don't count.
    EXPECT_EQ(run.read(1.5, text, 28).kind, Kind::waiting);
    EXPECT_EQ(run.watch.dictatedRange, (TextRange{17, 11}));
    EXPECT_EQ(run.watch.phase(), QStringLiteral("anchored"));

    WatchRun atStart(QStringLiteral("hello there"));
    (void)atStart.read(0.75, text, 0);   // nothing before the caret: the last one anywhere
    // This match has a capital H and the inserted text a small one, so the search ignores case.
    EXPECT_EQ(atStart.watch.dictatedRange, (TextRange{30, 11}));
}

TEST(DictationEditWatchTest, Sequences)
{
    struct Reading
    {
        double at;
        QString text;
        qint64 caret;
        Kind expected;
        // Left out of a reading, this demands that the step reports no corrections.
        QList<Correction> corrections = {};
    };
    struct Case
    {
        const char16_t* name;
        QList<Reading> readings;
    };
    const qint64 inWord = 11;   // the caret right after "Sarah"
    // The 8 s run from the last change: 1.5 + 8 = 9.5, so 9.0 still waits. In the case that breaks
    // the words, "e: I" goes from positions 3 to 7, across the start of the dictated range at 6.
    // At 240.5 the last spelling has rested far longer than 8 s, yet the time limit wins and
    // nothing is learned.
    const QList<Case> cases{
        {u"caret moves away: settles at once and keeps watching",
         {{0.75, dictated, 16, Kind::waiting},
          {1.5, fixed, inWord, Kind::waiting},
          {2.25, fixed, 17, Kind::settled, sarah},
          {3.0, fixed, 17, Kind::waiting}}},
        {u"caret stays in the word: settles 8 s after the last change",
         {{0.75, dictated, 16, Kind::waiting},
          {1.5, fixed, inWord, Kind::waiting},
          {2.25, fixed, inWord, Kind::waiting},
          {9.0, fixed, inWord, Kind::waiting},
          {9.5, fixed, inWord, Kind::settled, sarah}}},
        {u"undo drops the pending edit",
         {{0.75, dictated, 16, Kind::waiting},
          {1.5, fixed, inWord, Kind::waiting},
          {2.25, dictated, 16, Kind::waiting},
          {10.0, dictated, 16, Kind::waiting},
          {121.0, dictated, 16, Kind::finished}}},
        {u"select all and delete after a fix read twice learns it",
         {{0.75, dictated, 16, Kind::waiting},
          {1.5, fixed, inWord, Kind::waiting},
          {2.25, fixed, inWord, Kind::waiting},
          {3.0, QString(), 0, Kind::finished, sarah}}},
        {u"select all and delete after a fix read once learns nothing",
         {{0.75, dictated, 16, Kind::waiting},
          {1.5, fixed, inWord, Kind::waiting},
          {2.25, QStringLiteral("  "), 0, Kind::finished}}},
        {u"an edit that breaks the dictated words ends the watch",
         {{0.75, QStringLiteral("Note: I met Sara today"), 22, Kind::waiting},
          {1.5, QStringLiteral("Not met Sara today"), 3, Kind::finished}}},
        {u"left alone: finished after 120 s",
         {{0.75, dictated, 16, Kind::waiting}, {120.0, dictated, 16, Kind::waiting}, {120.75, dictated, 16, Kind::finished}}},
        {u"an edit still pending at 120 s goes on until 240 s",
         {{0.75, dictated, 16, Kind::waiting},
          {119.0, fixed, inWord, Kind::waiting},
          {126.0, QStringLiteral("I met Sarahh today"), 12, Kind::waiting},
          {240.5, QStringLiteral("I met Sarahh today"), 12, Kind::finished}}},
        {u"never found: finished after 120 s",
         {{0.75, QStringLiteral("other"), 0, Kind::waiting}, {121.0, QStringLiteral("other"), 0, Kind::finished}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        WatchRun run(dictated);
        for (const Reading& r : c.readings) {
            SCOPED_TRACE(r.at);
            const auto step = run.read(r.at, r.text, r.caret);
            EXPECT_EQ(step.kind, r.expected);
            EXPECT_EQ(step.corrections, r.corrections);
        }
    }
}

TEST(DictationEditWatchTest, SettledEditBecomesTheNewBaseline)
{
    WatchRun run(dictated);
    (void)run.read(0.75, dictated, 16);
    (void)run.read(1.5, fixed, 11);
    ASSERT_EQ(run.read(2.25, fixed, 17).kind, Kind::settled);
    EXPECT_EQ(run.watch.baseline, fixed);
    // The range grew with the added letter, from 16 to 17.
    EXPECT_EQ(run.watch.dictatedRange, (TextRange{0, 17}));
    EXPECT_EQ(run.watch.phase(), QStringLiteral("anchored"));
    // The pending edit a giving-up watch would learn: only one read at least twice.
    (void)run.read(3.0, QStringLiteral("I met Sarah todya"), 17);
    EXPECT_TRUE(run.watch.pendingEditCorrections().isEmpty());
    (void)run.read(3.75, QStringLiteral("I met Sarah todya"), 16);
    // Sarah is in the baseline by now and isn't reported again. The caret at 16 is still inside
    // the last word, 12 to 17, so the edit stays pending.
    EXPECT_EQ(run.watch.pendingEditCorrections(),
              (QList<Correction>{{QStringLiteral("today"), QStringLiteral("todya")}}));
}

} // namespace
