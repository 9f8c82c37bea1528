/*
 * Turns CAF and WAVE files into interleaved float buffers in two stages. Opening looks at the
 * leading signature, lets the matching chunk walker work out the format, sample encoding, data
 * offset and frame count, and leaves the file on its first sample. Reading then takes whole frames
 * in sequence from there and decodes them one sample at a time, advancing a frame counter
 * alongside the file's own position.
 */
#include "platform/audiofilereader.h"

#include <QtEndian>

#include <cstring>

namespace {

quint32 be32(const char* p) { return qFromBigEndian<quint32>(p); }
quint64 be64(const char* p) { return qFromBigEndian<quint64>(p); }
quint32 le32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const char* p) { return qFromLittleEndian<quint16>(p); }

// Bytes are first put in little-endian order, so one path below serves both byte orders. The width
// must have passed validEncoding: the scratch array holds eight bytes, and a float that is not 32
// bits wide is taken as 64.
float decode(const char* p, int bits, bool isFloat, bool bigEndian)
{
    unsigned char b[8];
    const int n = bits / 8;
    for (int i = 0; i < n; ++i)   // to little-endian
        b[i] = static_cast<unsigned char>(bigEndian ? p[n - 1 - i] : p[i]);
    if (isFloat) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, b, 4);
            return f;
        }
        double d;
        std::memcpy(&d, b, 8);
        return float(d);
    }
    if (bits == 8)   // WAVE's 8-bit samples are unsigned
        return (float(b[0]) - 128.0f) / 128.0f;
    // Builds the value from the top byte down, then folds the upper half to negatives. With 16
    // bits, 0x8000 is 32768, less 65536 gives -32768 and so -1.0, while 0x7FFF gives 32767/32768,
    // just under 1.
    qint64 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[i];
    const qint64 sign = qint64(1) << (bits - 1);
    if (v & sign)
        v -= sign << 1;
    return float(double(v) / double(sign));
}

// Only whole-byte widths pass, which keeps the bits / 8 divisions exact.
bool validEncoding(int bits, bool isFloat)
{
    return isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

} // namespace

bool AudioFileReader::open(const QString& path)
{
    m_file.setFileName(path);
    m_position = 0;
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    // Peeking does not move the read position; a file too short for either signature is refused.
    const QByteArray magic = m_file.peek(12);
    const bool ok = magic.startsWith("caff") ? parseCaf()
        : (magic.startsWith("RIFF") && magic.mid(8, 4) == "WAVE") ? parseWav()
                                                                 : false;
    // The parsers check structure, while the rate and sample width are checked here for both. The
    // seek matters because read() never seeks, and closing on failure is what makes a later read()
    // return none.
    if (!ok || !m_format.isUsable() || !validEncoding(m_bitsPerSample, m_isFloat)
        || !m_file.seek(m_dataOffset)) {
        m_file.close();
        return false;
    }
    return true;
}

// Walks the chunks after the 8-byte file header, each with a 4-byte type and a big-endian 64-bit
// size. The walk ends at the data chunk, so the description has to come before it.
bool AudioFileReader::parseCaf()
{
    if (!m_file.seek(8))
        return false;
    bool haveDesc = false;
    while (true) {
        const QByteArray head = m_file.read(12);
        if (head.size() < 12)
            return false;
        const QByteArray type = head.left(4);
        // Signed, so that an all-ones size becomes the -1 tested for below.
        const auto size = qint64(be64(head.constData() + 4));
        if (type == "desc") {
            const QByteArray d = m_file.read(32);
            if (d.size() < 32 || d.mid(8, 4) != "lpcm")
                return false;
            double rate;
            const quint64 bits = be64(d.constData());
            // The rate is a big-endian double: its bits are swapped as an integer, then copied
            // without numeric conversion.
            std::memcpy(&rate, &bits, 8);
            const quint32 flags = be32(d.constData() + 12);
            const quint32 bytesPerPacket = be32(d.constData() + 16);
            const quint32 framesPerPacket = be32(d.constData() + 20);
            m_format = {rate, int(be32(d.constData() + 24))};
            m_bitsPerSample = int(be32(d.constData() + 28));
            m_isFloat = flags & 1;
            m_isBigEndian = !(flags & 2);
            // Stereo 24-bit must give 2 * 24 / 8 = 6 bytes per packet; samples padded to four
            // bytes would give 8 and are refused.
            if (framesPerPacket != 1 || m_format.channelCount <= 0
                || bytesPerPacket != quint32(m_format.channelCount * m_bitsPerSample / 8))
                return false;   // packed or padded layouts are not ours
            haveDesc = true;
            if (size > 32 && !m_file.seek(m_file.pos() + size - 32))
                return false;
        } else if (type == "data") {
            if (!haveDesc || !m_format.isUsable())
                return false;
            m_dataOffset = m_file.pos() + 4;   // after the edit count
            const qint64 bytesPerFrame = qint64(m_format.channelCount) * (m_bitsPerSample / 8);
            // -1: the chunk runs to the end of the file (a recording that was never closed).
            const qint64 dataBytes = size == -1 ? m_file.size() - m_dataOffset : size - 4;
            if (dataBytes < 0 || bytesPerFrame <= 0)
                return false;
            // Division drops a trailing partial frame. A size of 806 less the edit count is 802
            // bytes, which at 4 bytes per frame makes 200 frames.
            m_frameCount = dataBytes / bytesPerFrame;
            return true;
        } else {
            if (size < 0 || !m_file.seek(m_file.pos() + size))
                return false;
        }
    }
}

// The same walk under RIFF rules: 8-byte headers, little-endian 32-bit sizes, and a pad byte after
// odd-sized chunks that the size does not count.
bool AudioFileReader::parseWav()
{
    if (!m_file.seek(12))
        return false;
    bool haveFmt = false;
    while (true) {
        const QByteArray head = m_file.read(8);
        if (head.size() < 8)
            return false;
        const QByteArray type = head.left(4);
        const qint64 size = le32(head.constData() + 4);
        if (type == "fmt ") {
            const QByteArray f = m_file.read(size);
            if (f.size() < 16)
                return false;
            quint16 tag = le16(f.constData());
            if (tag == 0xFFFE && f.size() >= 26)   // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                tag = le16(f.constData() + 24);
            if (tag != 1 && tag != 3)
                return false;
            m_format = {double(le32(f.constData() + 4)), int(le16(f.constData() + 2))};
            m_bitsPerSample = le16(f.constData() + 14);
            m_isFloat = tag == 3;
            m_isBigEndian = false;
            haveFmt = true;
            // Without skipping the pad byte, the next header would be read one byte off.
            if (size & 1)
                m_file.read(1);
        } else if (type == "data") {
            if (!haveFmt)
                return false;
            m_dataOffset = m_file.pos();
            const qint64 bytesPerFrame = qint64(m_format.channelCount) * (m_bitsPerSample / 8);
            if (bytesPerFrame <= 0)
                return false;
            m_frameCount = size / bytesPerFrame;
            return true;
        } else {
            if (!m_file.seek(m_file.pos() + size + (size & 1)))
                return false;
        }
    }
}

std::optional<AudioBuffer> AudioFileReader::read(qint64 maxFrames)
{
    if (!m_file.isOpen())
        return std::nullopt;
    AudioBuffer buffer;
    buffer.format = m_format;
    // With 1000 frames in the file and 900 read, a request for 512 yields 100. A negative request
    // counts as zero and gives an empty buffer.
    const qint64 frames = qMax<qint64>(0, qMin(maxFrames, m_frameCount - m_position));
    if (frames == 0)
        return buffer;
    const int bytesPerSample = m_bitsPerSample / 8;
    const qint64 wanted = frames * m_format.channelCount * bytesPerSample;
    const QByteArray bytes = m_file.read(wanted);
    // A short read discards what did arrive, so callers never get a partly filled buffer.
    if (bytes.size() != wanted)
        return std::nullopt;
    buffer.samples.resize(std::size_t(frames * m_format.channelCount));
    const char* p = bytes.constData();
    for (float& s : buffer.samples) {
        s = decode(p, m_bitsPerSample, m_isFloat, m_isBigEndian);
        p += bytesPerSample;
    }
    m_position += frames;
    return buffer;
}

std::optional<AudioBuffer> AudioFileReader::readAll()
{
    return read(m_frameCount - m_position);
}
