/*
 * Drives SystemAudioMuter through mute and restore against a fake device control that records the
 * writes it receives. Test and muter share the fake through a shared_ptr, so a test can change a
 * device or the default between the two calls and then compare the write list. The saved state is
 * watched in two places: pending() in memory and a record in the defaults store, which is what
 * lets a later instance undo a mute. Log lines confirm which path was taken.
 */
#include "audiotestsupport.h"

#include "audio/systemaudiomuter.h"
#include "support/fakes/platform/fakeaudiooutputdevicecontrol.h"
#include "support/testplatform.h"

using namespace audiotest;
using Device = FakeAudioOutputDeviceControl::Device;
using Write = FakeAudioOutputDeviceControl::Write;

namespace {

const QString speakers = QStringLiteral("speakers");
const QString headphones = QStringLiteral("headphones");
const QString category = QStringLiteral("audio-mute");

// The arguments describe the speakers alone, and nullopt stands for a control that device does not
// offer. The headphones start unmuted at full volume, so a test can move the default to them
// without further setup.
std::shared_ptr<FakeAudioOutputDeviceControl> control(std::optional<quint32> mute, std::optional<float> volume)
{
    auto c = std::make_shared<FakeAudioOutputDeviceControl>();
    c->devices.insert(speakers, Device{mute, volume, true});
    c->devices.insert(headphones, Device{0u, 1.0f, true});
    c->defaultDevice = speakers;
    return c;
}

} // namespace

TEST(SystemAudioMuter, MutesThroughTheSwitchOrTheVolumeAndRestoresExactly)
{
    struct Case
    {
        const char* name;
        std::optional<quint32> mute;
        std::optional<float> volume;
        QList<Write> writes;   // mute, then restore
        const char* muteLine;
        const char* restoreLine;
    };
    // The volume row expects double(0.6f) because the float widens to about 0.6000000238, which
    // would not compare equal to the double 0.6.
    const Case cases[] = {
        {"unmuted switch", 0u, 0.6f,
         {{speakers, QStringLiteral("mute"), 1}, {speakers, QStringLiteral("mute"), 0}},
         "muted system output via device mute for dictation (was 0)", "restored device mute state to 0"},
        {"already muted stays muted", 1u, 0.6f,
         {{speakers, QStringLiteral("mute"), 1}, {speakers, QStringLiteral("mute"), 1}},
         "muted system output via device mute for dictation (was 1)", "restored device mute state to 1"},
        {"no switch: volume 0.6 goes to 0 and back", std::nullopt, 0.6f,
         {{speakers, QStringLiteral("volume"), 0}, {speakers, QStringLiteral("volume"), double(0.6f)}},
         "device mute unsupported; muted via volume=0 (was 0.60)", "restored volume to 0.60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared between cases, so a line left by an earlier one could satisfy the
        // log checks below.
        LogStore::shared().clear();
        auto audio = control(c.mute, c.volume);
        SystemAudioMuter muter(audio);
        muter.muteForDictation();
        EXPECT_TRUE(muter.pending());
        muter.muteForDictation();   // a second mute changes nothing
        // By now an unmuted switch reads 1. Saving again would replace the stored 0 with 1, and
        // the restore would leave the speakers muted.
        EXPECT_EQ(audio->writes.size(), 1);
        // Simulates someone unmuting during the dictation. In the "already muted" row the restore
        // must still write 1 although the switch now reads 0; rows without a switch keep nullopt
        // so they stay on the volume path.
        audio->devices[speakers].mute = audio->devices[speakers].mute ? std::optional<quint32>(0u) : std::nullopt;
        muter.restoreAfterDictation();   // writes back what was saved, whatever happened meanwhile
        muter.restoreAfterDictation();
        EXPECT_EQ(audio->writes, c.writes);
        EXPECT_FALSE(muter.pending());
        EXPECT_TRUE(logged(category, QString::fromUtf8(c.muteLine)));
        EXPECT_TRUE(logged(category, QString::fromUtf8(c.restoreLine)));
    }
}

TEST(SystemAudioMuter, LeavesEverythingAloneWhenThereIsNothingToMute)
{
    struct Case { const char* name; bool hasDefault; const char* line; };
    const Case cases[] = {
        {"no default output", false, "muteForDictation: no default output device"},
        {"neither control", true, "muteForDictation: neither device mute nor main volume supported on this output device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = control(std::nullopt, std::nullopt);
        if (!c.hasDefault)
            audio->defaultDevice.reset();
        SystemAudioMuter muter(audio);
        // A restore with nothing saved has to be harmless both before a mute and after one that
        // found nothing to do.
        muter.restoreAfterDictation();
        muter.muteForDictation();
        muter.restoreAfterDictation();
        EXPECT_FALSE(muter.pending());
        EXPECT_TRUE(audio->writes.isEmpty());
        EXPECT_TRUE(logged(category, QString::fromUtf8(c.line)));
        // A record left here would make the next muter restore a mute that did not happen.
        EXPECT_FALSE(testplatform::defaults().contains(SystemAudioMuter::pendingRestoreKey.toString()));
    }
}

TEST(SystemAudioMuter, RestoreTargetsTheMutedDeviceOrDropsItWhenGone)
{
    auto audio = control(0u, 0.5f);
    SystemAudioMuter muter(audio);

    muter.muteForDictation();
    audio->defaultDevice = headphones;   // the default moved during the dictation
    muter.restoreAfterDictation();
    // The restore goes to the device saved at mute time, not to the current default, which is now
    // the headphones.
    EXPECT_EQ(audio->writes.last(), (Write{speakers, QStringLiteral("mute"), 0}));

    audio->writes.clear();
    muter.muteForDictation();   // now on the headphones, which are then unplugged
    audio->devices[headphones].alive = false;
    muter.restoreAfterDictation();
    // The single entry is the mute itself: with the device gone no restore is written, and the
    // saved state is dropped instead of being kept for a retry.
    EXPECT_EQ(audio->writes, (QList<Write>{{headphones, QStringLiteral("mute"), 1}}));
    EXPECT_FALSE(muter.pending());
    EXPECT_TRUE(logged(category, QStringLiteral("restoreAfterDictation: muted output device is gone; dropping restore")));
}

TEST(SystemAudioMuter, OutputLeftSilentIsRestoredAtTerminationAndAfterACrash)
{
    // Without a mute switch the muter has to save 0.8 and set the volume to 0, so the level itself
    // shows whether the output was restored.
    auto audio = control(std::nullopt, 0.8f);
    {
        SystemAudioMuter muter(audio);
        muter.muteForDictation();
    }   // termination
    // Leaving the scope ran the destructor, which put the level back and removed the stored
    // record.
    EXPECT_EQ(audio->devices[speakers].volume, 0.8f);
    EXPECT_FALSE(testplatform::defaults().contains(SystemAudioMuter::pendingRestoreKey.toString()));

    // A run that dies while muted: its record survives in the defaults store.
    auto* dying = new SystemAudioMuter(audio);
    dying->muteForDictation();
    EXPECT_EQ(audio->devices[speakers].volume, 0.0f);
    EXPECT_TRUE(testplatform::defaults().contains(SystemAudioMuter::pendingRestoreKey.toString()));
    const auto saved = *dying->pending();
    // Not deleted: a crashed process runs no destructor. Intentionally leaked.

    auto nextRun = std::make_shared<FakeAudioOutputDeviceControl>(*audio);
    // The copied fake carries over the silent volume and the earlier writes; clearing them leaves
    // just what the new muter does.
    nextRun->writes.clear();
    // Construction alone performs the restore from the stored record; no mute or restore call is
    // needed.
    SystemAudioMuter muter(nextRun);
    EXPECT_EQ(nextRun->writes, (QList<Write>{{speakers, QStringLiteral("volume"), double(0.8f)}}));
    EXPECT_FALSE(muter.pending());
    EXPECT_FALSE(testplatform::defaults().contains(SystemAudioMuter::pendingRestoreKey.toString()));
    EXPECT_EQ(saved.restore.kind, SystemAudioMuter::Restore::Kind::volume);
}
