/*
 * Keeps the history in memory and carries it to and from disk, together with the recordings.
 * load() decodes the file at once or on a worker thread, and both routes end in adopt(), which
 * merges, trims, announces and sweeps. While m_loading is set, persistNow() writes nothing and
 * only raises m_persistAfterLoad. Edits to single records change m_records, emit recordsChanged()
 * and arm a delayed save, whereas setRecords() and pruneOverflow() leave saving to the caller.
 */
#include "history/transcriptionhistorystore.h"

#include "history/dictationaudioarchive.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/privatefiles.h"
#include "platform/service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <malloc.h>

#include <algorithm>

namespace {
// Equal dates compare false both ways, as a strict ordering requires, so the stable sorts leave
// ties in their existing order.
bool newestFirst(const TranscriptionRecord& a, const TranscriptionRecord& b)
{
    return a.createdAt > b.createdAt;
}

const Log& historyFileLog()
{
    static const Log log(u"history.file");
    return log;
}
} // namespace

TranscriptionHistoryStore::TranscriptionHistoryStore(QObject* parent)
    : QObject(parent), m_file(fileName.toString())
{
    Clock& clock = platform::service<Clock>();
    m_persistTimer = clock.createTimer(this);
    m_persistTimer->setSingleShot(true);
    connect(m_persistTimer.get(), &Timer::timeout, this, &TranscriptionHistoryStore::persistNow);
    // A small file is adopted inside this call, and its sweep may call schedulePersist(), so the
    // persist timer has to exist by now.
    load();
    m_purgeTimer = clock.createTimer(this);
    connect(m_purgeTimer.get(), &Timer::timeout, this, &TranscriptionHistoryStore::purgeExpiredAudio);
    m_purgeTimer->start(purgeInterval);
}

// Defaulted here because the header only forward-declares Timer, and unique_ptr needs the full
// type to delete it.
TranscriptionHistoryStore::~TranscriptionHistoryStore() = default;

TranscriptionHistoryStore& TranscriptionHistoryStore::shared()
{
    // Lives as long as the process; never destroyed, so no timer outlives its clock at exit.
    static auto* store = new TranscriptionHistoryStore;
    return *store;
}

void TranscriptionHistoryStore::load()
{
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes || bytes->size() <= inlineLoadBytes) {
        // No bytes means an empty history, not nullopt, which adopt() would treat as a file that
        // failed to decode.
        adopt(bytes ? decodeNewest(*bytes) : Decoded(QList<TranscriptionRecord>()));
        return;
    }
    // QPromise can only be moved; sharing it keeps the worker's lambda copyable.
    auto promise = std::make_shared<QPromise<Decoded>>();
    promise->start();
    m_loading = promise->future();
    auto* watcher = new QFutureWatcher<Decoded>(this);
    // Connected before setFuture(), so a quick worker cannot finish unnoticed. The slot runs in
    // this object's thread, which keeps m_records off the worker.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // clearAll() or saveNow() may have settled the load already.
        if (m_loading)
            adopt(watcher->result());
        // The decoded file was many times the records kept; give its pages back.
        malloc_trim(0);
    });
    watcher->setFuture(*m_loading);
    // The worker captures the bytes and the promise but not the store, so it touches no member.
    QThreadPool::globalInstance()->start([promise, bytes = *bytes] {
        promise->addResult(decodeNewest(bytes));
        promise->finish();
    });
}

TranscriptionHistoryStore::Decoded TranscriptionHistoryStore::decodeNewest(const QByteArray& bytes)
{
    std::optional<QList<TranscriptionRecord>> decoded = TranscriptionRecord::decodeList(bytes);
    if (!decoded)
        return std::nullopt;
    // A name that is not the record's own "<ID>.caf" points somewhere it must not.
    for (auto& record : *decoded)
        if (record.audioFilename && !DictationAudioArchive::isSafeAudioFilename(record))
            record.audioFilename.reset();
    std::stable_sort(decoded->begin(), decoded->end(), newestFirst);
    Newest newest{std::move(*decoded), {}};
    cutOverflow(newest.records, newest.cut);
    // resize() keeps the capacity of the longer list; this releases it.
    newest.records.squeeze();
    return newest;
}

void TranscriptionHistoryStore::cutOverflow(QList<TranscriptionRecord>& records, QList<TranscriptionRecord>& cut)
{
    if (records.size() <= maxRecords)
        return;
    // Only records with a recording are worth passing on; the rest vanish in resize(). With 503
    // records, indexes 500 to 502 are examined, so the list must already be sorted or newer
    // records would be lost.
    for (qsizetype i = maxRecords; i < records.size(); ++i)
        if (records.at(i).audioFilename)
            cut.append(std::move(records[i]));
    records.resize(maxRecords);
}

void TranscriptionHistoryStore::adopt(Decoded decoded)
{
    // Cleared before the signal below, so listeners see isLoading() as false and a save can write
    // again.
    m_loading.reset();
    if (decoded) {
        // Records written while a large file loaded are mostly newer than all of it, but a
        // recording recovered from before the launch carries its own, older date.
        QList<TranscriptionRecord> merged = std::move(m_records);
        // Records already in memory go first, so on equal dates they stay ahead of those from the
        // file.
        merged.append(std::move(decoded->records));
        std::stable_sort(merged.begin(), merged.end(), newestFirst);
        // Merging can overflow again: 3 records added during the load plus 500 from the file push
        // out 3 more, which join those cut while decoding.
        cutOverflow(merged, decoded->cut);
        m_records = std::move(merged);
        deleteAudioOfCut(decoded->cut);
    } else {
        m_file.markUndecodable();
    }
    Q_EMIT recordsChanged();
    purgeExpiredAudio();
    if (std::exchange(m_persistAfterLoad, false))
        schedulePersist();
}

void TranscriptionHistoryStore::setRecords(QList<TranscriptionRecord> records)
{
    m_records = std::move(records);
    Q_EMIT recordsChanged();
}

QList<TranscriptionDaySection> TranscriptionHistoryStore::sections() const
{
    // Read once, so every title is judged against the same day even if midnight passes during the
    // loop.
    const QDate today = platform::service<Clock>().now().toLocalTime().date();
    // Year, month and day with leading zeros sort as text in date order, so walking the map's keys
    // backwards gives the newest day first.
    const auto dayKey = [](const QDateTime& at) { return at.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); };

    QMap<QString, QList<TranscriptionRecord>> byDay;
    for (const auto& record : m_records)
        byDay[dayKey(record.createdAt)].append(record);

    QList<TranscriptionDaySection> out;
    const QStringList keys = byDay.keys();
    for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
        auto records = byDay.value(*key);
        // setRecords() takes a list in whatever order, so each day is sorted again. A day is never
        // empty, since its key is created by an append.
        std::stable_sort(records.begin(), records.end(), newestFirst);
        const QDate date = records.first().createdAt.toLocalTime().date();
        QString title;
        if (date == today)
            title = QStringLiteral("Today");
        else if (date == today.addDays(-1))
            title = QStringLiteral("Yesterday");
        else
            title = QLocale().toUpper(QLocale().toString(date, QStringLiteral("MMMM d, yyyy")));
        out.append({*key, title, std::move(records)});
    }
    return out;
}

void TranscriptionHistoryStore::updateTranscript(const QUuid& id, const QString& rawText, const QString& finalText)
{
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r.id == id; });
    if (it == m_records.end())
        return;
    it->rawText = trimmedText(rawText);
    it->finalText = trimmedText(finalText);
    // An earlier failure no longer describes a record that has been given a new transcript.
    it->failureReason.reset();
    Q_EMIT recordsChanged();
    schedulePersist();
}

void TranscriptionHistoryStore::undoAIEdit(const QUuid& id)
{
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r.id == id; });
    if (it == m_records.end())
        return;
    const QString raw = trimmedText(it->rawText);
    // Without raw text there is nothing to go back to, so the final text stays. Otherwise both
    // texts match afterwards and hasAIEdits() turns false.
    if (raw.isEmpty())
        return;
    it->finalText = raw;
    Q_EMIT recordsChanged();
    schedulePersist();
}

void TranscriptionHistoryStore::remove(const QUuid& id)
{
    auto it = std::find_if(m_records.cbegin(), m_records.cend(), [&](const auto& r) { return r.id == id; });
    // The path is derived from the record, so the audio must go before removeIf() discards it. An
    // unknown id deletes nothing but still notifies and schedules a save.
    if (it != m_records.cend())
        deleteAudio(*it);
    m_records.removeIf([&](const auto& r) { return r.id == id; });
    Q_EMIT recordsChanged();
    schedulePersist();
}

void TranscriptionHistoryStore::clearAll()
{
    // What a pending load would bring is erased with the file.
    m_loading.reset();
    m_records.clear();
    // Every record goes with every recording, also those of an unreadable file and of the
    // copies set aside from earlier ones.
    m_file.remove();
    m_file.removeSetAsideCopies();
    DictationAudioArchive::removeAllAudio(DictationAudioArchive::audioDirectory());
    Q_EMIT recordsChanged();
    // The delayed save then writes an empty list in place of the removed file.
    schedulePersist();
}

void TranscriptionHistoryStore::pruneOverflow()
{
    // Cuts from the end, so a new record has to be prepended before this call or it may be the one
    // dropped.
    if (m_records.size() <= maxRecords)
        return;
    QList<TranscriptionRecord> cut;
    cutOverflow(m_records, cut);
    deleteAudioOfCut(cut);
    Q_EMIT recordsChanged();
}

void TranscriptionHistoryStore::deleteAudioOfCut(const QList<TranscriptionRecord>& cut)
{
    // The file is named by the id, which a kept record may share (ids are not unique).
    QSet<QString> named;
    for (const auto& record : std::as_const(m_records))
        if (record.audioFilename)
            named.insert(*record.audioFilename);
    for (const auto& record : cut)
        if (record.audioFilename && !named.contains(*record.audioFilename))
            deleteAudio(record);
}

void TranscriptionHistoryStore::schedulePersist()
{
    // Only arms the single-shot timer; the write happens when persistNow() runs.
    m_persistTimer->start(persistDelay);
}

void TranscriptionHistoryStore::persistNow()
{
    // This call also settles a save still waiting on the timer, which would otherwise write the
    // same list twice.
    m_persistTimer->stop();
    if (m_loading) {
        // Writing now would replace the file with only what was added since the start.
        m_persistAfterLoad = true;
        return;
    }
    m_file.write(TranscriptionRecord::encodeList(m_records));
}

void TranscriptionHistoryStore::saveNow()
{
    // During a load persistNow() may have stopped the timer and left only the flag, so both are
    // tested.
    if (!m_persistTimer->isActive() && !m_persistAfterLoad)
        return;
    if (m_loading) {
        // Quitting: the records of the file are needed for the save.
        QFuture<Decoded> loading = *m_loading;
        // Blocks until the worker is done. The watcher's later signal finds m_loading empty and
        // does not adopt a second time.
        loading.waitForFinished();
        adopt(loading.result());
    }
    // adopt() has cleared m_loading, so this writes now and stops a timer that adopt() may have
    // started.
    persistNow();
}

std::optional<QString> TranscriptionHistoryStore::archiveAudio(const QString& sourcePath, const QUuid& recordID)
{
    // Only a stored 0 matches; an empty optional, meaning forever, does not equal 0 and goes on to
    // archive.
    if (DictationAudioArchive::currentRetentionDays() == 0)
        return std::nullopt;
    const QString name = DictationAudioArchive::fileName(recordID);
    const QString directory = DictationAudioArchive::audioDirectory();
    PrivateFiles::ensureFolder(directory);
    const QString target = QDir(directory).filePath(name);
    // Archiving a record's own file again must not delete it before the copy.
    if (QFileInfo(sourcePath).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && QFileInfo::exists(target))
        return name;
    // QFile::copy() refuses to overwrite, so an earlier recording for this id has to go first.
    QFile::remove(target);
    if (!QFile::copy(sourcePath, target)) {
        historyFileLog().error(u"could not archive the recording as %1", {pub(target)});
        return std::nullopt;
    }
    // The copy keeps the source's mode: recordings are the user's words, owner-only.
    PrivateFiles::narrowTree(target);
    // No record is changed here; the caller has to store this name in audioFilename, or a later
    // sweep sees the file as unnamed.
    return name;
}

std::optional<QString> TranscriptionHistoryStore::audioPath(const TranscriptionRecord& record) const
{
    const QString path = DictationAudioArchive::safeAudioPath(record, DictationAudioArchive::audioDirectory());
    // A record can still name a recording that has disappeared from the folder, so the file itself
    // is checked too.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

// Leaves audioFilename set, so it suits records that are about to be dropped.
void TranscriptionHistoryStore::deleteAudio(const TranscriptionRecord& record)
{
    if (const QString path = DictationAudioArchive::safeAudioPath(record, DictationAudioArchive::audioDirectory()); !path.isEmpty())
        QFile::remove(path);
}

void TranscriptionHistoryStore::purgeExpiredAudio()
{
    const bool changed = DictationAudioArchive::sweepExpiredAudio(m_records, DictationAudioArchive::audioDirectory(),
                                                                  DictationAudioArchive::currentRetentionDays(),
                                                                  platform::service<Clock>().now());
    // Removing only unnamed files leaves the records as they were, so nothing is announced or
    // saved.
    if (changed) {
        Q_EMIT recordsChanged();
        schedulePersist();
    }
}
