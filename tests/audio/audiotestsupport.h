/*
 * Builds test signals, writes them to CAF files, and measures or unpacks results for the audio
 * tests. Signals are interleaved float buffers that can go straight to writeCaf() or a writer
 * under test. WAV files are decoded here from fixed offsets, so a mistake shared by the
 * application's writer and reader would still show. The remaining helpers look at state shared by
 * the whole process: the temporary audio folder and the log store.
 */
#pragma once

#include "platform/audiobuffer.h"
#include "platform/audiotempfolder.h"
#include "platform/cafwriter.h"
#include "platform/log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace audiotest {

// `seconds` of a sine of `hz` at `amplitude` on every channel.
inline AudioBuffer sine(double rate, int channels, double hz, double seconds, float amplitude = 0.5f)
{
    AudioBuffer b;
    b.format = {rate, channels};
    // Rounded, so that a product just below a whole number does not lose a frame: 48000 Hz for 0.1
    // s gives 4800 frames, and 9600 samples on two channels.
    const auto frames = qint64(std::llround(rate * seconds));
    b.samples.resize(std::size_t(frames * channels));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            b.samples[std::size_t(f * channels + c)]
                = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(f) / rate));
    return b;
}

inline AudioBuffer constant(double rate, int channels, qint64 frames, float value)
{
    AudioBuffer b;
    b.format = {rate, channels};
    b.samples.assign(std::size_t(frames * channels), value);
    return b;
}

inline void writeCaf(const QString& path, const AudioBuffer& audio)
{
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks.
    CafWriter writer;
    ASSERT_TRUE(writer.open(path, audio.format));
    ASSERT_TRUE(writer.append(audio));
    writer.close();
}

// The frequency of a mono signal from its rising zero crossings.
inline double frequency(const std::vector<float>& samples, double rate)
{
    int crossings = 0;
    qint64 first = -1;
    qint64 last = -1;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = qint64(i);
            last = qint64(i);
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    // n crossings enclose n - 1 periods. With 5 crossings from sample 100 to sample 500 at 48000
    // Hz this is 4 * 48000 / 400 = 480 Hz; fewer than two enclose no period and give 0.
    return double(crossings - 1) * rate / double(last - first);
}

// A WAV file's fields as stored, read byte by byte (not through our reader).
struct WavFile
{
    QByteArray riff, wave, fmtId, dataId;
    quint32 riffSize = 0, fmtSize = 0, sampleRate = 0, byteRate = 0, dataSize = 0;
    quint16 formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
    std::vector<qint16> samples;
    qint64 fileSize = 0;
};

inline WavFile readWav(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray b = file.readAll();
    WavFile w;
    w.fileSize = b.size();
    // Too short for the 44 byte header: only fileSize is filled in, the other fields keep their
    // zeros.
    if (b.size() < 44)
        return w;
    const char* p = b.constData();
    w.riff = b.mid(0, 4);
    w.riffSize = qFromLittleEndian<quint32>(p + 4);
    w.wave = b.mid(8, 4);
    w.fmtId = b.mid(12, 4);
    w.fmtSize = qFromLittleEndian<quint32>(p + 16);
    w.formatTag = qFromLittleEndian<quint16>(p + 20);
    w.channels = qFromLittleEndian<quint16>(p + 22);
    w.sampleRate = qFromLittleEndian<quint32>(p + 24);
    w.byteRate = qFromLittleEndian<quint32>(p + 28);
    w.blockAlign = qFromLittleEndian<quint16>(p + 32);
    w.bitsPerSample = qFromLittleEndian<quint16>(p + 34);
    w.dataId = b.mid(36, 4);
    w.dataSize = qFromLittleEndian<quint32>(p + 40);
    // Expects the samples right after a plain 44 byte header, with no other chunk between, and
    // reads to the end of the file whatever dataSize says. A single odd byte at the end is left
    // out.
    for (qsizetype i = 44; i + 1 < b.size(); i += 2)
        w.samples.push_back(qFromLittleEndian<qint16>(p + i));
    return w;
}

inline QStringList tempFiles()
{
    return QDir(AudioTempFolder::path()).entryList(QDir::Files, QDir::Name);
}

inline bool logged(const QString& category, const QString& message)
{
    for (const LogEntry& e : LogStore::shared().recent())
        if (e.category == category && e.message == message)
            return true;
    return false;
}

inline int loggedCount(const QString& category)
{
    int n = 0;
    // The comparison adds 1 or 0.
    for (const LogEntry& e : LogStore::shared().recent())
        n += e.category == category;
    return n;
}

} // namespace audiotest
