#include "settings/standardupdaterdriver.h"

#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/urlopener.h"
#include "settings/appupdater.h"
#include "settings/updatefeed.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const Log& log()
{
    static const Log instance(u"updates");
    return instance;
}

// A feed that does not answer within this is a failed check; the next one comes on schedule.
constexpr int transferTimeoutMs = 30'000;

} // namespace

StandardUpdaterDriver::BuildValues StandardUpdaterDriver::BuildValues::current()
{
    BuildValues values;
#ifdef MURNAVEL_UPDATE_FEED_URL
    values.feedURL = QStringLiteral(MURNAVEL_UPDATE_FEED_URL);
#endif
    values.downloadHost = AppUpdater::BuildValues::current().downloadHost;
    values.currentVersion = QCoreApplication::applicationVersion();
    return values;
}

StandardUpdaterDriver::StandardUpdaterDriver(AppUpdater& owner, BuildValues build)
    : m_owner(&owner), m_build(std::move(build))
{
    m_schedule.setInterval(checkInterval);
    connect(&m_schedule, &QTimer::timeout, this, &StandardUpdaterDriver::checkForUpdatesInBackground);
}

StandardUpdaterDriver::~StandardUpdaterDriver()
{
    if (m_reply)
        m_reply->abort();
}

std::optional<QString> StandardUpdaterDriver::feedURLString() const
{
    const QVariant stored = platform::service<DefaultsStore>().object(AppUpdater::feedURLDefaultsKey.toString());
    const std::optional<QString> raw = stored.typeId() == QMetaType::QString ? std::optional(stored.toString()) : std::nullopt;
    if (const auto accepted = AppUpdater::feedOverride(raw, m_build.downloadHost))
        return accepted;
    if (!m_build.feedURL.isEmpty())
        return m_build.feedURL;
    return std::nullopt;
}

UpdaterDriver::StartResult StandardUpdaterDriver::start(QString& reason)
{
    if (!feedURLString()) {
        reason = QStringLiteral("this build names no update feed");
        return StartResult::off;
    }
    m_schedule.start();
    return StartResult::started;
}

void StandardUpdaterDriver::checkForUpdates()
{
    check(true);
}

void StandardUpdaterDriver::checkForUpdatesInBackground()
{
    check(false);
}

void StandardUpdaterDriver::check(bool interactive)
{
    // One check at a time; the user's request takes over one already on its way.
    m_interactive = m_interactive || interactive;
    if (m_reply)
        return;
    const std::optional<QString> address = feedURLString();
    const QUrl url(address.value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        failed(QStringLiteral("no readable feed address"));
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void StandardUpdaterDriver::finish(QNetworkReply* reply)
{
    reply->deleteLater();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        failed(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                         : QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    const UpdateFeed::Reading reading = UpdateFeed::read(reply->readAll(), m_build.currentVersion);
    if (!reading.readable) {
        failed(QStringLiteral("the feed is not an update feed"));
        return;
    }
    const bool interactive = std::exchange(m_interactive, false);
    if (!m_owner)
        return;
    if (!reading.newer) {
        log().info(u"no update newer than %1", {pub(m_build.currentVersion)});
        if (interactive)
            m_owner->reportCheck(QStringLiteral("You're up to date"),
                                 QStringLiteral("Murnavel %1 is the newest version.").arg(m_build.currentVersion));
        return;
    }
    const UpdateFeed::Release& release = *reading.newer;
    log().notice(u"update available: %1", {pub(release.version)});
    m_owner->updateAvailable(release.version);
    if (!interactive)
        return;   // a scheduled check only offers it, through the card
    // Installing is the user's: they get the release's download to open.
    if (!platform::service<UrlOpener>().open(release.download))
        m_owner->reportCheck(QStringLiteral("Murnavel %1 is available").arg(release.version),
                             QStringLiteral("Download it from %1").arg(release.download.toDisplayString()));
    m_owner->updateSessionEnded();
}

void StandardUpdaterDriver::failed(const QString& reason)
{
    log().info(u"update check failed: %1", {pub(reason)});
    if (std::exchange(m_interactive, false) && m_owner)
        m_owner->reportCheck(QStringLiteral("Could not check for updates"),
                             QStringLiteral("The update feed could not be read. Try again later."));
}
