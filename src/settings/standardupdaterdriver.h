#pragma once

#include "settings/updaterdriver.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

class AppUpdater;
class QNetworkAccessManager;

// The application's updater on Linux. It reads the update feed (the build's address, or an
// override under "murnavel.update.feedURL" that only passes when it is https on the build's
// download host) at start and every four hours, and hands a newer published version to the
// AppUpdater, whose card offers it. It never downloads or runs anything: installing means
// opening the release's download for the user, which a check the user asked for does at once.
// A build without a feed address does not start, quietly. Main thread only.
class StandardUpdaterDriver final : public QObject, public UpdaterDriver
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{14400};

    // Values of the build.
    struct BuildValues
    {
        QString feedURL;          // empty: this build checks no feed (unless an override passes)
        QString downloadHost;     // the only host an override may name
        QString currentVersion;   // the running version, compared with the feed's
        [[nodiscard]] static BuildValues current();
    };

    explicit StandardUpdaterDriver(AppUpdater& owner, BuildValues build = BuildValues::current());
    ~StandardUpdaterDriver() override;

    [[nodiscard]] StartResult start(QString& reason) override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    // The address a check reads: the accepted override, else the build's; none when neither.
    [[nodiscard]] std::optional<QString> feedURLString() const;
    [[nodiscard]] bool isCheckingAutomatically() const { return m_schedule.isActive(); }
    [[nodiscard]] bool isChecking() const { return m_reply != nullptr; }

private:
    void check(bool interactive);
    void finish(QNetworkReply* reply);
    void failed(const QString& reason);

    QPointer<AppUpdater> m_owner;   // held weakly: the updater owns us
    BuildValues m_build;
    QNetworkAccessManager* m_network = nullptr;   // made at the first check
    QPointer<QNetworkReply> m_reply;              // the check in flight
    bool m_interactive = false;                   // the one in flight was asked for by the user
    QTimer m_schedule;
};
