/*
 * Ties recordings to history records by file name and deletes them by age or all at once. Paths
 * that come from a record pass isSafeAudioFilename() first, while the folder passes use names from
 * the directory listing. The sweep edits the caller's list in place and leaves saving to the
 * caller, who learns from the returned bool whether that is needed.
 */
#include "history/dictationaudioarchive.h"

#include "platform/defaultsstore.h"
#include "settings/dictationaudioretention.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace DictationAudioArchive {

QString audioDirectory()
{
    return AppDataDirectory::filePath(folderName.toString());
}

QString fileName(const QUuid& recordID)
{
    return uuidText(recordID) + extension.toString();
}

std::optional<int> currentRetentionDays()
{
    const auto stored = platform::service<DefaultsStore>().stringReading(retentionKey.toString());
    if (!stored)
        return 7;
    const auto retention = fromRaw<DictationAudioRetention>(*stored);
    if (!retention)
        return 7;
    return retentionDays(*retention);
}

bool isSafeAudioFilename(const TranscriptionRecord& record)
{
    if (!record.audioFilename)
        return false;
    const QString& name = *record.audioFilename;
    if (!name.endsWith(extension))
        return false;
    // The name must parse to this record's id; another record's valid name fails. Both letter
    // cases parse, so a lower-case name passes.
    const auto id = uuidFromText(name.chopped(extension.size()));
    return id && *id == record.id;
}

QString safeAudioPath(const TranscriptionRecord& record, const QString& directory)
{
    if (!isSafeAudioFilename(record))
        return {};
    return QDir(directory).filePath(*record.audioFilename);
}

bool sweepExpiredAudio(QList<TranscriptionRecord>& records, const QString& directory, std::optional<int> retentionDays,
                       const QDateTime& now)
{
    // No value means keep forever and 0 means archiving is off; neither deletes recordings already
    // there.
    if (!retentionDays || *retentionDays <= 0)
        return false;
    // Whole 24-hour days, not calendar days.
    const QDateTime cutoff = now.addSecs(-qint64(*retentionDays) * 86'400);

    bool changed = false;
    for (auto& record : records) {
        // The comparison is strict: with 7 days, a record exactly 604,800 seconds old keeps its
        // audio.
        if (!record.audioFilename || !(record.createdAt < cutoff))
            continue;
        if (const QString path = safeAudioPath(record, directory); !path.isEmpty())
            QFile::remove(path);
        // The name goes even if no file was removed, so the record does not return in the next
        // sweep.
        record.audioFilename.reset();
        changed = true;
    }

    // Collected after the expired names are cleared, so only recordings still in use are protected
    // below.
    QSet<QString> named;
    for (const auto& record : std::as_const(records))
        if (record.audioFilename)
            named.insert(*record.audioFilename);

    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QStringLiteral("caf"))
            continue;
        if (named.contains(entry.fileName()))
            continue;
        // The age test spares a fresh recording that no record in the list names yet.
        const QDateTime modified = entry.lastModified();
        if (modified.isValid() && modified < cutoff)
            QFile::remove(entry.absoluteFilePath());
    }
    return changed;
}

void removeAllAudio(const QString& directory)
{
    // An empty path makes QDir mean the working directory, whose files would then be deleted.
    if (directory.isEmpty())
        return;
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    static const Log log(u"history");
    for (const QFileInfo& entry : entries) {
        QFile file(entry.absoluteFilePath());
        if (!file.remove())
            log.error(u"could not delete %1 from the recordings folder: %2", {priv(entry.fileName()), pub(file.errorString())});
    }
}

} // namespace DictationAudioArchive
