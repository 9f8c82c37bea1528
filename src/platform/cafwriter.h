#pragma once

#include "platform/audiobuffer.h"

#include <QFile>
#include <QString>

// Writes a Core Audio Format file of 32-bit float little-endian linear PCM, channels
// interleaved: the 'caff' file header, a 'desc' chunk and one 'data' chunk.
//
// The data chunk is opened with the size -1 ("runs to the end of the file"), which the format
// allows for the last chunk, so a file cut short by a crash still reads; close() writes the
// real size.
class CafWriter
{
public:
    CafWriter() = default;
    ~CafWriter();
    CafWriter(const CafWriter&) = delete;
    CafWriter& operator=(const CafWriter&) = delete;

    // Creates a new owner-only file; fails when it exists or cannot be made.
    [[nodiscard]] bool open(const QString& path, const AudioFormat& format, QString* error = nullptr);
    // The buffer must have the format the file was opened with.
    [[nodiscard]] bool append(const AudioBuffer& buffer);
    void close();

    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] qint64 framesWritten() const { return m_frames; }
    [[nodiscard]] const AudioFormat& format() const { return m_format; }

    static constexpr qint64 dataSizeOffset = 8 + 12 + 32 + 4;   // where the data chunk's size sits

private:
    QFile m_file;
    AudioFormat m_format;
    qint64 m_frames = 0;
};
