#pragma once

#include <QByteArray>
#include <QString>

// The file one upload sends: the recording converted to 16-bit WAV, or, when the conversion
// fails, the recording itself. A converted file is deleted once its bytes are read.
struct PreparedUpload
{
    QString path;
    QString filename;   // "dictation.wav", else "dictation.<extension>" ("caf" without one)
    QString mimeType;   // "audio/wav", else "application/octet-stream"
    bool isTemporary = false;

    // Never fails: a failed conversion falls back to the recording.
    [[nodiscard]] static PreparedUpload prepare(const QString& recording, bool downsampleToMono16k);

    // Reads the whole file and deletes it when temporary (read or not). Throws
    // RecordingReadError when it cannot be read.
    [[nodiscard]] QByteArray take() const;
};
