/*
 * Checks the typing click: KeySoundPlayer loads a sample, varies its pitch and plays it on
 * rotating voices of an output. Most tests use Rig, which pairs the player with a fake output that
 * records starts and played buffers. Preparation happens on the first audible press, and its
 * result stands, good or bad, so a test must set up folder, files or start error before that press
 * and take a new Rig to load again. The last test covers the real output's resampler, which needs
 * no device.
 */
#include "audiotestsupport.h"

#include "audio/keysoundplayer.h"
#include "platform/audiofilereader.h"
#include "support/fakes/platform/fakekeysoundoutput.h"
#include "platform/linux/qtkeysoundoutput.h"
#include "platform/wavwriter.h"
#include "support/testplatform.h"

using namespace audiotest;

namespace {

const QString category = QStringLiteral("key-sound");

// A player over a recording output, with the random draws fixed to `u`.
struct Rig
{
    // The lambda holds this Rig's address, so a Rig must not be copied or moved. Members are
    // initialised in the order they are declared, which puts the output before the player that
    // takes it, and uniform last; it is read when a press draws a pitch, not during construction.
    explicit Rig(double u = 0.5, QString folder = KeySoundPlayer::bundledSampleFolder)
        : output(std::make_shared<FakeKeySoundOutput>()),
          player(output, std::move(folder), [this] { return uniform; }),
          uniform(u)
    {
    }
    std::shared_ptr<FakeKeySoundOutput> output;
    KeySoundPlayer player;
    double uniform;
};

} // namespace

TEST(KeySoundPlayer, TheShippedClickLoads)
{
    Rig rig;   // the player registers the compiled-in resource
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(KeySoundPlayer::bundledSampleFolder + QStringLiteral("/key_press_tactile.wav")));
    rig.player.play(0.567);
    EXPECT_EQ(rig.player.lastLoadError(), std::nullopt);
    EXPECT_EQ(rig.player.bufferCount(), 1);
    // Six voices let quick presses overlap without cutting off the click before.
    EXPECT_EQ(rig.output->voices, 6);
    EXPECT_EQ(rig.output->startedFormat.channelCount, 1);
    ASSERT_EQ(rig.output->played.size(), 1);
    // A short click: well under a tenth of a second.
    EXPECT_GT(rig.output->played[0].frames, 100);
    EXPECT_LT(double(rig.output->played[0].frames) / rig.output->startedFormat.sampleRate, 0.1);
}

TEST(KeySoundPlayer, VolumeRules)
{
    // The limit itself is silent: 0.001 plays nothing, 0.0011 does. Volumes above 1 are held at 1.
    // An empty last field means that no sound is expected.
    struct Case { const char* name; double volume; bool prepares; std::optional<double> played; };
    const Case cases[] = {
        {"zero is silent and does not prepare", 0.0, false, std::nullopt},
        {"0.001 is silent", 0.001, false, std::nullopt},
        {"negative is silent", -0.5, false, std::nullopt},
        {"0.0011 plays", 0.0011, true, 0.0011},
        {"the controller's 0.567", 0.567, true, 0.567},
        {"2 plays at 1", 2.0, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.player.play(c.volume);
        // A silent press neither loads the sample nor opens the output, so muted key sounds cost
        // nothing.
        EXPECT_EQ(rig.player.isPrepared(), c.prepares);
        EXPECT_EQ(rig.output->starts, c.prepares ? 1 : 0);
        if (c.played) {
            ASSERT_EQ(rig.output->played.size(), 1);
            EXPECT_DOUBLE_EQ(rig.output->played[0].volume, *c.played);
        } else {
            EXPECT_TRUE(rig.output->played.isEmpty());
        }
    }
}

TEST(KeySoundPlayer, VoicesRotateAcrossPresses)
{
    Rig rig;
    QList<int> voices;
    for (int i = 0; i < 7; ++i)
        rig.player.play(0.5);
    for (const auto& p : rig.output->played)
        voices.append(p.voice);
    // The seventh press wraps round to voice 0, which leaves voice 1 next.
    EXPECT_EQ(voices, (QList<int>{0, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(rig.player.nextVoice(), 1);
    EXPECT_EQ(rig.output->starts, 1);   // prepared once
}

TEST(KeySoundPlayer, PitchIsARandomFactorAroundOne)
{
    // The draw from 0 to 1 spreads over 0.975 to 1.025: 0.975 + 0.05 * 0.501 = 1.00005, which is
    // too close to 1 to be worth shifting.
    struct Case { const char* name; double u; double rateFactor; };
    const Case cases[] = {
        {"lowest draw", 0.0, 0.975},
        {"highest draw", 1.0, 1.025},
        {"within 0.0001 of 1 plays unchanged", 0.501, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.u);
        rig.player.play(0.5);
        ASSERT_EQ(rig.output->played.size(), 1);
        // The pitch shows up as the sample rate that the played buffer claims, not as changed
        // samples.
        EXPECT_NEAR(rig.output->played[0].sampleRate, rig.output->startedFormat.sampleRate * c.rateFactor, 0.01);
    }
}

TEST(KeySoundPlayer, PitchShiftRelabelsTheRateWithinLimits)
{
    // The claimed rate is held between 8000 and 96000: 96000 * 1.02 = 97920 falls back to 96000,
    // and 8000 * 0.975 = 7800 rises to 8000.
    struct Case { const char* name; double rate; float factor; double expected; bool same; };
    const Case cases[] = {
        {"1.00005 keeps the buffer itself", 48000, 1.00005f, 48000, true},
        {"1.02 on 48 kHz claims 48960 Hz", 48000, 1.02f, 48960, false},
        {"96 kHz stays at the ceiling", 96000, 1.02f, 96000, false},
        {"8 kHz stays at the floor", 8000, 0.975f, 8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = std::make_shared<const AudioBuffer>(constant(c.rate, 1, 64, 0.25f));
        const auto shifted = KeySoundPlayer::pitchShifted(source, c.factor);
        // This compares pointers, not contents. A factor near 1 returns the source object itself;
        // a held rate still gives a new buffer, even though it equals the old one.
        EXPECT_EQ(shifted == source, c.same);
        EXPECT_NEAR(shifted->format.sampleRate, c.expected, 0.5);
        EXPECT_EQ(shifted->frameLength(), 64);
        EXPECT_EQ(shifted->samples, source->samples);
    }
}

TEST(KeySoundPlayer, MissingSampleDisablesClicksOnceWithoutRetrying)
{
    Rig rig(0.5, testplatform::homePath() + QStringLiteral("/no-sounds"));
    rig.player.play(0.5);
    // Prepared means that loading was tried, not that it worked; this is what stops later presses
    // from trying again.
    EXPECT_TRUE(rig.player.isPrepared());
    EXPECT_EQ(rig.player.lastLoadError(), QStringLiteral("No bundled key-sound samples found."));
    EXPECT_TRUE(logged(category, QStringLiteral("KeySoundPlayer missing bundled sample 'key_press_tactile'")));
    EXPECT_TRUE(logged(category, QStringLiteral("KeySoundPlayer: no samples loaded; key sounds disabled.")));
    const int lines = loggedCount(category);
    rig.player.play(0.5);
    rig.player.play(0.5);
    // Two more presses add no log line, so a missing sample can't flood the log while someone
    // types.
    EXPECT_EQ(loggedCount(category), lines);
    // With nothing to play, the output device is not opened at all.
    EXPECT_EQ(rig.output->starts, 0);
    EXPECT_TRUE(rig.output->played.isEmpty());
}

TEST(KeySoundPlayer, SampleLookupTakesExtensionsInOrderAndSkipsUnreadableFiles)
{
    const QString folder = testplatform::homePath() + QStringLiteral("/sounds");
    // A failed ASSERT inside this lambda returns from the lambda only; the test itself carries on.
    auto writeWav = [&](const QString& name, double rate) {
        WavWriter w;
        ASSERT_TRUE(w.open(folder + u'/' + name, {rate, 1}));
        ASSERT_TRUE(w.append(constant(rate, 1, 100, 0.5f)));
        ASSERT_TRUE(w.finish());
    };
    // The folder has to exist before either file is written into it.
    QDir().mkpath(folder);
    {
        // The .caf is first in order but not audio: it is skipped with its log line, and the
        // .wav is not consulted for the same name.
        testplatform::writeFile(folder + QStringLiteral("/key_press_tactile.caf"), "garbage");
        writeWav(QStringLiteral("key_press_tactile.wav"), 22050);
        Rig rig(0.5, folder);
        rig.player.play(0.5);
        EXPECT_EQ(rig.player.lastLoadError(), QStringLiteral("No bundled key-sound samples found."));
        bool failedLine = false;
        // Only the start of the message is compared, because the rest is the reader's own error
        // text.
        for (const LogEntry& e : LogStore::shared().recent())
            failedLine = failedLine || e.message.startsWith(QStringLiteral("KeySoundPlayer failed to load 'key_press_tactile': "));
        EXPECT_TRUE(failedLine);
    }
    {
        QFile::remove(folder + QStringLiteral("/key_press_tactile.caf"));
        // A new player is needed, since the one above has already settled on having no samples.
        Rig rig(0.5, folder);
        rig.player.play(0.5);
        EXPECT_EQ(rig.player.lastLoadError(), std::nullopt);
        // The rate of 22050 Hz identifies the WAV written above as the sample in use.
        EXPECT_EQ(rig.output->startedFormat.sampleRate, 22050);
    }
}

TEST(KeySoundPlayer, AnOutputThatWillNotStartKeepsClicksOff)
{
    Rig rig;
    // Set before the first press, because that press starts the output.
    rig.output->startError = QStringLiteral("no audio output device");
    rig.player.play(0.5);
    EXPECT_EQ(rig.player.lastLoadError(), QStringLiteral("Could not start audio engine: no audio output device"));
    EXPECT_TRUE(logged(category, QStringLiteral("KeySoundPlayer engine.start() failed: no audio output device")));
    // The loaded sample is dropped along with the failed start, so later presses find nothing to
    // play.
    EXPECT_EQ(rig.player.bufferCount(), 0);
    rig.player.play(0.5);
    // The fake counts attempts, so this 1 is the failed start, and the second press did not add
    // another.
    EXPECT_EQ(rig.output->starts, 1);
    EXPECT_TRUE(rig.output->played.isEmpty());
}

TEST(QtKeySoundOutput, ResamplingARelabelledClickKeepsItsDuration)
{
    // A click claiming 48960 Hz, played on a 48 kHz voice, lasts 1/1.02 as long.
    AudioBuffer click = sine(48000, 1, 1000, 0.05);
    // Only the label changes; the 2400 samples stay as they were. At 48960 Hz they last about 49
    // ms, which takes some 2353 frames at 48 kHz, and the 1000 Hz tone comes out at 1020 Hz.
    click.format.sampleRate = 48960;
    const AudioBuffer out = QtKeySoundOutput::resampled(click, 48000);
    EXPECT_NEAR(double(out.frameLength()), 2400 / 1.02, 1.5);
    EXPECT_NEAR(frequency(out.samples, 48000), 1020, 5);
}
