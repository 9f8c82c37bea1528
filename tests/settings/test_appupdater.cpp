#include "settings/quitpolicy.h"
#include "platform/log.h"
#include "settings/appupdater.h"
#include "settings/updaterdriver.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using State = AppUpdater::State;

struct DriverProbe
{
    int starts = 0;
    int backgroundChecks = 0;
    int interactiveChecks = 0;
    UpdaterDriver::StartResult result = UpdaterDriver::StartResult::started;
};

class RecordingDriver : public UpdaterDriver
{
public:
    explicit RecordingDriver(DriverProbe& probe) : m_probe(probe) {}
    StartResult start(QString& reason) override
    {
        ++m_probe.starts;
        if (m_probe.result != StartResult::started)
            reason = u"no feed"_s;
        return m_probe.result;
    }
    void checkForUpdates() override { ++m_probe.interactiveChecks; }
    void checkForUpdatesInBackground() override { ++m_probe.backgroundChecks; }

private:
    DriverProbe& m_probe;
};

class AppUpdaterTest : public testing::Test
{
protected:
    void SetUp() override { QuitPolicy::explicitQuitRequested = false; }
    void TearDown() override { QuitPolicy::explicitQuitRequested = false; }

    AppUpdater::DriverFactory factory()
    {
        return [this](AppUpdater&) { return std::make_unique<RecordingDriver>(probe); };
    }
    // An install callback that records whether the quit flag was already set when it ran.
    AppUpdater::InstallCallback install()
    {
        return [this] {
            ++installs;
            quitFlagAtInstall = QuitPolicy::explicitQuitRequested.load();
        };
    }

    const AppUpdater::BuildValues build{u"com.murnavel.app"_s, u"updates.example.org"_s};
    AppUpdater updater{build};
    DriverProbe probe;
    int installs = 0;
    bool quitFlagAtInstall = false;
};

} // namespace

TEST_F(AppUpdaterTest, StartsOnlyTheShippingBuildOnce)
{
    updater.start(std::nullopt, factory());
    updater.start(u"com.murnavel.app.debug"_s, factory());
    EXPECT_EQ(probe.starts, 0);
    EXPECT_FALSE(updater.hasDriver());

    updater.start(u"com.murnavel.app"_s, factory());
    updater.start(u"com.murnavel.app"_s, factory());
    EXPECT_EQ(probe.starts, 1);
    EXPECT_EQ(probe.backgroundChecks, 1);
    EXPECT_TRUE(updater.hasDriver());

    int activations = 0;
    QObject::connect(&updater, &AppUpdater::activationRequested, [&] { ++activations; });
    updater.checkForUpdates();
    EXPECT_EQ(probe.interactiveChecks, 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(AppUpdaterTest, FailedOrOffStartIsLoggedAndDropped)
{
    // A failure is an error; a build with nothing to check is only information.
    const struct { UpdaterDriver::StartResult result; LogLevel level; QString message; } cases[] = {
        {UpdaterDriver::StartResult::failed, LogLevel::Error, u"updater failed to start: no feed"_s},
        {UpdaterDriver::StartResult::off, LogLevel::Info, u"software updates are off: no feed"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        AppUpdater u(build);
        probe = {};
        probe.result = c.result;
        u.start(u"com.murnavel.app"_s, factory());
        EXPECT_FALSE(u.hasDriver());
        EXPECT_EQ(probe.backgroundChecks, 0);
        u.checkForUpdates();
        EXPECT_EQ(probe.interactiveChecks, 0);
        const auto entries = LogStore::shared().recent();
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.last().category, u"updates"_s);
        EXPECT_EQ(entries.last().level, c.level);
        EXPECT_EQ(entries.last().message, c.message);

        probe.result = UpdaterDriver::StartResult::started;   // a later start may try again
        u.start(u"com.murnavel.app"_s, factory());
        EXPECT_TRUE(u.hasDriver());
    }
}

TEST_F(AppUpdaterTest, StateTransitions)
{
    const struct { const char* name; std::function<void(AppUpdater&)> before; std::function<void(AppUpdater&)> event; State expected; } cases[] = {
        {"idle -> available", {}, [](AppUpdater& u) { u.updateAvailable(u"2.0"_s); }, State::available(u"2.0"_s)},
        {"available -> newer available", [](AppUpdater& u) { u.updateAvailable(u"2.0"_s); },
         [](AppUpdater& u) { u.updateAvailable(u"2.1"_s); }, State::available(u"2.1"_s)},
        {"available -> ready", [](AppUpdater& u) { u.updateAvailable(u"2.0"_s); },
         [](AppUpdater& u) { u.updateReady(u"2.0"_s, [] {}); }, State::readyToInstall(u"2.0"_s)},
        {"ready is never demoted", [](AppUpdater& u) { u.updateReady(u"1.9"_s, [] {}); },
         [](AppUpdater& u) { u.updateAvailable(u"2.0"_s); }, State::readyToInstall(u"1.9"_s)},
        {"ready -> newer ready", [](AppUpdater& u) { u.updateReady(u"1.9"_s, [] {}); },
         [](AppUpdater& u) { u.updateReady(u"2.0"_s, [] {}); }, State::readyToInstall(u"2.0"_s)},
        {"session end drops an offer", [](AppUpdater& u) { u.updateAvailable(u"2.0"_s); },
         [](AppUpdater& u) { u.updateSessionEnded(); }, State::idle()},
        {"session end keeps a ready update", [](AppUpdater& u) { u.updateReady(u"2.0"_s, [] {}); },
         [](AppUpdater& u) { u.updateSessionEnded(); }, State::readyToInstall(u"2.0"_s)},
        {"session end while idle", {}, [](AppUpdater& u) { u.updateSessionEnded(); }, State::idle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppUpdater u(build);
        if (c.before)
            c.before(u);
        c.event(u);
        EXPECT_EQ(u.state(), c.expected);
    }
}

TEST_F(AppUpdaterTest, InstallRunsOnceAndSetsTheQuitFlagFirst)
{
    updater.installReadyUpdate();   // nothing ready: nothing happens
    EXPECT_FALSE(QuitPolicy::explicitQuitRequested);

    updater.updateReady(u"2.0"_s, install());
    EXPECT_EQ(installs, 0);
    updater.installReadyUpdate();
    updater.installReadyUpdate();
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(quitFlagAtInstall);
    EXPECT_EQ(updater.state(), State::readyToInstall(u"2.0"_s));

    // A newer ready update replaces the callback; only the newer one runs.
    int older = 0;
    AppUpdater other(build);
    other.updateReady(u"1.0"_s, [&] { ++older; });
    other.updateReady(u"1.1"_s, install());
    other.installReadyUpdate();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(installs, 2);
}

TEST_F(AppUpdaterTest, InstallAsSoonAsReady)
{
    updater.installAsSoonAsReady(true);
    EXPECT_EQ(installs, 0);
    EXPECT_FALSE(QuitPolicy::explicitQuitRequested);
    updater.updateReady(u"2.0"_s, install());
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(quitFlagAtInstall);
    updater.installReadyUpdate();   // already taken
    EXPECT_EQ(installs, 1);

    AppUpdater off(build);
    off.installAsSoonAsReady(true);
    off.installAsSoonAsReady(false);
    off.updateReady(u"2.0"_s, install());
    EXPECT_EQ(installs, 1);

    AppUpdater late(build);   // ready first, then asked
    late.updateReady(u"2.0"_s, install());
    late.installAsSoonAsReady(true);
    EXPECT_EQ(installs, 2);
}

TEST_F(AppUpdaterTest, DismissedVersionHidesOnlyThatVersion)
{
    updater.setDismissedVersion(u"2.0"_s);
    updater.updateAvailable(u"2.0"_s);
    EXPECT_EQ(updater.visibleAvailableVersion(), std::nullopt);
    EXPECT_EQ(updater.visibleReadyVersion(), std::nullopt);
    updater.updateAvailable(u"2.1"_s);
    EXPECT_EQ(updater.visibleAvailableVersion(), u"2.1"_s);
    EXPECT_EQ(updater.visibleReadyVersion(), std::nullopt);
    updater.updateReady(u"2.0"_s, [] {});
    EXPECT_EQ(updater.visibleReadyVersion(), std::nullopt);
    updater.setDismissedVersion(std::nullopt);
    EXPECT_EQ(updater.visibleReadyVersion(), u"2.0"_s);
    EXPECT_EQ(updater.visibleAvailableVersion(), std::nullopt);
}

TEST(AppUpdaterFeedOverride, Cases)
{
    const QString host = u"updates.example.org"_s;
    const struct { std::optional<QString> raw; bool accepted; } cases[] = {
        {std::nullopt, false},
        {u"not a url"_s, false},
        {u""_s, false},
        {u"http://updates.example.org/appcast.xml"_s, false},
        {u"ftp://updates.example.org/appcast.xml"_s, false},
        {u"https://evil.example.org/appcast.xml"_s, false},
        {u"https://updates.example.org.evil.com/appcast.xml"_s, false},
        {u"https://user@updates.example.org/appcast.xml"_s, false},
        {u"https://:secret@updates.example.org/appcast.xml"_s, false},   // password only
        {u"https://user:secret@updates.example.org/appcast.xml"_s, false},
        {u"https://@updates.example.org/appcast.xml"_s, false},
        {u"https://updates.example.org/appcast.xml"_s, true},
        {u"https://updates.example.org:8443/beta/appcast.xml?channel=beta"_s, true},
        {u"https://updates.example.org"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.value_or(u"(none)"_s).toStdString());
        const auto result = AppUpdater::feedOverride(c.raw, host);
        EXPECT_EQ(result.has_value(), c.accepted);
        if (c.accepted)
            EXPECT_EQ(result, c.raw);   // unchanged
    }
    // Without a configured download host nothing passes.
    EXPECT_EQ(AppUpdater::feedOverride(u"https://updates.example.org/a"_s, QString()), std::nullopt);
}
