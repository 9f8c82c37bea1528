/*
 * Converts generated recordings with AudioTranscode::toWAVInt16 and checks the bytes that come
 * out. Each test writes a source into the test's home, through makeSource or CafWriter, runs the
 * conversion and, when it succeeds, usually parses the result with readWav. The second argument
 * picks the path: true mixes down to mono at 16 kHz, false keeps rate and channels and changes
 * only the sample type. Outcomes carry either a path or an error, so ok() is asserted before the
 * path is used.
 */
#include "audiotestsupport.h"

#include "audio/audiotranscode.h"
#include "platform/audiofilereader.h"
#include "platform/wavwriter.h"
#include "support/testplatform.h"

#include <QFileInfo>

using namespace audiotest;

namespace {

// A source file in the test's home, in the given container and encoding.
QString makeSource(const AudioBuffer& audio, bool asWav16)
{
    const QString path = testplatform::homePath() + (asWav16 ? QStringLiteral("/source.wav") : QStringLiteral("/source.caf"));
    // The name depends only on the container, so a loop over cases meets the file of the case
    // before it; it is removed before the new one is written.
    QFile::remove(path);
    if (asWav16) {
        WavWriter writer;
        EXPECT_TRUE(writer.open(path, audio.format));
        EXPECT_TRUE(writer.append(audio));
        EXPECT_TRUE(writer.finish());
    } else {
        writeCaf(path, audio);
    }
    return path;
}

// Dividing by 32767 maps a full-scale sample to exactly 1.0, so levels can be compared with the
// float amplitudes that went in.
std::vector<float> asFloat(const std::vector<qint16>& samples)
{
    std::vector<float> out;
    for (qint16 s : samples)
        out.push_back(float(s) / 32767.0f);
    return out;
}

} // namespace

TEST(AudioTranscode, DownsamplesToMono16kWithTheExactHeaderAndKeepsTheTail)
{
    struct Case { const char* name; double rate; int channels; bool wav16; double seconds; };
    const Case cases[] = {
        {"48 kHz stereo float CAF", 48000, 2, false, 1.0},
        {"44.1 kHz stereo float CAF", 44100, 2, false, 0.75},
        {"48 kHz stereo int16 WAV", 48000, 2, true, 0.5},
        {"44.1 kHz mono float CAF", 44100, 1, false, 2.3},   // more than one 16384-frame chunk
        {"16 kHz mono float CAF", 16000, 1, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Amplitude 0.3 leaves room for the mix: two channels sum to 0.6, below full scale, so no
        // scaling disturbs the level check further down.
        const QString source = makeSource(sine(c.rate, c.channels, 440, c.seconds, 0.3f), c.wav16);
        const auto outcome = AudioTranscode::toWAVInt16(source, true);
        ASSERT_TRUE(outcome.ok());
        const WavFile w = readWav(outcome.path);
        EXPECT_EQ(w.riff, "RIFF");
        EXPECT_EQ(w.wave, "WAVE");
        EXPECT_EQ(w.fmtId, "fmt ");
        EXPECT_EQ(w.fmtSize, 16u);
        EXPECT_EQ(w.formatTag, 1);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.sampleRate, 16000u);
        // 16000 frames a second times one channel times two bytes gives 32000.
        EXPECT_EQ(w.byteRate, 32000u);
        EXPECT_EQ(w.blockAlign, 2);
        EXPECT_EQ(w.bitsPerSample, 16);
        EXPECT_EQ(w.dataId, "data");
        EXPECT_EQ(w.dataSize, w.samples.size() * 2);
        // The RIFF size leaves out its own id and size field, 8 bytes, so a 44-byte header
        // contributes 36.
        EXPECT_EQ(w.riffSize, 36 + w.dataSize);
        EXPECT_EQ(w.fileSize, 44 + qint64(w.dataSize));
        // The resampler is drained: every source frame comes out, none is held back.
        const double expected = c.seconds * 16000;
        // Two samples of slack allow for rounding in the resampler: 0.75 s at 44.1 kHz should give
        // about 12000 samples. Losing the filter's delay at the end, or at each chunk boundary,
        // would show here.
        EXPECT_NEAR(double(w.samples.size()), expected, 2.0);
        const std::vector<float> out = asFloat(w.samples);
        EXPECT_NEAR(frequency(out, 16000), 440, 2);
        // The sum of the channels at their level, and the last 10 ms still carry the sine.
        float peak = 0, tailPeak = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            peak = std::max(peak, std::fabs(out[i]));
            // 160 samples are 10 ms at 16 kHz, more than four periods of 440 Hz, so an intact tail
            // must come near its peak. Adding to i, not subtracting from the unsigned size, avoids
            // wrap-around on a short output.
            if (i + 160 >= out.size())
                tailPeak = std::max(tailPeak, std::fabs(out[i]));
        }
        EXPECT_NEAR(peak, 0.3f * float(c.channels), 0.02f);
        EXPECT_GT(tailPeak, 0.2f);
    }
}

TEST(AudioTranscode, SumsChannelsAndScalesAChunkBeyondFullScale)
{
    // A sum beyond full scale is scaled down, not wrapped: 0.6 + 0.6 = 1.2 becomes 1.0, or 32767.
    // A sum that fits is left alone and not averaged: 0.3 + 0.2 = 0.5, and 0.5 * 32767 rounds to
    // 16384.
    struct Case { const char* name; float left; float right; int expected; };
    const Case cases[] = {
        {"0.6 + 0.6 is scaled to full scale", 0.6f, 0.6f, 32767},
        {"-0.9 + -0.9 is scaled to full scale", -0.9f, -0.9f, -32767},
        {"0.3 + 0.2 keeps the sum", 0.3f, 0.2f, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioBuffer audio;
        audio.format = {48000, 2};
        for (int f = 0; f < 48000; ++f)
            audio.samples.insert(audio.samples.end(), {c.left, c.right});
        const auto outcome = AudioTranscode::toWAVInt16(makeSource(audio, false), true);
        ASSERT_TRUE(outcome.ok());
        const WavFile w = readWav(outcome.path);
        // One second gives about 16000 output samples, so index 8000 is the middle; the assertion
        // guards that access.
        ASSERT_GT(w.samples.size(), 8000u);
        // Away from the filter's edges a constant comes through unchanged.
        EXPECT_NEAR(w.samples[8000], c.expected, 40);
    }
}

TEST(AudioTranscode, WithoutDownsamplingKeepsRateChannelsAndFrames)
{
    const AudioBuffer audio = sine(44100, 2, 1000, 0.5, 0.5f);
    const auto outcome = AudioTranscode::toWAVInt16(makeSource(audio, false), false);
    ASSERT_TRUE(outcome.ok());
    const WavFile w = readWav(outcome.path);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.sampleRate, 44100u);
    EXPECT_EQ(w.byteRate, 44100u * 4);
    EXPECT_EQ(w.blockAlign, 4);
    ASSERT_EQ(w.samples.size(), audio.samples.size());
    // Half a second of stereo holds 22050 frames, or 44100 interleaved samples. The indices take
    // the first sample, one from the right channel (odd) and the very last, and each must equal
    // what WavWriter's own rounding gives.
    for (std::size_t i : {std::size_t(0), std::size_t(101), std::size_t(44099)})
        EXPECT_EQ(w.samples[i], WavWriter::toInt16(audio.samples[i]));
}

TEST(AudioTranscode, AnEmptySourceGivesAnEmptyDataChunk)
{
    for (bool downsample : {true, false}) {
        SCOPED_TRACE(downsample);
        const QString source = testplatform::homePath() + QStringLiteral("/empty.caf");
        QFile::remove(source);
        CafWriter writer;
        ASSERT_TRUE(writer.open(source, {48000, 2}));
        // Closed without a single append, the source has a valid header and no frames. That counts
        // as a successful conversion to a bare 44-byte header, not as an error.
        writer.close();
        const auto outcome = AudioTranscode::toWAVInt16(source, downsample);
        ASSERT_TRUE(outcome.ok());
        const WavFile w = readWav(outcome.path);
        EXPECT_EQ(w.dataSize, 0u);
        EXPECT_EQ(w.fileSize, 44);
    }
}

TEST(AudioTranscode, FailuresLeaveNoOutputBehind)
{
    const auto missing = AudioTranscode::toWAVInt16(testplatform::homePath() + QStringLiteral("/nope.caf"), true);
    EXPECT_EQ(missing.error, AudioTranscodeError::openFailed);
    EXPECT_EQ(description(*missing.error), QStringLiteral("Could not open the recorded audio for conversion."));
    EXPECT_TRUE(missing.path.isEmpty());

    // A source that ends before its header says: a failure, not a shorter WAV.
    const QString source = makeSource(constant(48000, 2, 48000, 0.1f), false);
    QFile f(source);
    // Keeps 30000 frames of 8 bytes each (two float samples) after the first 68 bytes, while 48000
    // frames were written.
    ASSERT_TRUE(f.resize(68 + 30000 * 8));
    for (bool downsample : {true, false}) {
        SCOPED_TRACE(downsample);
        const auto cut = AudioTranscode::toWAVInt16(source, downsample);
        // A source that runs dry is reported with the same error as a failed write; openFailed is
        // for a source that can't be opened at all.
        EXPECT_EQ(cut.error, AudioTranscodeError::writeFailed);
        EXPECT_EQ(description(*cut.error), QStringLiteral("Could not write the converted audio file."));
    }
    // Checked after both modes, so a half-written output from either would be listed here.
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST(AudioTranscode, EachConversionIsANewPrivateFileAndTheSourceStays)
{
    const QString source = makeSource(sine(48000, 1, 300, 0.2), false);
    // The lambda runs on the spot, so the bytes are captured before the first conversion touches
    // the source.
    const QByteArray before = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const auto a = AudioTranscode::toWAVInt16(source, true);
    const auto b = AudioTranscode::toWAVInt16(source, true);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.path, b.path);
    EXPECT_TRUE(QFileInfo(a.path).fileName().startsWith(QStringLiteral("murnavel-dict-")));
    EXPECT_TRUE(a.path.endsWith(QStringLiteral(".wav")));
    EXPECT_EQ(QFileInfo(a.path).absolutePath(), AudioTempFolder::path());
    // The result holds recorded speech, so neither the group nor other users may read it.
    EXPECT_EQ(QFileInfo(a.path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
