/*
 * Drives DictationRecorder through a fake input backend that cuts a synthetic microphone signal
 * into tap buffers. The fixture installs the backend before a test builds its recorder; the test
 * then starts it, delivers buffers by hand, and stops by either taking or discarding the file.
 * Buffers flow from the engine's tap into a CAF file and, once installed, to the buffer and level
 * callbacks. Starting returns an optional error, so an empty result means success. Several tests
 * count created engines to prove when the recorder retries or rebuilds.
 */
#include "audiotestsupport.h"

#include "audio/dictationrecorder.h"
#include "platform/audiofilereader.h"
#include "support/fakes/platform/fakeaudioinput.h"
#include "platform/service.h"
#include "platform/wavwriter.h"
#include "support/testplatform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace audiotest;

namespace {

// The exact text of the invalidInputFormat error, compared word for word.
const QString noMicrophone = QStringLiteral(
    "No usable microphone input was found. Check the input device in your desktop's sound settings, then try again.");

// Recorders are locals of the test bodies, so they are built after SetUp has installed the backend
// and are gone before TearDown removes it.
class DictationRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = std::make_shared<FakeAudioInputBackend>();
        // 24000 frames make five buffers of 4096 and a short last one of 3520, so the tests also
        // cover a partly filled buffer.
        backend->setMicrophone(sine(48000, 2, 440, 0.5, 0.5f));   // 24000 frames: 6 tap buffers
        platform::install<AudioInputBackend>(backend);
    }
    void TearDown() override { platform::install<AudioInputBackend>(nullptr); }

    // The cast holds because the fixture's backend supplies the engines. Call it again after a
    // start, since a retry or a new device request replaces the engine.
    FakeAudioInputEngine& engine(DictationRecorder& r) { return static_cast<FakeAudioInputEngine&>(*r.engine()); }

    std::shared_ptr<FakeAudioInputBackend> backend;
};

} // namespace

TEST_F(DictationRecorderTest, RecordsEveryBufferToACafFileAndHandsBuffersAndLevelsOn)
{
    DictationRecorder recorder;
    ASSERT_FALSE(recorder.start(QString()));
    const auto url = recorder.fileURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(QFileInfo(*url).absolutePath(), AudioTempFolder::path());
    EXPECT_TRUE(QFileInfo(*url).fileName().startsWith(QStringLiteral("murnavel-dict-")));
    EXPECT_TRUE(url->endsWith(QStringLiteral(".caf")));
    EXPECT_EQ(engine(recorder).tapBufferFrames(), 4096);
    EXPECT_EQ(engine(recorder).tapFormat(), (AudioFormat{48000, 2}));

    // A buffer before the callbacks are installed goes to the file only.
    ASSERT_TRUE(engine(recorder).deliver());
    int buffers = 0;
    std::vector<float> levels;
    recorder.setOnBuffer([&](const AudioBuffer& b) { buffers += b.frameLength() > 0; });
    recorder.setOnLevel([&](float level) { levels.push_back(level); });
    engine(recorder).deliverAll();
    // Six buffers exist in all; the first was delivered before the callbacks were set, which
    // leaves five.
    EXPECT_EQ(buffers, 5);
    ASSERT_EQ(levels.size(), 5u);
    // A sine of amplitude 0.5 has rms 0.354, about -9 dBFS.
    EXPECT_NEAR(levels.front(), (20 * std::log10(0.5 / std::sqrt(2.0)) + 50) / 50, 0.01);

    // Taking the file also ends the capture: the tap goes, the engine stops, and the URL and both
    // callbacks are cleared, as the next checks show.
    const auto taken = recorder.stopAndTakeFileURL();
    ASSERT_EQ(taken, url);
    EXPECT_FALSE(recorder.fileURL());
    EXPECT_FALSE(recorder.onBuffer());
    EXPECT_FALSE(recorder.onLevel());
    EXPECT_FALSE(engine(recorder).isRunning());
    EXPECT_FALSE(engine(recorder).hasTap());
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(*taken));
    EXPECT_EQ(reader.format(), (AudioFormat{48000, 2}));
    // The file holds the buffer that no callback saw and the short last one too.
    EXPECT_EQ(reader.frameCount(), 24000);
    EXPECT_TRUE(QFile::exists(*taken));   // the caller owns it now
}

TEST_F(DictationRecorderTest, LevelMeterReadsTheFirstChannelInDecibels)
{
    // A square wave's rms equals its amplitude, so each level can be worked out exactly. The
    // second channel is set separately to show that it has no influence.
    auto square = [](float amplitude, float otherChannel) {
        AudioBuffer b;
        b.format = {48000, 2};
        for (int f = 0; f < 480; ++f)
            b.samples.insert(b.samples.end(), {f % 2 ? amplitude : -amplitude, otherChannel});
        return b;
    };
    // Amplitude 0.01 is -40 dBFS, and (50 - 40) / 50 = 0.2. Amplitude 0.002 is about -54 dBFS and
    // is held at 0. Silence and an empty buffer have no finite decibel value and must give 0 as
    // well.
    struct Case { const char* name; AudioBuffer buffer; float level; };
    const Case cases[] = {
        {"silence", square(0, 0), 0.0f},
        {"full-scale square", square(1, 0), 1.0f},
        {"rms 0.01 is -40 dBFS", square(0.01f, 1), 0.2f},
        {"-50 dBFS and below", square(0.002f, 1), 0.0f},
        {"no frames", AudioBuffer{{48000, 2}, {}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(DictationRecorder::normalizedLevel(c.buffer), c.level, 1e-5);
    }
}

TEST_F(DictationRecorderTest, TapFormatFollowsTheHardware)
{
    // Hardware without a rate or without channels rules out a tap. Otherwise the output format is
    // used if it has channels and the hardware's rate, and the hardware format if not.
    struct Case { const char* name; AudioFormat output; AudioFormat hardware; std::optional<AudioFormat> tap; };
    const Case cases[] = {
        {"same rate: output format", {48000, 1}, {48000, 2}, AudioFormat{48000, 1}},
        {"other rate: hardware format", {44100, 2}, {48000, 2}, AudioFormat{48000, 2}},
        {"output without channels: hardware", {48000, 0}, {48000, 2}, AudioFormat{48000, 2}},
        {"hardware rate 0: none", {48000, 2}, {0, 2}, std::nullopt},
        {"hardware without channels: none", {48000, 2}, {48000, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DictationRecorder::usableTapFormat(c.output, c.hardware), c.tap);
    }
}

TEST_F(DictationRecorderTest, StartRetriesOnceOnAFreshEngine)
{
    struct Case { const char* name; int failures; bool succeeds; };
    const Case cases[] = {
        {"first attempt fails, retry succeeds", 1, true},
        {"both attempts fail", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the given number of coming starts fail: with 1 the retry gets through, with 2 it
        // fails as well.
        backend->failStarts(c.failures, QStringLiteral("device busy"));
        // Read before the recorder is built, so the engine it creates at construction is counted
        // along with the retry's.
        const int before = backend->enginesCreated();
        DictationRecorder recorder;
        const auto error = recorder.start(QString());
        EXPECT_EQ(backend->enginesCreated() - before, 2);   // the first engine and the retry's
        EXPECT_EQ(!error, c.succeeds);
        if (error) {
            EXPECT_EQ(error->kind, DictationRecorderError::Kind::engineError);
            EXPECT_EQ(error->description(), QStringLiteral("device busy"));
            EXPECT_FALSE(recorder.fileURL());
        }
        // A failed attempt leaves no file; a running capture has exactly one.
        EXPECT_EQ(tempFiles().size(), c.succeeds ? 1 : 0);
        recorder.stopDiscardingFile();
        // Clears failures that were not used up, so they can't leak into the next case.
        backend->failStarts(0, {});
    }
}

TEST_F(DictationRecorderTest, NoUsableInputFailsAfterTwoAttempts)
{
    // Both formats have rate 0, so no tap format can be chosen.
    backend->setFormats({0, 0}, {0, 2});
    DictationRecorder recorder;
    // Read after construction, unlike in the retry test: the recorder's first engine is already
    // counted, and the one created below is the retry's.
    const int before = backend->enginesCreated();
    const auto error = recorder.start(QString());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, DictationRecorderError::Kind::invalidInputFormat);
    EXPECT_EQ(error->description(), noMicrophone);
    EXPECT_EQ(backend->enginesCreated() - before, 1);
    EXPECT_FALSE(recorder.fileURL());
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST_F(DictationRecorderTest, StopRulesForEmptyAndMissingRecordings)
{
    DictationRecorder recorder;
    EXPECT_EQ(recorder.stopAndTakeFileURL(), std::nullopt);   // never started

    // Started but nothing captured: the header-only file is deleted and none returned.
    ASSERT_FALSE(recorder.start(QString()));
    EXPECT_EQ(recorder.stopAndTakeFileURL(), std::nullopt);
    EXPECT_EQ(tempFiles(), QStringList());

    // The file vanished under the recorder: there is no recording to hand over.
    ASSERT_FALSE(recorder.start(QString()));
    // Captures one buffer, so the missing file, not an empty recording, is the reason that nothing
    // is returned.
    engine(recorder).deliver();
    QFile::remove(*recorder.fileURL());
    EXPECT_EQ(recorder.stopAndTakeFileURL(), std::nullopt);

    // Discarding deletes what was captured; a second start cleans up the first capture.
    ASSERT_FALSE(recorder.start(QString()));
    engine(recorder).deliver();
    const QString first = *recorder.fileURL();
    // Started again without a stop: the running capture is dropped with its file, and the new one
    // gets a new name.
    ASSERT_FALSE(recorder.start(QString()));
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_NE(*recorder.fileURL(), first);
    recorder.stopDiscardingFile();
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST_F(DictationRecorderTest, ConfigurationChangeInterruptsOnlyAStoppedCapture)
{
    DictationRecorder recorder;
    int interrupted = 0;
    // The flag says whether the change stopped the engine. With no capture running and no callback
    // set, this must pass without effect.
    engine(recorder).simulateConfigurationChange(true);   // idle
    ASSERT_FALSE(recorder.start(QString()));
    recorder.setOnInterrupted([&] { ++interrupted; });
    engine(recorder).simulateConfigurationChange(false);   // still running
    EXPECT_EQ(interrupted, 0);
    engine(recorder).simulateConfigurationChange(true);
    // Repeated on purpose: each change that stops the engine is reported, without merging.
    engine(recorder).simulateConfigurationChange(true);
    EXPECT_EQ(interrupted, 2);
    recorder.stopDiscardingFile();
    // The capture has been discarded, so the same change no longer reaches the callback.
    engine(recorder).simulateConfigurationChange(true);
    EXPECT_EQ(interrupted, 2);
}

TEST_F(DictationRecorderTest, PinsTheDeviceAndRebuildsOnlyWhenTheRequestChanges)
{
    backend->setDevices({{QStringLiteral("usb-mic"), QStringLiteral("USB Microphone")}});
    DictationRecorder recorder;
    // Read after construction, so only rebuilds caused by the starts below are counted.
    const int base = backend->enginesCreated();

    ASSERT_FALSE(recorder.start(QStringLiteral("usb-mic")));
    EXPECT_EQ(engine(recorder).inputDeviceID(), QStringLiteral("fake:usb-mic"));
    // The first engine was built for the default input, so asking for a named device costs one
    // rebuild.
    EXPECT_EQ(backend->enginesCreated() - base, 1);
    recorder.stopDiscardingFile();

    // A device that is gone records from the default input; the same request later does not
    // rebuild again.
    ASSERT_FALSE(recorder.start(QStringLiteral("gone-mic")));
    EXPECT_EQ(engine(recorder).inputDeviceID(), QString());
    // The request is remembered as it was asked, not as it was resolved. Comparing the resolved
    // device, which is empty here, would rebuild on each start while the device is away.
    EXPECT_EQ(recorder.engineInputRequest(), QStringLiteral("gone-mic"));
    recorder.stopDiscardingFile();
    ASSERT_FALSE(recorder.start(QStringLiteral("gone-mic")));
    EXPECT_EQ(backend->enginesCreated() - base, 2);
    recorder.stopDiscardingFile();
}

TEST_F(DictationRecorderTest, CaptureThreadAndOwnerDoNotRace)
{
    // Twenty seconds are 960000 frames, or 235 buffers, enough to keep the capture thread busy
    // during the swaps.
    backend->setMicrophone(sine(48000, 1, 440, 20.0));
    DictationRecorder recorder;
    ASSERT_FALSE(recorder.start(QString()));
    std::atomic<int> levels{0};
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    std::atomic<qint64> deliveredFrames{0};
    // Installed before the capture thread exists and left in place, so the total covers each
    // delivered buffer.
    recorder.setOnBuffer([&](const AudioBuffer& b) { deliveredFrames += b.frameLength(); });
    // Looked up once here, so the capture thread doesn't go through the recorder to find its
    // engine.
    FakeAudioInputEngine* e = &engine(recorder);
    std::thread capture([&] {
        while (!done && e->deliver())
            ++delivered;
        // Lifts the count above the owner's threshold of 20, so that loop ends even if delivery
        // stops early.
        delivered = 1000;
    });
    // The owner swaps the level callback while buffers arrive on the other thread.
    for (int i = 0; i < 200 || delivered < 20; ++i) {
        recorder.setOnLevel([&](float) { ++levels; });
        recorder.setOnLevel(nullptr);
    }
    done = true;
    // Joined before the stop, so no buffer is still under way when the file is closed and the
    // frame total is read.
    capture.join();
    const auto url = recorder.stopAndTakeFileURL();
    ASSERT_TRUE(url);
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(*url));
    EXPECT_EQ(reader.frameCount(), deliveredFrames.load());   // every buffer, whole, in the file
}

TEST_F(DictationRecorderTest, PlaysAWavFileAsTheMicrophoneInRealTimePace)
{
    const QString wav = testplatform::homePath() + QStringLiteral("/speech.wav");
    {
        WavWriter w;
        ASSERT_TRUE(w.open(wav, {16000, 1}));
        ASSERT_TRUE(w.append(sine(16000, 1, 200, 1.0)));
        ASSERT_TRUE(w.finish());
    }
    ASSERT_TRUE(backend->loadMicrophoneFile(wav));
    // Buffers now arrive as the test clock advances; nothing here calls deliver().
    backend->setAutoPlay(true);
    DictationRecorder recorder;
    ASSERT_FALSE(recorder.start(QString()));
    int buffers = 0;
    recorder.setOnBuffer([&](const AudioBuffer&) { ++buffers; });
    // At 16 kHz the first buffer is due at 256 ms and the second at 512 ms, so 300 ms lets exactly
    // one through.
    testplatform::clock().advance(std::chrono::milliseconds(300));   // 4096 frames = 256 ms
    EXPECT_EQ(buffers, 1);
    testplatform::clock().advance(std::chrono::seconds(2));
    // 16000 frames are three full buffers and a last one of 3712; the remaining time adds nothing.
    EXPECT_EQ(buffers, 4);   // 16000 frames in 4 buffers, then the audio ends
    EXPECT_TRUE(recorder.stopAndTakeFileURL());
}
