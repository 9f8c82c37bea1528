/*
 * Streams float samples into a 16-bit WAVE file. open() writes a 44-byte header with provisional
 * sizes, append() adds samples and counts their bytes, and finish() goes back to fill in the sizes
 * from that count. The calls must come in that order; destroying the writer without finish()
 * closes the file with its data size still 0.
 */
#include "platform/wavwriter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

void putLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

WavWriter::~WavWriter()
{
    if (m_file.isOpen())
        m_file.close();
}

qint16 WavWriter::toInt16(float sample)
{
    // clamp() passes NaN through, and converting it to an integer has no defined value, so it
    // becomes silence.
    if (std::isnan(sample))
        return 0;
    // Scaling by 32767 keeps the range symmetric: 1.0 gives 32767 and -1.0 gives -32767.
    return qint16(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

bool WavWriter::open(const QString& path, const AudioFormat& format)
{
    m_file.setFileName(path);
    m_format = format;
    m_dataBytes = 0;
    if (!format.isUsable())
        return false;
    // NewOnly fails on an existing file, which is left untouched here because this writer did not
    // create it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const auto rate = quint32(std::lround(format.sampleRate));
    const auto channels = quint16(format.channelCount);
    QByteArray header;
    header.append("RIFF", 4);
    putLE32(header, 36);   // written again by finish()
    header.append("WAVEfmt ", 8);
    putLE32(header, 16);
    putLE16(header, 1);    // linear PCM
    putLE16(header, channels);
    putLE32(header, rate);
    // Two bytes a sample: 48000 Hz stereo gives 192000 bytes a second and, below, 4 bytes a frame.
    putLE32(header, rate * channels * 2);
    putLE16(header, quint16(channels * 2));
    putLE16(header, 16);
    header.append("data", 4);
    putLE32(header, 0);
    if (m_file.write(header) != header.size()) {
        discard();
        return false;
    }
    return true;
}

bool WavWriter::append(const AudioBuffer& buffer)
{
    if (!m_file.isOpen() || buffer.format.channelCount != m_format.channelCount)
        return false;
    QByteArray bytes(qsizetype(buffer.samples.size() * 2), Qt::Uninitialized);
    char* out = bytes.data();
    for (float s : buffer.samples) {
        qToLittleEndian(toInt16(s), out);
        out += 2;
    }
    if (m_file.write(bytes) != bytes.size())
        return false;
    m_dataBytes += bytes.size();
    return true;
}

bool WavWriter::finish()
{
    if (!m_file.isOpen())
        return false;
    char b[4];
    bool ok = m_file.seek(4);
    // The RIFF size leaves out its own first 8 bytes: 1000 data bytes give 1036 here and 1000 at
    // offset 40.
    qToLittleEndian(quint32(36 + m_dataBytes), b);
    ok = ok && m_file.write(b, 4) == 4 && m_file.seek(40);
    qToLittleEndian(quint32(m_dataBytes), b);
    ok = ok && m_file.write(b, 4) == 4 && m_file.flush();
    m_file.close();
    // The error is asked for after close(), which can itself fail.
    return ok && m_file.error() == QFileDevice::NoError;
}

void WavWriter::discard()
{
    if (m_file.isOpen())
        m_file.close();
    m_file.remove();
}
