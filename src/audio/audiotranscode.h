#pragma once

#include <QString>

#include <optional>

enum class AudioTranscodeError { openFailed, writeFailed };

[[nodiscard]] QString description(AudioTranscodeError error);

// Converts a recording (CAF or WAV linear PCM) into a new 16-bit PCM WAV file in
// AudioTempFolder, named "murnavel-dict-<UUID>.wav": at the source's own rate and channels,
// or summed to mono and resampled to 16 kHz. The caller deletes the WAV when done with it.
//
// The source is never changed. Any failure after the output was created deletes it, so a
// caller never receives a partial file: a source that ends before its header says it should
// is a failure, not a shorter WAV.
namespace AudioTranscode {

struct Outcome
{
    QString path;                               // the WAV file on success
    std::optional<AudioTranscodeError> error;

    [[nodiscard]] bool ok() const { return !error; }
};

constexpr qint64 chunkFrames = 16384;
constexpr double monoRate = 16000;

[[nodiscard]] Outcome toWAVInt16(const QString& source, bool downsampleToMono16k);

} // namespace AudioTranscode
