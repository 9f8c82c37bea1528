/*
 * Streams float audio into a CAF file whose whole header is written at opening, with a placeholder
 * for the data size. Appending extends the data and a frame count, and closing uses that count to
 * patch the size in place. Reopening and destruction both go through close(), so the size is
 * patched there too.
 */
#include "platform/cafwriter.h"

#include <QtEndian>

#include <cstring>

namespace {

void putBE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putBE64(QByteArray& out, quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    out.append(b, 8);
}

// Passes the double's bit pattern through the integer path, because header fields are big-endian
// even though the samples are not.
void putFloat64(QByteArray& out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    putBE64(out, bits);
}

constexpr quint32 floatFlag = 1;          // samples are floating point
constexpr quint32 littleEndianFlag = 2;

} // namespace

CafWriter::~CafWriter() { close(); }

bool CafWriter::open(const QString& path, const AudioFormat& format, QString* error)
{
    close();
    m_file.setFileName(path);
    m_format = format;
    m_frames = 0;
    if (!format.isUsable()) {
        if (error)
            *error = QStringLiteral("unusable audio format");
        return false;
    }
    // NewOnly keeps an existing file from being overwritten, and passing the permissions here
    // applies them at creation.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    QByteArray header;
    header.append("caff", 4);
    header.append(char(0)).append(char(1));   // version 1
    header.append(char(0)).append(char(0));   // flags
    header.append("desc", 4);
    putBE64(header, 32);
    putFloat64(header, format.sampleRate);
    header.append("lpcm", 4);
    putBE32(header, floatFlag | littleEndianFlag);
    putBE32(header, quint32(4 * format.channelCount));   // bytes per packet
    putBE32(header, 1);                                   // frames per packet
    putBE32(header, quint32(format.channelCount));
    putBE32(header, 32);                                  // bits per channel
    header.append("data", 4);
    // All bits set is -1 when read as signed, which AudioFileReader takes as data up to the end of
    // the file.
    putBE64(header, quint64(-1));
    putBE32(header, 0);                                   // edit count
    if (m_file.write(header) != header.size()) {
        if (error)
            *error = m_file.errorString();
        // This call created the file, so removing it loses no earlier data and frees the path for
        // another NewOnly attempt.
        m_file.close();
        m_file.remove();
        return false;
    }
    return true;
}

// Only the channel count is compared, as it decides the frame layout; matching the sample rate is
// up to the caller.
bool CafWriter::append(const AudioBuffer& buffer)
{
    if (!m_file.isOpen() || buffer.format.channelCount != m_format.channelCount)
        return false;
    QByteArray bytes(qsizetype(buffer.samples.size() * 4), Qt::Uninitialized);
    char* out = bytes.data();
    for (float s : buffer.samples) {
        qToLittleEndian(s, out);
        out += 4;
    }
    // Flushed per buffer, so that what was captured is on disk even if the process dies.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        return false;
    m_frames += buffer.frameLength();
    return true;
}

// Does nothing when no file is open, so repeated calls are harmless. For 100 stereo frames the
// size becomes 4 + 100 * 4 * 2 = 804.
void CafWriter::close()
{
    if (!m_file.isOpen())
        return;
    // The data chunk's size counts its edit-count field too.
    const qint64 dataBytes = 4 + m_frames * 4 * m_format.channelCount;
    if (m_file.seek(dataSizeOffset)) {
        char b[8];
        qToBigEndian(quint64(dataBytes), b);
        m_file.write(b, 8);
    }
    m_file.close();
}
