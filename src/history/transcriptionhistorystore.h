#pragma once

#include "history/storefile.h"
#include "history/transcriptionrecord.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class Timer;

// One day of the history as the Transcripts page shows it.
struct TranscriptionDaySection
{
    QString id;     // the day key, "yyyy-MM-dd"
    QString title;  // "Today", "Yesterday" or the upper-cased date
    QList<TranscriptionRecord> records; // newest first

    friend bool operator==(const TranscriptionDaySection&, const TranscriptionDaySection&) = default;
};

// The dictation history, newest first, saved as "transcriptions.json" in the data folder with
// the recordings in "transcription-audio" (DictationAudioArchive). Main thread only.
//
// Loading keeps the newest maxRecords records of the file: a longer file (hand-edited, or from
// an older version) stays on disk until the next save writes the list as it is, but the
// recordings of the records left out are deleted as pruning deletes them (nothing could show
// or sweep them later). A file larger than inlineLoadBytes is decoded on a worker thread: the
// store starts empty, isLoading() meanwhile, and announces the records when they arrive.
// Records written meanwhile join them by date, and a save waits for the load.
//
// Writers (the dictation pipeline) add a record like this:
//
//     auto records = store.records();
//     records.prepend(record);          // createdAt = now
//     store.setRecords(records);
//     store.pruneOverflow();
//     store.purgeExpiredAudio();        // successful dictations only
//     store.schedulePersist();
class TranscriptionHistoryStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecords = 500;
    static constexpr std::chrono::milliseconds persistDelay{400};
    static constexpr std::chrono::milliseconds purgeInterval{3'600'000};
    static constexpr QStringView fileName = u"transcriptions.json";
    // 500 records of long dictations stay below this; decoding it takes a few milliseconds.
    static constexpr qsizetype inlineLoadBytes = 1 << 20;

    // Loads the file, sweeps expired audio once and starts the hourly sweep.
    explicit TranscriptionHistoryStore(QObject* parent = nullptr);
    ~TranscriptionHistoryStore() override;

    // The process's store, created and loaded on first use.
    static TranscriptionHistoryStore& shared();

    [[nodiscard]] const QList<TranscriptionRecord>& records() const { return m_records; }
    // A large file is being decoded; its records are not in records() yet.
    [[nodiscard]] bool isLoading() const { return m_loading.has_value(); }
    // Replaces the list and notifies; saves nothing by itself (call schedulePersist()).
    void setRecords(QList<TranscriptionRecord> records);

    // Grouped by local day, newest day first; recomputed on every call.
    [[nodiscard]] QList<TranscriptionDaySection> sections() const;

    void updateTranscript(const QUuid& id, const QString& rawText, const QString& finalText);
    void undoAIEdit(const QUuid& id);
    void remove(const QUuid& id);   // `delete`: the record(s) and the first one's audio
    void clearAll();
    void pruneOverflow();

    void schedulePersist();
    void persistNow();
    // Writes a pending save at once; the shell calls it when the application quits.
    void saveNow();

    // Audio archive.
    [[nodiscard]] std::optional<QString> archiveAudio(const QString& sourcePath, const QUuid& recordID);
    [[nodiscard]] std::optional<QString> audioPath(const TranscriptionRecord& record) const;
    void deleteAudio(const TranscriptionRecord& record);
    void purgeExpiredAudio();

Q_SIGNALS:
    void recordsChanged();

private:
    struct Newest
    {
        QList<TranscriptionRecord> records;
        QList<TranscriptionRecord> cut; // beyond maxRecords: only their audio is still needed
    };
    using Decoded = std::optional<Newest>;

    void load();
    // The file's records as the store keeps them: safe audio names, newest first, at most
    // maxRecords; none when the file does not decode.
    [[nodiscard]] static Decoded decodeNewest(const QByteArray& bytes);
    // Moves the records past maxRecords of a newest-first list into `cut`.
    static void cutOverflow(QList<TranscriptionRecord>& records, QList<TranscriptionRecord>& cut);
    void adopt(Decoded decoded);
    // Deletes the recordings of records left out of the list (call after m_records is cut).
    void deleteAudioOfCut(const QList<TranscriptionRecord>& cut);

    QList<TranscriptionRecord> m_records;
    std::optional<QFuture<Decoded>> m_loading;
    // A save asked for while loading, written once the file's records are in.
    bool m_persistAfterLoad = false;
    StoreFile m_file;
    std::unique_ptr<Timer> m_persistTimer;
    std::unique_ptr<Timer> m_purgeTimer;
};
