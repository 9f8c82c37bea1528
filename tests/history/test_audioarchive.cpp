/*
 * Checks how long dictation recordings are kept and which files the archive may touch. The tests
 * write small files into the audio folder, set the retention in the test defaults and move the
 * test clock; they then call the archive's sweep directly or let the history store run it on load,
 * on its timer or on request. Ages are judged against that clock and not real time, so record
 * dates and file times are set explicitly. Clearing a record's audio name also has to lead to a
 * saved history file, which appears once the store's delay has passed.
 */
#include "history/dictationaudioarchive.h"
#include "history/transcriptionhistorystore.h"
#include "historytesthelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace historytest;

namespace {

const QString historyFile() { return dataFile(QStringLiteral("transcriptions.json")); }
QString audioFile(const QString& name) { return QDir(DictationAudioArchive::audioDirectory()).filePath(name); }

void setRetention(const QVariant& value)
{
    testplatform::defaults().setValue(QStringLiteral("dictationAudioRetention"), value);
}

QDateTime now() { return testplatform::clock().now(); }

// Builds a record together with its recording on disk. The record's date and the file's
// modification time are separate arguments, so a test can make them disagree; the default for the
// file is the test clock's time at the call.
TranscriptionRecord recordWithAudio(const QDateTime& createdAt, const QDateTime& fileModified = now())
{
    TranscriptionRecord r;
    r.id = QUuid::createUuid();
    r.createdAt = createdAt;
    r.finalText = QStringLiteral("text");
    r.appDisplayName = QStringLiteral("Notes");
    r.audioFilename = DictationAudioArchive::fileName(r.id);
    testplatform::writeFile(audioFile(*r.audioFilename), "caf");
    // setFileTime works on an open file only, and the time is set after the content because
    // writing would change it again.
    QFile file(audioFile(*r.audioFilename));
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(fileModified, QFileDevice::FileModificationTime));
    return r;
}

// Writes a file in the audio folder that belongs to no record, so its modification time is the one
// date it has.
void writeStray(const QString& name, const QDateTime& modified)
{
    testplatform::writeFile(audioFile(name), "stray");
    QFile file(audioFile(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST(DictationAudioArchive, RetentionDaysFollowTheStoredSetting)
{
    struct Row
    {
        const char* name;
        QVariant stored;
        // No value means there is no limit, whereas 0 means nothing is archived. The two must not
        // be mixed up.
        std::optional<int> days;
    };
    // Anything that is not one of the known words falls back to seven days. That includes the
    // number 30, which is not read as thirty days.
    const Row rows[] = {
        {"nothing stored", QVariant(), 7},
        {"off", QStringLiteral("off"), 0},
        {"oneDay", QStringLiteral("oneDay"), 1},
        {"sevenDays", QStringLiteral("sevenDays"), 7},
        {"thirtyDays", QStringLiteral("thirtyDays"), 30},
        {"forever", QStringLiteral("forever"), std::nullopt},
        {"unknown text", QStringLiteral("weekly"), 7},
        {"a number", 30, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setRetention(row.stored);
        EXPECT_EQ(DictationAudioArchive::currentRetentionDays(), row.days);
    }
}

TEST(DictationAudioArchive, ArchiveCopiesUnderTheRecordIdUnlessRetentionIsOff)
{
    // One store is used throughout, so the change from off to sevenDays also shows that the
    // setting is read at each call and not once at construction.
    TranscriptionHistoryStore store;
    const QString source = QDir(testplatform::homePath()).filePath(QStringLiteral("recording.caf"));
    testplatform::writeFile(source, "first take");
    const QUuid id = QUuid::createUuid();

    setRetention(QStringLiteral("off"));
    EXPECT_FALSE(store.archiveAudio(source, id).has_value());
    EXPECT_FALSE(exists(DictationAudioArchive::audioDirectory())) << "nothing copied, no folder made";

    setRetention(QStringLiteral("sevenDays")); // a changed setting applies at the next archive
    const auto name = store.archiveAudio(source, id);
    ASSERT_TRUE(name.has_value());
    // The name is the record's id in upper case without braces. Later checks compare names with
    // this form.
    EXPECT_EQ(*name, id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf"));
    EXPECT_EQ(readFile(audioFile(*name)), QByteArray("first take"));
    EXPECT_TRUE(exists(source)) << "the recording stays the caller's";

    testplatform::writeFile(source, "second take");
    EXPECT_EQ(store.archiveAudio(source, id), name);
    EXPECT_EQ(readFile(audioFile(*name)), QByteArray("second take")) << "archiving again replaces the file";

    // Source and destination are the same file here. Removing the old destination before copying
    // would destroy the recording.
    EXPECT_EQ(store.archiveAudio(audioFile(*name), id), name);
    EXPECT_EQ(readFile(audioFile(*name)), QByteArray("second take")) << "its own file is not deleted first";

    // A source that cannot be read gives no name, so a record never points to a recording that was
    // not made.
    EXPECT_FALSE(store.archiveAudio(source + QStringLiteral(".missing"), QUuid::createUuid()).has_value());
}

TEST(DictationAudioArchive, AudioPathOnlyForAFileThatExists)
{
    TranscriptionHistoryStore store;
    auto withFile = recordWithAudio(now());
    auto withoutName = withFile;
    withoutName.audioFilename.reset();
    EXPECT_EQ(store.audioPath(withFile), audioFile(*withFile.audioFilename));
    EXPECT_FALSE(store.audioPath(withoutName).has_value());
    // The record still carries its name after this, so the empty answer below comes from looking
    // at the disk.
    QFile::remove(audioFile(*withFile.audioFilename));
    EXPECT_FALSE(store.audioPath(withFile).has_value());
}

// One sweep per retention setting over the same folder: record audio just past and exactly at
// a seven-day limit, ".caf" files no record names, and files of other extensions.
TEST(DictationAudioArchive, SweepRemovesWhatTheRetentionNoLongerCovers)
{
    struct Row
    {
        const char* retention;
        // What should be left after the sweep: three record recordings aged seven days and one
        // second, exactly seven days, and one second under a day, then two stray files aged ten
        // and two days.
        bool pastSevenDaysKept, atSevenDaysKept, yesterdayKept, stray10DaysKept, stray2DaysKept;
    };
    // With oneDay the limit is 86,400 seconds, so the recording aged 86,399 stays and both
    // week-old ones go. Under "off" nothing is removed: it stops new recordings but leaves the
    // existing ones.
    const Row rows[] = {
        {"sevenDays", false, true, true, false, true},
        {"oneDay", false, false, true, false, false},
        {"thirtyDays", true, true, true, true, true},
        {"off", true, true, true, true, true},
        {"forever", true, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.retention);
        // Every row starts from an empty folder; files left by the previous setting would spoil
        // the checks.
        testplatform::reset();
        setRetention(QString::fromLatin1(row.retention));
        // Taken once and passed to the sweep as its current time, so the distances of a single
        // second are exact.
        const QDateTime t = now();
        const qint64 week = 7 * 86'400;
        // File dates never decide for a record's own audio: the old file of yesterday's
        // record and the new file of last week's record are judged by the records' dates.
        QList<TranscriptionRecord> records{recordWithAudio(t.addSecs(-week - 1), t),
                                           recordWithAudio(t.addSecs(-week)),
                                           recordWithAudio(t.addSecs(-86'399), t.addDays(-40))};
        writeStray(QStringLiteral("00000000-0000-4000-8000-00000000000A.caf"), t.addDays(-10));
        writeStray(QStringLiteral("00000000-0000-4000-8000-00000000000B.caf"), t.addDays(-2));
        writeStray(QStringLiteral("old.CAF"), t.addDays(-300));
        writeStray(QStringLiteral("old.wav"), t.addDays(-300));
        writeStray(QStringLiteral("old.caf.bak"), t.addDays(-300));

        // Copied before the sweep, which clears the names of expired records; afterwards the list
        // could no longer say which files to look for.
        const auto names = [&] {
            QStringList n;
            for (const auto& r : records)
                n.append(*r.audioFilename);
            return n;
        }();
        const bool changed = DictationAudioArchive::sweepExpiredAudio(records, DictationAudioArchive::audioDirectory(),
                                                                      DictationAudioArchive::currentRetentionDays(), t);
        const bool expectations[] = {row.pastSevenDaysKept, row.atSevenDaysKept, row.yesterdayKept};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Name and file must go together: a name without a file or a file without a name would
            // be a half-done removal.
            EXPECT_EQ(records[i].audioFilename.has_value(), expectations[i]);
            EXPECT_EQ(exists(audioFile(names[i])), expectations[i]);
        }
        // The sweep reports whether it changed a record. The oldest recording is the first to
        // expire, so its fate alone tells: if it stays, the others stay as well.
        EXPECT_EQ(changed, !row.pastSevenDaysKept);
        EXPECT_EQ(exists(audioFile(QStringLiteral("00000000-0000-4000-8000-00000000000A.caf"))), row.stray10DaysKept);
        EXPECT_EQ(exists(audioFile(QStringLiteral("00000000-0000-4000-8000-00000000000B.caf"))), row.stray2DaysKept);
        // The extension is compared with its case, so even a file 300 days old is left alone when
        // it ends in .CAF, .wav or .caf.bak.
        EXPECT_TRUE(exists(audioFile(QStringLiteral("old.CAF"))));
        EXPECT_TRUE(exists(audioFile(QStringLiteral("old.wav"))));
        EXPECT_TRUE(exists(audioFile(QStringLiteral("old.caf.bak"))));
    }
}

TEST(DictationAudioArchive, OnlyASweepThatClearedARecordSaves)
{
    TranscriptionHistoryStore store;
    store.setRecords({recordWithAudio(now())});
    writeStray(QStringLiteral("stray.caf"), now().addDays(-30));
    store.purgeExpiredAudio();
    EXPECT_FALSE(exists(audioFile(QStringLiteral("stray.caf"))));
    // Well past the save delay of 400 ms, so a save that had been scheduled would have been
    // written by now.
    advance(1s);
    EXPECT_FALSE(exists(historyFile())) << "removing stray files alone saves nothing";

    // Eight days is past the seven that apply when nothing is stored, so this time a record loses
    // its audio name and a save follows.
    store.setRecords({recordWithAudio(now().addDays(-8))});
    store.purgeExpiredAudio();
    advance(400ms);
    ASSERT_TRUE(exists(historyFile()));
    // The key is left out altogether, not written as null.
    EXPECT_FALSE(readJson(historyFile()).array().at(0).toObject().contains(u"audioFilename"));
}

TEST(DictationAudioArchive, TheHourlySweepRunsFromTheStore)
{
    const QDateTime created = now();
    TranscriptionHistoryStore store;
    const auto record = recordWithAudio(created);
    store.setRecords({record});

    // The record was created at the starting time, so it is exactly seven days old at this sweep.
    // The limit itself still counts as covered.
    advance(std::chrono::hours(7 * 24)); // the sweep at exactly seven days keeps it
    EXPECT_TRUE(store.records().first().audioFilename.has_value());
    EXPECT_FALSE(exists(historyFile()));

    // The next sweep comes an hour later and finds the recording seven days and one hour old.
    // Nothing calls the store in between; moving the clock is enough.
    advance(std::chrono::hours(1));
    EXPECT_FALSE(store.records().first().audioFilename.has_value());
    EXPECT_FALSE(exists(audioFile(*record.audioFilename)));
    advance(400ms);
    EXPECT_TRUE(exists(historyFile()));
}

// The store is only constructed here, with no clock step and no purge, so the sweep must have been
// part of loading.
TEST(DictationAudioArchive, LoadingSweepsOnce)
{
    const QDateTime old = now().addDays(-8);
    const auto record = recordWithAudio(old);
    testplatform::writeFile(historyFile(), TranscriptionRecord::encodeList({record}));
    TranscriptionHistoryStore store;
    EXPECT_FALSE(store.records().first().audioFilename.has_value());
    EXPECT_FALSE(exists(audioFile(*record.audioFilename)));
}

// A name in the file is outside input: only the record's own "<ID>.caf" may reach the disk.
TEST(DictationAudioArchive, AudioNamesFromTheFileCannotReachOtherFiles)
{
    setRetention(QStringLiteral("oneDay"));
    const QString outside = QDir(testplatform::homePath()).filePath(QStringLiteral("precious.caf"));
    const QString victim = QStringLiteral("0E7D3A55-3C52-4A0D-8E8C-62D1A6A3B8F1.caf");
    struct Row
    {
        const char* name;
        QString audioFilename;
        // Whether the name survives loading. Names that are not the record's own are dropped,
        // while the record itself stays.
        bool kept;
    };
    const Row rows[] = {
        {"parent path", QStringLiteral("../../home/precious.caf"), false},
        {"absolute path", outside, false},
        {"another record's file", victim, false},
        {"no extension", QStringLiteral("6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10"), false},
        {"own file", QStringLiteral("6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10.caf"), true},
        {"own file, lower-case hex", QStringLiteral("6f1c2b7e-7c1d-4b59-9d54-2e4f0c8a9b10.caf"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Also clears the stored retention, which is why it is set again right after.
        testplatform::reset();
        setRetention(QStringLiteral("oneDay"));
        testplatform::writeFile(outside, "keep me");
        testplatform::writeFile(audioFile(victim), "keep me too");
        TranscriptionRecord r;
        r.id = QUuid(QStringLiteral("{6F1C2B7E-7C1D-4B59-9D54-2E4F0C8A9B10}"));
        r.createdAt = now().addDays(-3);
        r.audioFilename = row.audioFilename;
        // The same record twice, so that removing by id has more than one entry to deal with.
        testplatform::writeFile(historyFile(), TranscriptionRecord::encodeList({r, r}));

        // The record is three days old. Under oneDay the sweep on loading would clear even a valid
        // name, and the check of the kept names would say nothing about validation.
        setRetention(QStringLiteral("forever"));
        TranscriptionHistoryStore store;
        EXPECT_EQ(store.records().first().audioFilename.has_value(), row.kept);
        // Empty for the accepted names as well, because no recording was ever written for this
        // record.
        EXPECT_FALSE(store.audioPath(store.records().first()).has_value());
        store.deleteAudio(r); // as a writer holding the raw record would
        // Now the record is expired, so the purge and the removal below both have cause to delete
        // its audio. Neither may follow the name to another file.
        setRetention(QStringLiteral("oneDay"));
        store.purgeExpiredAudio();
        store.remove(r.id);
        EXPECT_EQ(readFile(outside), QByteArray("keep me"));
        EXPECT_EQ(readFile(audioFile(victim)), QByteArray("keep me too"));
        // Clearing everything takes every recording of the folder, and nothing outside it.
        store.clearAll();
        EXPECT_EQ(readFile(outside), QByteArray("keep me"));
        // Gone now, although no record named it: clearing works on the folder and not on the list.
        EXPECT_FALSE(QFile::exists(audioFile(victim)));
    }
}

} // namespace
