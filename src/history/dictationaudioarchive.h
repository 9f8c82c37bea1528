#pragma once

#include "history/transcriptionrecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The folder "transcription-audio" in the data folder: one "<RECORD-ID>.caf" per history
// record that kept its recording. The Transcripts page builds the same paths, so the names
// are a fixed contract.
namespace DictationAudioArchive {

inline constexpr QStringView folderName = u"transcription-audio";
inline constexpr QStringView extension = u".caf";
// Read from the defaults store at each use, so a changed setting applies at the next sweep.
inline constexpr QStringView retentionKey = u"dictationAudioRetention";

[[nodiscard]] QString audioDirectory();
// The archive's file name for a record id.
[[nodiscard]] QString fileName(const QUuid& recordID);

// Days of audio kept: 0 when off, none when forever, 7 when unset or unknown.
[[nodiscard]] std::optional<int> currentRetentionDays();

// The record's audio file path, or empty when the record has none or its name is not the
// record's own "<ID>.caf". A name read from the file is outside input: "../x" or an absolute
// path must never let a delete, sweep or extract reach another file.
[[nodiscard]] QString safeAudioPath(const TranscriptionRecord& record, const QString& audioDirectory);
[[nodiscard]] bool isSafeAudioFilename(const TranscriptionRecord& record);

// The retention sweep: clears (and deletes) the audio of records older than the cutoff and
// removes unnamed ".caf" files last modified before it. True when a record changed.
bool sweepExpiredAudio(QList<TranscriptionRecord>& records, const QString& audioDirectory,
                       std::optional<int> retentionDays, const QDateTime& now);

// Deletes every file in the folder (the recordings and whatever else was left there, such as
// partial copies); logs each file it could not delete.
void removeAllAudio(const QString& audioDirectory);

} // namespace DictationAudioArchive
