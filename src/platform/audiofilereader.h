#pragma once

#include "platform/audiobuffer.h"

#include <QFile>
#include <QString>

#include <optional>

// Reads linear PCM from a Core Audio Format file ('caff') or a RIFF WAVE file into float
// buffers. Integer samples of 8 to 32 bits and float samples of 32 or 64 bits are accepted,
// either byte order in CAF. Anything else (compressed audio, a broken header) does not open.
class AudioFileReader
{
public:
    [[nodiscard]] bool open(const QString& path);
    [[nodiscard]] const AudioFormat& format() const { return m_format; }
    [[nodiscard]] qint64 frameCount() const { return m_frameCount; }
    [[nodiscard]] qint64 position() const { return m_position; }
    // The next frames, at most `maxFrames`; an empty buffer at the end. None when the file
    // holds fewer bytes than its header promised or cannot be read.
    [[nodiscard]] std::optional<AudioBuffer> read(qint64 maxFrames);
    // Reads the rest of the file at once; none on any read error.
    [[nodiscard]] std::optional<AudioBuffer> readAll();

private:
    bool parseCaf();
    bool parseWav();

    QFile m_file;
    AudioFormat m_format;
    int m_bitsPerSample = 0;
    bool m_isFloat = false;
    bool m_isBigEndian = false;
    qint64 m_dataOffset = 0;
    qint64 m_frameCount = 0;
    qint64 m_position = 0;
};
