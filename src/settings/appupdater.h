#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class UpdaterDriver;

// The update state behind the hub's update card: an update is available, or one is downloaded
// and ready to install. Starts the driver (only in the shipping build), remembers the version
// whose card the user closed, and runs the install on request or as soon as an update is ready.
// Main thread only; nothing is persisted.
class AppUpdater : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { idle, available, readyToInstall };
        Kind kind = Kind::idle;
        QString version;   // the feed's display version; empty when idle

        static State idle() { return {}; }
        static State available(const QString& v) { return {Kind::available, v}; }
        static State readyToInstall(const QString& v) { return {Kind::readyToInstall, v}; }
        bool operator==(const State&) const = default;
    };

    // Values of the build.
    struct BuildValues
    {
        QString shippingBundleID;   // only a build under this identifier starts the updater
        QString downloadHost;       // the only host a feed-address override may name
        [[nodiscard]] static BuildValues current();
    };

    using DriverFactory = std::function<std::unique_ptr<UpdaterDriver>(AppUpdater&)>;
    using InstallCallback = std::function<void()>;

    static constexpr QStringView feedURLDefaultsKey = u"murnavel.update.feedURL";

    explicit AppUpdater(BuildValues build = BuildValues::current(), QObject* parent = nullptr);
    ~AppUpdater() override;

    [[nodiscard]] const State& state() const { return m_state; }
    [[nodiscard]] const std::optional<QString>& dismissedVersion() const { return m_dismissedVersion; }
    void setDismissedVersion(const std::optional<QString>& version);
    [[nodiscard]] bool hasDriver() const { return m_driver != nullptr; }

    // Starts the driver made by `makeDriver` (a StandardUpdaterDriver when empty) when none
    // runs yet and `bundleID` is the shipping one; a driver that does not start is dropped,
    // logged as an error when it failed and as information when the build has no feed.
    void start(const std::optional<QString>& bundleID, DriverFactory makeDriver = {});
    void installAsSoonAsReady(bool on);
    // Brings the application forward (activationRequested) and asks for an interactive check.
    void checkForUpdates();
    void installReadyUpdate();

    // From the driver.
    void updateAvailable(const QString& version);
    void updateReady(const QString& version, InstallCallback install);
    void updateSessionEnded();
    // What a check the user asked for found, when there is nothing to offer or it failed.
    void reportCheck(const QString& title, const QString& detail);
    // Why the offered version does not download and install itself (the installation is not
    // the user's, its download failed its signature check, ...); the card says it. None: it does.
    void setUpdateNote(const std::optional<QString>& note);
    [[nodiscard]] const std::optional<QString>& updateNote() const { return m_updateNote; }
    // An update was installed at once: the shell quits and starts `program`, the new version.
    void requestRelaunch(const QString& program);

    // What the card shows: the version unless the user closed its card.
    [[nodiscard]] std::optional<QString> visibleReadyVersion() const;
    [[nodiscard]] std::optional<QString> visibleAvailableVersion() const;

    // Vets an override of the feed address: only an "https" address on the build's download
    // host without user name or password passes, unchanged.
    [[nodiscard]] static std::optional<QString> feedOverride(const std::optional<QString>& raw,
                                                             const QString& downloadHost = BuildValues::current().downloadHost);
    // Whether `url` lies on the download host over `scheme`, with no user part at all: the rule
    // for a feed override and for an update's archive.
    [[nodiscard]] static bool isOnDownloadHost(const QUrl& url, const QString& downloadHost, QStringView scheme = u"https");

Q_SIGNALS:
    void stateChanged(const AppUpdater::State& state);
    void dismissedVersionChanged(const std::optional<QString>& version);
    // The shell brings the application to the front, even when another one is active.
    void activationRequested();
    // The shell shows it to the user (see reportCheck).
    void checkReported(const QString& title, const QString& detail);
    void updateNoteChanged(const std::optional<QString>& note);
    void relaunchRequested(const QString& program);

private:
    void setState(const State& state);
    void runInstall();

    BuildValues m_build;
    State m_state;
    std::optional<QString> m_dismissedVersion;
    std::optional<QString> m_updateNote;
    std::unique_ptr<UpdaterDriver> m_driver;
    InstallCallback m_installNow;
    bool m_installsWhenReady = false;
};
