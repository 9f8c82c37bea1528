/*
 * Checks how the transcription history is read, ordered, edited, pruned and saved. Most tests
 * write a file or hand records to a store, make changes and then move the test clock past the save
 * delay, because changes are not written at once; the file on disk is then compared with the
 * records in memory. Small files are decoded while the store is constructed, whereas a large one
 * is decoded on a worker thread, and its result arrives through the event loop. Until then the
 * store counts as loading and holds back saves, so those tests must run the event loop as well as
 * the clock.
 */
#include "history/dictationaudioarchive.h"
#include "history/referencedate.h"
#include "history/transcriptionhistorystore.h"
#include "historytesthelpers.h"

#include "platform/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString historyFile() { return dataFile(QStringLiteral("transcriptions.json")); }

// Raw and final text start out equal, so a new record shows no edits. The time is stored as UTC;
// local times passed in keep their instant.
TranscriptionRecord record(const QDateTime& createdAt, const QString& finalText = QStringLiteral("hello"))
{
    TranscriptionRecord r;
    r.id = QUuid::createUuid();
    r.createdAt = createdAt.toUTC();
    r.finalText = finalText;
    r.rawText = finalText;
    r.appDisplayName = QStringLiteral("Notes");
    r.durationSeconds = 2.5;
    return r;
}

// The extra text goes directly before the closing brace, so it has to begin with a comma. The
// creation time counts seconds from 2001 and its quarter second has an exact binary form, which
// lets tests compare it for equality.
QByteArray validRecordJson(const QString& extra = {})
{
    return QStringLiteral(R"({"id":"6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10","createdAt":700000000.25,"finalText":"Hi.",)"
                          R"("rawText":"hi","appDisplayName":"Mail","durationSeconds":3%1})")
        .arg(extra)
        .toUtf8();
}

// Writes the file under the name derived from the id but does not set audioFilename in the record.
// Callers do that themselves, or leave it out to get a recording that no record names.
QString writeAudio(const TranscriptionRecord& r, const QByteArray& bytes = "caf")
{
    const QString path = QDir(DictationAudioArchive::audioDirectory()).filePath(DictationAudioArchive::fileName(r.id));
    testplatform::writeFile(path, bytes);
    return path;
}

// One bad record rejects the whole file, including the good records next to it. The source is the
// exception: an unknown or mistyped one is read as absent and the record stays.
TEST(TranscriptionHistoryFile, DecodesWholeFilesStrictlyExceptForTheSource)
{
    const QByteArray valid = validRecordJson();
    struct Row
    {
        const char* name;
        std::optional<QByteArray> contents; // none: no file
        qsizetype expectedRecords;
    };
    // Rows expecting 0 range from no file at all to a valid record followed by a bad one. A null
    // optional counts as absent, but an optional of the wrong type, such as a number for
    // audioFilename, rejects the file.
    const Row rows[] = {
        {"missing file", std::nullopt, 0},
        {"empty file", QByteArray(), 0},
        {"not an array", "{}", 0},
        {"not JSON", "[{", 0},
        {"one record lacks durationSeconds",
         "[" + valid + R"(,{"id":"0E7D3A55-3C52-4A0D-8E8C-62D1A6A3B8F1","createdAt":1,"finalText":"","rawText":"",)"
                       R"("appDisplayName":"x"}])",
         0},
        {"finalText of the wrong type", R"([{"id":"6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10","createdAt":1,"finalText":5,)"
                                        R"("rawText":"","appDisplayName":"x","durationSeconds":1}])",
         0},
        {"audioFilename of the wrong type", "[" + validRecordJson(QStringLiteral(R"(,"audioFilename":7)")) + "]", 0},
        {"failureReason of the wrong type", "[" + validRecordJson(QStringLiteral(R"(,"failureReason":true)")) + "]", 0},
        {"malformed id", "[" + validRecordJson().replace("6F1C2B7E-", "6F1C2B7E") + "]", 0},
        {"record that is not an object", "[" + valid + ",3]", 0},
        {"valid record", "[" + valid + "]", 1},
        {"lower-case id", "[" + validRecordJson().replace("6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10", "6f1c2b7e-7c1d-4b59-9d54-2e4f0c8a9b10") + "]", 1},
        {"unknown source", "[" + validRecordJson(QStringLiteral(R"(,"source":"whisperX")")) + "]", 1},
        {"source of another type", "[" + validRecordJson(QStringLiteral(R"(,"source":42)")) + "]", 1},
        {"null optionals", "[" + validRecordJson(QStringLiteral(R"(,"audioFilename":null,"failureReason":null,"source":null)")) + "]", 1},
        {"unknown keys", "[" + validRecordJson(QStringLiteral(R"(,"mood":"sunny")")) + "]", 1},
        {"empty array", "[]", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes the file of the previous row; the "missing file" case depends on there being
        // none.
        testplatform::reset();
        if (row.contents)
            testplatform::writeFile(historyFile(), *row.contents);
        TranscriptionHistoryStore store;
        ASSERT_EQ(store.records().size(), row.expectedRecords);
        // The accepted rows are variations of the same valid record, so one set of expectations
        // fits them. An unknown source must end up as no value.
        if (row.expectedRecords == 1) {
            const auto& r = store.records().first();
            EXPECT_EQ(r.finalText, QStringLiteral("Hi."));
            EXPECT_EQ(r.durationSeconds, 3.0);
            EXPECT_FALSE(r.source.has_value());
            EXPECT_FALSE(r.audioFilename.has_value());
            EXPECT_FALSE(r.failureReason.has_value());
        }
    }
}

TEST(TranscriptionHistoryFile, WritesCompactRecordsWithoutAbsentKeys)
{
    testplatform::writeFile(historyFile(), "[" + validRecordJson(QStringLiteral(R"(,"source":"whisperX")")) + "]");
    TranscriptionHistoryStore store;
    auto records = store.records();
    // Midnight UTC at the start of 2001 is the zero of the file's time scale, hence the 0.0
    // expected below.
    TranscriptionRecord full = record(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Done"));
    full.id = QUuid(QStringLiteral("{0e7d3a55-3c52-4a0d-8e8c-62d1a6a3b8f1}"));
    full.audioFilename = QStringLiteral("0E7D3A55-3C52-4A0D-8E8C-62D1A6A3B8F1.caf");
    full.source = TranscriptionSource::assemblyAI;
    full.failureReason = QStringLiteral("Cancelled");
    records.prepend(full);
    store.setRecords(records);
    // Writes immediately, without waiting for the save delay, so the clock is not moved here.
    store.persistNow();

    const QByteArray bytes = readFile(historyFile());
    // Compact output has no line breaks; those inside texts would be escaped.
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject written = array.at(0).toObject();
    EXPECT_EQ(written.value(u"id").toString(), QStringLiteral("0E7D3A55-3C52-4A0D-8E8C-62D1A6A3B8F1"));
    EXPECT_EQ(written.value(u"createdAt").toDouble(), 0.0);
    EXPECT_EQ(written.value(u"source").toString(), QStringLiteral("assemblyAI"));
    EXPECT_EQ(written.value(u"failureReason").toString(), QStringLiteral("Cancelled"));
    EXPECT_EQ(written.value(u"audioFilename").toString(), *full.audioFilename);

    // The record whose engine was unknown comes back without a "source" key, not with null.
    const QJsonObject loaded = array.at(1).toObject();
    // QJsonObject returns its keys sorted, so the list is alphabetical and does not show the order
    // in the file.
    EXPECT_EQ(loaded.keys(), (QStringList{QStringLiteral("appDisplayName"), QStringLiteral("createdAt"),
                                          QStringLiteral("durationSeconds"), QStringLiteral("finalText"),
                                          QStringLiteral("id"), QStringLiteral("rawText")}));
    EXPECT_EQ(loaded.value(u"createdAt").toDouble(), 700000000.25);

    // Sorts the 2001 record behind the 2023 one; "forever" keeps the sweep off its audio.
    testplatform::defaults().setValue(QStringLiteral("dictationAudioRetention"), QStringLiteral("forever"));
    TranscriptionHistoryStore reread;
    ASSERT_EQ(reread.records().size(), 2);
    // The indices are crossed because setRecords kept the order it was given, while loading sorts
    // by date.
    EXPECT_TRUE(reread.records().at(0) == store.records().at(1));
    EXPECT_TRUE(reread.records().at(1) == store.records().at(0));
}

TEST(TranscriptionHistoryFile, DatesCountFromTheStartOf2001)
{
    // The second record gets another first digit in its id, so the two differ in more than their
    // date.
    testplatform::writeFile(historyFile(),
                            "[" + validRecordJson().replace("700000000.25", "0") + ","
                                + validRecordJson().replace("700000000.25", "-86400.5").replace("6F1C2B7E", "7F1C2B7E") + "]");
    TranscriptionHistoryStore store;
    ASSERT_EQ(store.records().size(), 2);
    EXPECT_EQ(store.records().at(0).createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Minus 86,400.5 seconds is one day and half a second before 2001-01-01, which is half a
    // second before midnight at the start of December 31. Negative values and fractions both have
    // to survive.
    EXPECT_EQ(store.records().at(1).createdAt, QDateTime(QDate(2000, 12, 30), QTime(23, 59, 59, 500), Qt::UTC));
}

TEST(TranscriptionHistoryStore, LoadSortsNewestFirstAndKeepsFileOrderForEqualTimes)
{
    // Builds one record as JSON with a single decimal for the time, so the value is not written
    // with an exponent.
    const auto json = [](const char* id, double at, const char* text) {
        return QStringLiteral(R"({"id":"%1","createdAt":%2,"finalText":"%3","rawText":"","appDisplayName":"a","durationSeconds":1})")
            .arg(QLatin1String(id))
            .arg(at, 0, 'f', 1)
            .arg(QLatin1String(text));
    };
    setNow(local(2026, 3, 4, 12));
    // Nine in the morning local time. The four records lie within a minute of it on either side,
    // so they share one day, and two of them have exactly this time.
    const double noon = ReferenceDate::toSeconds(local(2026, 3, 4, 9));
    testplatform::writeFile(historyFile(), QStringLiteral("[%1,%2,%3,%4]")
                                               .arg(json("00000000-0000-4000-8000-000000000001", noon - 60, "older"),
                                                    json("00000000-0000-4000-8000-000000000002", noon, "first tie"),
                                                    json("00000000-0000-4000-8000-000000000003", noon + 60, "newest"),
                                                    json("00000000-0000-4000-8000-000000000004", noon, "second tie"))
                                               .toUtf8());
    TranscriptionHistoryStore store;
    QStringList order;
    for (const auto& r : store.records())
        order.append(r.finalText);
    // The two records with equal times must come out as they stood in the file, which needs a
    // stable sort.
    EXPECT_EQ(order, (QStringList{QStringLiteral("newest"), QStringLiteral("first tie"), QStringLiteral("second tie"),
                                  QStringLiteral("older")}));
    const auto sections = store.sections();
    ASSERT_EQ(sections.size(), 1);
    // With a single day there is a single section, and it must keep the order of the list.
    EXPECT_EQ(sections.first().records, store.records());
}

// The first two records are forty minutes apart but on either side of local midnight. In UTC they
// are 04:30 and 05:10 of the same day, so grouping by UTC days would put them together.
TEST(TranscriptionHistoryStore, SectionsGroupByLocalDayWithFriendlyTitles)
{
    setNow(local(2026, 3, 5, 8));
    TranscriptionHistoryStore store;
    store.setRecords({record(local(2026, 3, 5, 0, 10), QStringLiteral("after midnight")),
                      record(local(2026, 3, 4, 23, 30), QStringLiteral("late")),
                      record(local(2026, 3, 3, 9), QStringLiteral("older")),
                      record(local(2025, 12, 24, 9), QStringLiteral("last year"))});
    // Titles are relative to the clock set above: its own day and the day before get a word, older
    // days the full date in capitals.
    const auto sections = store.sections();
    ASSERT_EQ(sections.size(), 4);
    const QStringList ids{sections[0].id, sections[1].id, sections[2].id, sections[3].id};
    const QStringList titles{sections[0].title, sections[1].title, sections[2].title, sections[3].title};
    EXPECT_EQ(ids, (QStringList{QStringLiteral("2026-03-05"), QStringLiteral("2026-03-04"), QStringLiteral("2026-03-03"),
                                QStringLiteral("2025-12-24")}));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("MARCH 3, 2026"),
                                   QStringLiteral("DECEMBER 24, 2025")}));
    EXPECT_TRUE(TranscriptionHistoryStore().sections().isEmpty());
}

// Exactly 500 records must pass untouched, and the 501st pushes out the last one. The two oldest
// have recordings, so the test can tell whether one too many was removed.
TEST(TranscriptionHistoryStore, PruningPast500DropsTheOldestWithItsAudio)
{
    TranscriptionHistoryStore store;
    QList<TranscriptionRecord> records;
    const QDateTime start = testplatform::clock().now();
    // Each record is a second older than the one before, so the list is already sorted newest
    // first.
    for (int i = 0; i < 500; ++i) {
        auto r = record(start.addSecs(-i));
        if (i >= 498) {
            r.audioFilename = DictationAudioArchive::fileName(r.id);
            writeAudio(r);
        }
        records.append(r);
    }
    store.setRecords(records);
    store.pruneOverflow();
    ASSERT_EQ(store.records().size(), 500);

    // Moves each record back by one place: the one at index 499 is now at 500 and falls out, and
    // the former 498 becomes the last to stay.
    records.prepend(record(start.addSecs(1)));
    store.setRecords(records);
    store.pruneOverflow();
    ASSERT_EQ(store.records().size(), 500);
    EXPECT_EQ(store.records().first().id, records.first().id);
    EXPECT_EQ(store.records().last().id, records.at(499).id);
    EXPECT_FALSE(exists(QDir(DictationAudioArchive::audioDirectory()).filePath(*records.last().audioFilename)));
    EXPECT_TRUE(exists(QDir(DictationAudioArchive::audioDirectory()).filePath(*records.at(499).audioFilename)));
    // Long enough for any scheduled save to have been written.
    advance(1s);
    EXPECT_FALSE(exists(historyFile())) << "pruning leaves the save to its caller";
}

TEST(TranscriptionHistoryStore, ABurstOfChangesGivesOneWriteAfterTheLast)
{
    TranscriptionHistoryStore store;
    auto r = record(testplatform::clock().now());
    store.setRecords({r});
    // The changes come at 0, 100 and 200 ms, and the loop ends at 300 ms, already 100 ms after the
    // last one. Each change restarts the delay; counted from the first, the save would have come
    // at 400 ms, before the check below.
    for (int i = 0; i < 3; ++i) {
        store.updateTranscript(r.id, QStringLiteral("raw %1").arg(i), QStringLiteral("final %1").arg(i));
        advance(100ms);
    }
    advance(299ms); // 399 ms after the third change
    EXPECT_FALSE(exists(historyFile()));
    advance(1ms);
    ASSERT_TRUE(exists(historyFile()));
    EXPECT_EQ(readJson(historyFile()).array().at(0).toObject().value(u"finalText").toString(), QStringLiteral("final 2"));
    // Removing the file makes a second write visible, since it would have to create the file
    // again.
    QFile::remove(historyFile());
    advance(5s);
    EXPECT_FALSE(exists(historyFile())) << "one write only";
}

TEST(TranscriptionHistoryStore, EditsTrimAndSaveOnlyWhenTheyChangeSomething)
{
    TranscriptionHistoryStore store;
    auto failed = record(testplatform::clock().now(), QString());
    failed.failureReason = QStringLiteral("Cancelled");
    auto spaces = record(testplatform::clock().now(), QStringLiteral("kept"));
    // Spaces, a line break and a no-break space: text that is empty after trimming, so there is no
    // raw text to go back to.
    spaces.rawText = QStringLiteral(" \n\u00A0 ");
    store.setRecords({failed, spaces});

    // Three calls that must change nothing: undoing to blank raw text, and two with ids the store
    // does not hold. None of them may schedule a save or overwrite the final text.
    store.undoAIEdit(spaces.id);
    store.undoAIEdit(QUuid::createUuid());
    store.updateTranscript(QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("y"));
    advance(1s);
    EXPECT_FALSE(exists(historyFile()));
    EXPECT_EQ(store.records().at(1).finalText, QStringLiteral("kept"));

    // Trimming covers Unicode white space too, here the line separator U+2028 at the end of the
    // raw text.
    store.updateTranscript(failed.id, QStringLiteral(" \n word \u2028"), QStringLiteral("\tWord.\n"));
    EXPECT_EQ(store.records().at(0).rawText, QStringLiteral("word"));
    EXPECT_EQ(store.records().at(0).finalText, QStringLiteral("Word."));
    // The record now has a transcript, so its failure reason is cleared along with the update.
    EXPECT_FALSE(store.records().at(0).failureReason.has_value());
    // Puts the raw text in place of the final one: "Word." becomes "word".
    store.undoAIEdit(failed.id);
    EXPECT_EQ(store.records().at(0).finalText, QStringLiteral("word"));
    advance(400ms);
    EXPECT_TRUE(exists(historyFile()));
}

TEST(TranscriptionHistoryStore, DeleteAndClearAllAlwaysSave)
{
    TranscriptionHistoryStore store;
    auto a = record(testplatform::clock().now());
    auto b = record(testplatform::clock().now());
    a.audioFilename = DictationAudioArchive::fileName(a.id);
    b.audioFilename = DictationAudioArchive::fileName(b.id);
    const QString audioA = writeAudio(a);
    const QString audioB = writeAudio(b);
    // The first record is listed twice, since ids in the list need not be unique.
    store.setRecords({a, b, a});

    // No record matches, yet a save is still scheduled, and the file must then hold all three
    // entries.
    store.remove(QUuid::createUuid());
    advance(400ms);
    EXPECT_EQ(readJson(historyFile()).array().size(), 3) << "deleting an unknown id still writes";

    // Takes out both entries of the id along with their shared recording, leaving the other
    // record's file in place.
    store.remove(a.id);
    EXPECT_EQ(store.records().size(), 1) << "every record with the id goes";
    EXPECT_FALSE(exists(audioA));
    EXPECT_TRUE(exists(audioB));

    store.clearAll();
    EXPECT_FALSE(exists(audioB));
    advance(400ms);
    // An empty history is written as an empty array; the file is not deleted.
    EXPECT_EQ(readFile(historyFile()), QByteArray("[]"));
}

TEST(TranscriptionRecord, HasAIEditsOnlyWhenTheWordsDiffer)
{
    struct Row
    {
        const char* raw;
        const char* final;
        bool expected;
    };
    // Both texts are compared without surrounding white space and with equivalent Unicode forms
    // treated as equal. A blank raw text gives false because there is nothing to compare with,
    // while raw text whose final text is empty counts as changed.
    const Row rows[] = {
        {"", "Hello.", false},
        {"  \n", "Hello.", false},
        {"hello", "hello", false},
        {"  hello \n", "hello", false},
        {"hello", "\thello  ", false},
        {"um so hello", "So hello.", true},
        {"hello", "", true},
        {"caf\xC3\xA9", "cafe\xCC\x81", false}, // é precomposed and decomposed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        TranscriptionRecord r;
        r.rawText = QString::fromUtf8(row.raw);
        r.finalText = QString::fromUtf8(row.final);
        EXPECT_EQ(r.hasAIEdits(), row.expected);
    }
}

TEST(TranscriptionHistoryStore, AnUndecodableFileIsSetAsideBeforeTheFirstSave)
{
    // The second entry has neither a valid id nor the other required keys, so the whole file is
    // refused although its first record is sound.
    const QByteArray broken = "[" + validRecordJson() + ",{\"id\":\"broken\"}]";
    testplatform::writeFile(historyFile(), broken);
    // Drops entries of earlier tests, so the error found below can only come from this load.
    LogStore::shared().clear();
    TranscriptionHistoryStore store;
    EXPECT_TRUE(store.records().isEmpty());
    EXPECT_EQ(readFile(historyFile()), broken) << "loading alone changes nothing";
    // Said when read, with the name its copy will take.
    const QString copy = historyFile() + QStringLiteral(".unreadable-")
                         + testplatform::clock().now().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'");
    EXPECT_TRUE(errorLogged({historyFile(), copy}));

    // Moves the clock away from the time of loading. The copy must still carry the time at which
    // the file was read, as announced in the log.
    advance(5s);
    store.setRecords({record(testplatform::clock().now())});
    // setRecords does not schedule a save by itself, so this has to follow it.
    store.schedulePersist();
    advance(400ms);
    const QStringList aside = QDir(testplatform::dataPath()).entryList({QStringLiteral("transcriptions.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(dataFile(aside.first()), copy);
    // The set-aside copy has to match byte for byte, as it is the one place where the old
    // transcripts still exist.
    EXPECT_EQ(readFile(dataFile(aside.first())), broken);
    EXPECT_EQ(readJson(historyFile()).array().size(), 1);

    // By now the file on disk is the store's own and readable, so another save must not produce
    // another copy.
    store.schedulePersist();
    advance(400ms);
    EXPECT_EQ(QDir(testplatform::dataPath()).entryList({QStringLiteral("transcriptions.json.unreadable-*")}).size(), 1)
        << "only the first save sets the file aside";
}

TEST(TranscriptionHistoryStore, ClearAllLeavesNoTranscriptOrRecordingBehind)
{
    // An unreadable file, a copy set aside from an earlier one, and the recordings of records
    // neither can name any more.
    const QByteArray broken = "[" + validRecordJson() + ",{\"id\":\"broken\"}]";
    testplatform::writeFile(historyFile(), broken);
    // Has the name pattern of a set-aside copy, so clearing must remove it. The .bak file below
    // does not and has to stay.
    testplatform::writeFile(dataFile(QStringLiteral("transcriptions.json.unreadable-20250101T000000Z")), broken);
    testplatform::writeFile(dataFile(QStringLiteral("transcriptions.json.bak")), broken);
    // The record is a temporary that never enters the store, so its recording can only be found by
    // going through the folder.
    const QString orphan = writeAudio(record(testplatform::clock().now()));
    const QString notes = QDir(DictationAudioArchive::audioDirectory()).filePath(QStringLiteral("notes.txt"));
    testplatform::writeFile(notes, "mine");

    TranscriptionHistoryStore store;
    store.clearAll();
    advance(400ms);
    EXPECT_EQ(readFile(historyFile()), QByteArray("[]"));
    EXPECT_EQ(QDir(testplatform::dataPath()).entryList({QStringLiteral("transcriptions.json*")}, QDir::Files),
              (QStringList{QStringLiteral("transcriptions.json"), QStringLiteral("transcriptions.json.bak")}));
    EXPECT_FALSE(exists(orphan));
    EXPECT_FALSE(exists(notes)) << "the folder is the store's own: clearing leaves nothing in it";
}

// Covers both sides: without a scheduled save nothing is written, and with one it is written
// without the clock moving.
TEST(TranscriptionHistoryStore, SaveNowWritesAPendingSaveAtOnce)
{
    TranscriptionHistoryStore store;
    store.saveNow();
    EXPECT_FALSE(exists(historyFile())) << "nothing pending, nothing written";
    store.setRecords({record(testplatform::clock().now())});
    store.schedulePersist();
    store.saveNow();
    EXPECT_EQ(readJson(historyFile()).array().size(), 1);
}

} // namespace

// An older or hand-edited file of 10,000 records: decoded off the main thread, only the newest
// 500 are kept, the file stays as it was until a save, and the recordings of the records left
// out go (nothing could show or sweep them later). A dictation finished meanwhile comes first,
// a recording recovered meanwhile takes its place by its own date, and the save waits for the
// file's records.
TEST(TranscriptionHistoryStore, AHugeFileLoadsItsNewest500OffTheMainThreadByDateWithoutStrandingRecordings)
{
    QList<TranscriptionRecord> file;
    // Starts a day back, so the record dictated during loading is newer than anything in the file.
    const QDateTime start = testplatform::clock().now().addDays(-1);
    for (int i = 0; i < 10'000; ++i)
        file.append(record(start.addSecs(-60 * i), QStringLiteral("record %1").arg(i)));
    // Puts the newest record last and the oldest first. Cutting the file at its first 500 entries
    // would lose "record 0".
    std::swap(file[0], file[9'999]); // not in order: the newest must still win
    QStringList beyondTheCap;
    for (const int i : {498, 700}) { // 498 is cut only when the records written meanwhile join
        file[i].audioFilename = DictationAudioArchive::fileName(file[i].id);
        beyondTheCap.append(writeAudio(file[i]));
    }
    // Record 600 falls out but shares its id and recording with record 5, which stays. Deleting
    // the audio of what is dropped must first check that no kept record uses it.
    file[600].id = file[5].id; // ids are not unique: the kept record's recording stays
    file[600].audioFilename = DictationAudioArchive::fileName(file[5].id);
    file[5].audioFilename = file[600].audioFilename;
    const QString shared = writeAudio(file[5]);
    const QByteArray bytes = TranscriptionRecord::encodeList(file);
    // Guards the test itself: a smaller file would be decoded during construction and the loading
    // state would never be seen.
    ASSERT_GT(bytes.size(), TranscriptionHistoryStore::inlineLoadBytes);
    testplatform::writeFile(historyFile(), bytes);

    TranscriptionHistoryStore store;
    EXPECT_TRUE(store.isLoading());
    EXPECT_TRUE(store.records().isEmpty());
    const TranscriptionRecord fresh = record(testplatform::clock().now(), QStringLiteral("dictated meanwhile"));
    // Ninety seconds before the start lies between record 1 at 60 and record 2 at 120 seconds,
    // which fixes its place in the list below.
    const TranscriptionRecord recovered = record(start.addSecs(-90), QStringLiteral("recovered"));
    store.setRecords({fresh, recovered});
    store.schedulePersist();
    // The delay runs out while the store is still loading. The save has to be put off and not
    // dropped, as the end of the test relies on it.
    advance(TranscriptionHistoryStore::persistDelay);
    EXPECT_EQ(readFile(historyFile()), bytes) << "no save may replace the file before its records are in";

    // Runs the event loop while waiting; the decoded records are taken over on this thread, so a
    // blocking wait would never see loading end.
    ASSERT_TRUE(QTest::qWaitFor([&store] { return !store.isLoading(); }));
    ASSERT_EQ(store.records().size(), TranscriptionHistoryStore::maxRecords);
    QStringList texts;
    for (const auto& r : store.records())
        texts.append(r.finalText);
    EXPECT_EQ(texts.mid(0, 5), QStringList({QStringLiteral("dictated meanwhile"), QStringLiteral("record 0"),
                                            QStringLiteral("record 1"), QStringLiteral("recovered"),
                                            QStringLiteral("record 2")}));
    // The two records added meanwhile and records 0 to 497 make 500, so 498 is the first to be
    // cut.
    EXPECT_EQ(texts.last(), QStringLiteral("record 497"));
    for (const QString& path : beyondTheCap)
        EXPECT_FALSE(exists(path)) << qPrintable(path);
    EXPECT_TRUE(exists(shared));

    // No new save is requested here: the one held back during loading is still due and now writes
    // the merged list.
    advance(TranscriptionHistoryStore::persistDelay);
    const QJsonArray saved = readJson(historyFile()).array();
    ASSERT_EQ(saved.size(), TranscriptionHistoryStore::maxRecords);
    EXPECT_EQ(saved.at(0).toObject().value(u"finalText").toString(), QStringLiteral("dictated meanwhile"));
}

// Clearing during loading must win over the decoding that is already under way, whose result would
// otherwise bring back what was just cleared.
TEST(TranscriptionHistoryStore, ClearingWhileAHugeFileLoadsKeepsNothingOfIt)
{
    QList<TranscriptionRecord> file;
    for (int i = 0; i < 10'000; ++i)
        file.append(record(testplatform::clock().now().addSecs(-60 * i)));
    testplatform::writeFile(historyFile(), TranscriptionRecord::encodeList(file));
    TranscriptionHistoryStore store;
    // If loading were already over, the test would pass without having tried the overlap.
    ASSERT_TRUE(store.isLoading());
    store.clearAll();
    EXPECT_FALSE(store.isLoading());
    // The decoding ends and announces itself; its result must not come back.
    QThreadPool::globalInstance()->waitForDone();
    // The worker's announcement is handled on this thread. Without this call the list would be
    // empty simply because the result had not been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.records().isEmpty());
    advance(TranscriptionHistoryStore::persistDelay);
    EXPECT_EQ(readFile(historyFile()), QByteArray("[]"));
}
