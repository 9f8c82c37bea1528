#pragma once

#include "platform/audiobuffer.h"

#include <QFile>
#include <QString>

// Writes a RIFF WAVE file of 16-bit signed little-endian linear PCM (format tag 1) from float
// buffers. Samples beyond full scale are clipped; finish() writes the chunk sizes.
class WavWriter
{
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates a new owner-only file; fails when it exists or cannot be made.
    [[nodiscard]] bool open(const QString& path, const AudioFormat& format);
    [[nodiscard]] bool append(const AudioBuffer& buffer);
    // Writes the sizes and closes; false when the file could not be completed.
    [[nodiscard]] bool finish();
    // Closes and deletes the file (a failure to delete is ignored).
    void discard();

    [[nodiscard]] static qint16 toInt16(float sample);

private:
    QFile m_file;
    AudioFormat m_format;
    qint64 m_dataBytes = 0;
};
