#pragma once

#include "settings/updatefeed.h"
#include "settings/updateinstallation.h"
#include "settings/updaterdriver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppUpdater;
class QFile;
class QNetworkAccessManager;

// The application's updater on Linux. It reads the update feed (the build's address, or an
// override under "murnavel.update.feedURL" that only passes when it is https on the build's
// download host) at start and every four hours, and hands a newer published version to the
// AppUpdater, whose card offers it.
//
// When the program runs from an installation that updates itself (UpdateInstallation) and the
// feed's archive for that version is on the download host over https with an Ed25519 signature,
// it downloads the archive, checks the signature against the build's public key, unpacks it
// into the installation's staging folder and hands the ready update over; the update goes in
// when the application quits, or at once (and relaunches) through the card. Otherwise installing
// means opening the release's download for the user, which a check the user asked for does at
// once, and the card says why. A build without a feed address does not start, quietly.
// Main thread only (the signature check and the unpacking run on a worker).
class StandardUpdaterDriver final : public QObject, public UpdaterDriver
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{14400};

    // Values of the build.
    struct BuildValues
    {
        QString feedURL;          // empty: this build checks no feed (unless an override passes)
        QString downloadHost;     // the only host an override or an archive may name
        QString currentVersion;   // the running version, compared with the feed's
        QByteArray publicKey = {};   // the raw Ed25519 key archives are signed with; empty: none installs
        QString programPath = {};    // the running program, whose installation an update replaces
        QString downloadScheme = QStringLiteral("https");   // archives come only over this
        [[nodiscard]] static BuildValues current();
    };

    // Caps on what a check and a download may take.
    struct Limits
    {
        qint64 feedBytes = 1 << 20;
        std::chrono::milliseconds feedTime{60'000};
        qint64 archiveBytes = qint64(512) << 20;
        std::chrono::milliseconds archiveTime{30 * 60'000};
    };

    explicit StandardUpdaterDriver(AppUpdater& owner, BuildValues build = BuildValues::current());
    ~StandardUpdaterDriver() override;

    [[nodiscard]] StartResult start(QString& reason) override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    // The address a check reads: the accepted override, else the build's; none when neither.
    [[nodiscard]] std::optional<QString> feedURLString() const;
    [[nodiscard]] bool isCheckingAutomatically() const { return m_schedule.isActive(); }
    [[nodiscard]] bool isChecking() const;
    [[nodiscard]] bool isDownloading() const;
    void setLimits(const Limits& limits) { m_limits = limits; }
    // Puts a ready update in place without relaunching (the application is quitting).
    void applicationWillQuit();

private:
    struct Transfer;
    struct Staged
    {
        QString version;
        QString tree;
    };

    void check(bool interactive);
    void fetch(const QUrl& url, qint64 byteLimit, std::chrono::milliseconds timeLimit, QFile* sink,
               std::function<void(const QByteArray& body, const QString& failure)> done);
    void readFeed(const QByteArray& body);
    void failed(const QString& reason);
    // Why `release` cannot install itself here; none when it can.
    [[nodiscard]] std::optional<QString> whyNotSelfInstalling(const UpdateFeed::Release& release) const;
    void download(const UpdateFeed::Release& release, bool interactive);
    void downloaded(const UpdateFeed::Release& release, const QString& archive, bool interactive);
    void refuse(const QString& version, const QString& logReason, const QString& note, bool interactive);
    void installNow();
    bool installStaged(QString& reason);

    QPointer<AppUpdater> m_owner;   // held weakly: the updater owns us
    BuildValues m_build;
    Limits m_limits;
    std::optional<UpdateInstallation> m_installation;
    UpdateInstallation::WhyNot m_whyNot = UpdateInstallation::WhyNot::notLaidOut;
    QNetworkAccessManager* m_network = nullptr;   // made at the first check
    std::unique_ptr<Transfer> m_transfer;         // the feed read or the download in flight
    bool m_interactive = false;                   // the check in flight was asked for by the user
    bool m_preparing = false;                     // a download is being checked and unpacked
    std::optional<Staged> m_staged;               // unpacked, installs on quit or at once
    QTimer m_schedule;
};
