/*
 * Reads the update feed, downloads a newer release, checks its signature, unpacks it beside the
 * installation and installs it on request or when the application quits. start() must come first,
 * because it finds the installation; without one, updates are only offered through their download
 * address. A check runs from check() through fetch() to readFeed(), and a release that can install
 * itself goes on through download() and downloaded() to a staged tree. One transfer at a time
 * lives in m_transfer, m_preparing covers the work on the worker thread, and m_interactive
 * remembers whether the user is waiting for an answer.
 */
#include "settings/standardupdaterdriver.h"

#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/urlopener.h"
#include "settings/appupdater.h"
#include "settings/quitpolicy.h"
#include "settings/updatepackage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent>

namespace {

const Log& log()
{
    // Created at the first call and shared by the whole file.
    static const Log instance(u"updates");
    return instance;
}

// A feed or archive that sends nothing for this long is a failed transfer.
constexpr int transferTimeoutMs = 30'000;

// The division is done in double, so 1500 ms reads "1.5" and 30000 ms reads "30".
QString secondsText(std::chrono::milliseconds time)
{
    return QString::number(double(time.count()) / 1000.0);
}

} // namespace

// State of one request in flight, for the feed or an archive. m_transfer owns it, while the signal
// handlers in fetch() hold a plain pointer to it, so ending a transfer has to silence its reply.
struct StandardUpdaterDriver::Transfer
{
    // Becomes null if the reply is deleted elsewhere, which the destructor and take() test for.
    QPointer<QNetworkReply> reply;
    QTimer deadline;
    qint64 byteLimit = 0;
    // Counted apart from body, which stays empty while the data goes to a sink.
    qint64 received = 0;
    QByteArray body;
    // Not owned: the completion handler in download() closes and deletes it.
    QFile* sink = nullptr;   // where an archive goes; the body is kept in memory otherwise
    bool archive = false;
    QString failure;         // set when this side ended it (too big, too slow, disk full)
    std::function<void(const QByteArray&, const QString&)> done;

    ~Transfer()
    {
        if (reply) {
            // Disconnecting comes first because abort() emits finished, which would otherwise
            // reach handlers of a transfer being destroyed. The reply is deleted later, as this
            // may run while it is still delivering a signal.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

    // Takes what arrived; false when the transfer ended here.
    bool take()
    {
        // After a failure the finished handler calls this once more; nothing further is counted or
        // written then.
        if (!failure.isEmpty() || !reply)
            return false;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // The chunk that crosses the limit is dropped whole: with a limit of 1000 and 900
        // received, a chunk of 200 makes 1100 and fails. Exactly 1000 passes.
        if (received > byteLimit)
            failure = QStringLiteral("it is larger than %1 bytes").arg(byteLimit);
        else if (sink && sink->write(chunk) != chunk.size())
            failure = QStringLiteral("it cannot be saved: %1").arg(sink->errorString());
        else if (!sink)
            body += chunk;
        if (failure.isEmpty())
            return true;
        // The failure text is set before the abort, so the finished handler reports it and not the
        // cancellation that the abort causes.
        reply->abort();
        return false;
    }
};

// Values without their macro stay empty, and later steps read that as a limit of the build: no
// feed address can leave start() off, and no key rules out installing by itself.
StandardUpdaterDriver::BuildValues StandardUpdaterDriver::BuildValues::current()
{
    BuildValues values;
#ifdef MURNAVEL_UPDATE_FEED_URL
    values.feedURL = QStringLiteral(MURNAVEL_UPDATE_FEED_URL);
#endif
#ifdef MURNAVEL_UPDATE_PUBLIC_KEY
    // Decoded here because the key is used as raw bytes: whyNotSelfInstalling() expects 32 of
    // them, not the length of the Base64 text.
    values.publicKey = QByteArray::fromBase64(QByteArrayLiteral(MURNAVEL_UPDATE_PUBLIC_KEY));
#endif
    values.downloadHost = AppUpdater::BuildValues::current().downloadHost;
    values.currentVersion = QCoreApplication::applicationVersion();
    values.programPath = QCoreApplication::applicationFilePath();
    return values;
}

StandardUpdaterDriver::StandardUpdaterDriver(AppUpdater& owner, BuildValues build)
    : m_owner(&owner), m_build(std::move(build))
{
    // Only configured here; start() sets it running. The first scheduled check therefore comes one
    // interval after the start, not at once.
    m_schedule.setInterval(checkInterval);
    connect(&m_schedule, &QTimer::timeout, this, &StandardUpdaterDriver::checkForUpdatesInBackground);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &StandardUpdaterDriver::applicationWillQuit);
}

// Defined here because the unique_ptr to Transfer needs the complete type, which only this file
// has.
StandardUpdaterDriver::~StandardUpdaterDriver() = default;

std::optional<QString> StandardUpdaterDriver::feedURLString() const
{
    // A stored value of another type than string counts as absent. An accepted override wins over
    // the built-in address, and as this is read at each check, a change applies without a restart.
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
    // Finding no installation is not a failure to start: checks still run, and m_whyNot later
    // chooses the note that explains why Update opens a download.
    m_installation = UpdateInstallation::locate(m_build.programPath, &m_whyNot);
    if (m_installation)
        log().info(u"updates install into %1", {pub(m_installation->root())});
    else
        log().info(u"updates open their download: %1 %2",
                   {pub(m_build.programPath), pub(m_whyNot == UpdateInstallation::WhyNot::notWritable
                                                      ? QStringLiteral("is not the user's to write")
                                                      : QStringLiteral("is not in an installation that updates itself"))});
    m_schedule.start();
    return StartResult::started;
}

bool StandardUpdaterDriver::isChecking() const
{
    return m_transfer && !m_transfer->archive;
}

bool StandardUpdaterDriver::isDownloading() const
{
    // The transfer is already gone while the archive is verified and unpacked, so the flag keeps
    // this true until that work ends.
    return (m_transfer && m_transfer->archive) || m_preparing;
}

void StandardUpdaterDriver::checkForUpdates()
{
    check(true);
}

void StandardUpdaterDriver::checkForUpdatesInBackground()
{
    check(false);
}

// Starts a GET and calls done on a later turn with the body and an empty failure, or with the
// reason it failed. With a sink the body is empty. The caller makes sure no other transfer is
// running, since m_transfer is replaced at the end; done is not called if the transfer is
// destroyed first.
void StandardUpdaterDriver::fetch(const QUrl& url, qint64 byteLimit, std::chrono::milliseconds timeLimit, QFile* sink,
                                  std::function<void(const QByteArray&, const QString&)> done)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    auto transfer = std::make_unique<Transfer>();
    transfer->byteLimit = byteLimit;
    transfer->sink = sink;
    // The sink alone marks an archive, and isChecking() and isDownloading() tell the two kinds
    // apart by this.
    transfer->archive = sink != nullptr;
    transfer->done = std::move(done);
    transfer->reply = m_network->get(request);
    Transfer* t = transfer.get();
    QNetworkReply* reply = t->reply;
    connect(reply, &QNetworkReply::readyRead, this, [t] { t->take(); });
    // The whole transfer has a time cap: a server that trickles forever would hold every later check.
    t->deadline.setSingleShot(true);
    connect(&t->deadline, &QTimer::timeout, this, [t, timeLimit] {
        // A transfer that has already failed keeps its first reason.
        if (t->failure.isEmpty() && t->reply) {
            t->failure = QStringLiteral("it took longer than %1 s").arg(secondsText(timeLimit));
            t->reply->abort();
        }
    });
    t->deadline.start(timeLimit);
    // Queued: an abort from inside the handlers above finishes on a later turn.
    connect(reply, &QNetworkReply::finished, this, [this, t] {
        // A queued call can arrive after its transfer was destroyed or replaced. The pointer is
        // only compared here, not followed, so a stale one does no harm.
        if (m_transfer.get() != t)
            return;
        // m_transfer is emptied before done runs, because done may start the next transfer: the
        // feed's handler leads to download(), which calls fetch() again. The local owner keeps
        // this one alive until the handler returns.
        const std::unique_ptr<Transfer> ended = std::move(m_transfer);
        ended->deadline.stop();
        // Collects bytes that came after the last readyRead; they can still cross the limit, so
        // the failure is read afterwards.
        ended->take();
        QString failure = ended->failure;
        // A reply without a status gives 0. The reasons rank as own failure, network error, then
        // status, and only 200 passes: a 204 is no error to Qt but is refused here.
        const int status = ended->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (failure.isEmpty() && ended->reply->error() != QNetworkReply::NoError)
            failure = ended->reply->errorString();
        else if (failure.isEmpty() && status != 200)
            failure = QStringLiteral("HTTP status %1").arg(status);
        ended->done(ended->body, failure);
    }, Qt::QueuedConnection);
    m_transfer = std::move(transfer);
}

void StandardUpdaterDriver::check(bool interactive)
{
    // The update is on its way already: the card turns to "ready" when it is.
    if (isDownloading()) {
        // The request is not remembered: m_interactive keeps its value, and a download begun by a
        // scheduled check still ends without a dialog.
        log().info(u"the update is still downloading");
        return;
    }
    // One check at a time; the user's request takes over one already on its way.
    m_interactive = m_interactive || interactive;
    // Archives have returned above, so this is a feed transfer, and its outcome will read the flag
    // just set.
    if (m_transfer)
        return;
    const std::optional<QString> address = feedURLString();
    // A missing address becomes an empty and invalid URL, so it takes the same way out as a
    // malformed one. The scheme is tested too because a relative address such as "feed.xml" is
    // valid to QUrl.
    const QUrl url(address.value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        failed(QStringLiteral("no readable feed address"));
        return;
    }
    fetch(url, m_limits.feedBytes, m_limits.feedTime, nullptr, [this](const QByteArray& body, const QString& failure) {
        if (!failure.isEmpty())
            failed(QStringLiteral("the feed could not be read: %1").arg(failure));
        else
            readFeed(body);
    });
}

void StandardUpdaterDriver::readFeed(const QByteArray& body)
{
    const UpdateFeed::Reading reading = UpdateFeed::read(body, m_build.currentVersion);
    if (!reading.readable) {
        failed(QStringLiteral("the feed is not an update feed"));
        return;
    }
    // Cleared once the feed is readable, so the next scheduled check stays silent. The unreadable
    // case above leaves the flag to failed(), which needs it to decide on a dialog.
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
    // Refers into the local reading, so handlers that run after this call capture a copy.
    const UpdateFeed::Release& release = *reading.newer;
    log().notice(u"update available: %1", {pub(release.version)});
    if (m_staged && m_staged->version == release.version)
        return;   // already downloaded and waiting for the quit
    m_owner->updateAvailable(release.version);
    const std::optional<QString> whyNot = whyNotSelfInstalling(release);
    if (!whyNot) {
        // Removes a note left by an earlier attempt before the new one starts.
        m_owner->setUpdateNote(std::nullopt);
        download(release, interactive);
        return;
    }
    log().info(u"update %1 does not install itself: %2", {pub(release.version), pub(*whyNot)});
    // An installation that was found means the key or the archive's address stood in the way;
    // otherwise the note follows the reason start() recorded.
    m_owner->setUpdateNote(m_installation ? QStringLiteral("It can't install itself here, so Update opens its download.")
                           : m_whyNot == UpdateInstallation::WhyNot::notWritable
                               ? QStringLiteral("This copy belongs to the system, so Update opens the download.")
                               : QStringLiteral("This copy can't update itself, so Update opens the download."));
    if (!interactive)
        return;   // a scheduled check only offers it, through the card
    // Installing is the user's: they get the release's download to open.
    if (!platform::service<UrlOpener>().open(release.download))
        m_owner->reportCheck(QStringLiteral("Murnavel %1 is available").arg(release.version),
                             QStringLiteral("Download it from %1").arg(release.download.toDisplayString()));
    m_owner->updateSessionEnded();
}

// Gives the first obstacle found, or nothing when the release can install itself. The text is for
// the log; the user sees the shorter note.
std::optional<QString> StandardUpdaterDriver::whyNotSelfInstalling(const UpdateFeed::Release& release) const
{
    if (!m_installation)
        return QStringLiteral("the installation does not update itself");
    if (m_build.publicKey.size() != 32)
        return QStringLiteral("this build has no key to check updates with");
    const QUrl& archive = release.enclosure;
    if (!AppUpdater::isOnDownloadHost(archive, m_build.downloadHost, m_build.downloadScheme))
        return QStringLiteral("its archive %1 is not on %2 over %3")
            .arg(archive.toDisplayString(), m_build.downloadHost, m_build.downloadScheme);
    return std::nullopt;
}

// Expects whyNotSelfInstalling() to have found no obstacle, as m_installation is used without a
// test. From here until the new tree is ready, a quit installs nothing.
void StandardUpdaterDriver::download(const UpdateFeed::Release& release, bool interactive)
{
    const QString staging = m_installation->stagingFolder();
    m_staged.reset();   // an older version's tree goes with the folder
    QDir(staging).removeRecursively();
    // The driver is the parent, so the file object goes with it if the transfer never completes.
    // Version 1.4 is saved as "1.4.tar.gz" and later unpacked into a folder "1.4" beside it.
    auto* file = new QFile(staging + u'/' + release.version + QStringLiteral(".tar.gz"), this);
    if (!QDir().mkpath(staging) || !file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        refuse(release.version, QStringLiteral("the staging folder %1 cannot be written").arg(staging),
               QStringLiteral("Its download could not be saved, so nothing was installed."), interactive);
        delete file;
        return;
    }
    // An announced length tightens the limit but cannot raise it: with a cap of 100 bytes, 60
    // announced gives 60 and 500 gives 100. A negative length means none was announced.
    const qint64 limit = release.length >= 0 ? qMin(release.length, m_limits.archiveBytes) : m_limits.archiveBytes;
    log().info(u"downloading %1", {pub(release.enclosure.toDisplayString())});
    fetch(release.enclosure, limit, m_limits.archiveTime, file,
          [this, release, file, interactive](const QByteArray&, const QString& failure) {
              // Closing flushes the last bytes, so the size test and the signature check see the
              // whole file. The object is still needed for its name below, hence the later
              // deletion.
              file->close();
              file->deleteLater();
              if (!failure.isEmpty()) {
                  QFile::remove(file->fileName());
                  refuse(release.version, QStringLiteral("the download failed: %1").arg(failure),
                         QStringLiteral("Its download failed; Murnavel tries again at the next check."), interactive);
                  return;
              }
              downloaded(release, file->fileName(), interactive);
          });
}

void StandardUpdaterDriver::downloaded(const UpdateFeed::Release& release, const QString& archive, bool interactive)
{
    // A download longer than announced was already stopped by the byte limit, so this catches a
    // shorter one.
    if (release.length >= 0 && QFileInfo(archive).size() != release.length) {
        QFile::remove(archive);
        refuse(release.version, QStringLiteral("the download is %1 bytes, the feed announced %2")
                                    .arg(QFileInfo(archive).size()).arg(release.length),
               QStringLiteral("Its download was incomplete, so nothing was installed."), interactive);
        return;
    }
    // Carries the worker's result back; unpacked means something only when the signature matched.
    struct Prepared
    {
        bool signatureMatches = false;
        UpdatePackage::Outcome unpacked;
    };
    const QString tree = m_installation->stagingFolder() + u'/' + release.version;
    // The worker gets copies and not this, so it touches no driver state from its thread.
    const QByteArray key = m_build.publicKey;
    const QByteArray signature = release.edSignature;
    m_preparing = true;
    auto* watcher = new QFutureWatcher<Prepared>(this);
    connect(watcher, &QFutureWatcher<Prepared>::finished, this, [this, watcher, release, tree, interactive] {
        watcher->deleteLater();
        // Cleared before any return below, so a refused update does not block later checks.
        m_preparing = false;
        const Prepared prepared = watcher->result();
        // Tested before the unpacking result, which is still at its default when the signature
        // failed.
        if (!prepared.signatureMatches) {
            refuse(release.version,
                   release.edSignature.isEmpty() ? QStringLiteral("the feed gives no signature for the download")
                                                 : QStringLiteral("the download's signature does not match"),
                   QStringLiteral("Its download failed the signature check, so nothing was installed."), interactive);
            return;
        }
        if (!prepared.unpacked.ok) {
            refuse(release.version, QStringLiteral("the download cannot be unpacked: %1").arg(prepared.unpacked.reason),
                   QStringLiteral("Its download was damaged, so nothing was installed."), interactive);
            return;
        }
        log().notice(u"update %1 is ready to install", {pub(release.version)});
        // From here on the update is installed at quit even if nobody asks for it.
        m_staged = Staged{release.version, tree};
        if (!m_owner)
            return;
        m_owner->setUpdateNote(std::nullopt);
        // The callback is handed to the owner and could be called after this driver is gone; the
        // guarded pointer then makes it do nothing.
        QPointer<StandardUpdaterDriver> self(this);
        // Never inside this call: the install runs on a later turn of the event loop.
        m_owner->updateReady(release.version, [self] {
            if (self)
                QMetaObject::invokeMethod(self, &StandardUpdaterDriver::installNow, Qt::QueuedConnection);
        });
    });
    // The future is attached after the finished handler is connected, so even work that ends at
    // once is noticed.
    watcher->setFuture(QtConcurrent::run([archive, tree, key, signature] {
        Prepared prepared;
        // Nothing of an archive whose signature fails is unpacked.
        prepared.signatureMatches = UpdatePackage::signatureMatches(archive, key, signature);
        if (prepared.signatureMatches) {
            // Clears leftovers of an earlier attempt, which would otherwise mix with the new
            // files.
            QDir(tree).removeRecursively();
            prepared.unpacked = UpdatePackage::unpack(archive, tree);
        }
        // The archive goes whatever the outcome, so another attempt downloads it again.
        QFile::remove(archive);
        return prepared;
    }));
}

// Common end of a failed update: the log gets the exact reason, the owner the plain note, and a
// dialog appears only if the user asked.
void StandardUpdaterDriver::refuse(const QString& version, const QString& logReason, const QString& note, bool interactive)
{
    log().error(u"update %1 not installed: %2", {pub(version), pub(logReason)});
    if (!m_owner)
        return;
    m_owner->setUpdateNote(note);
    if (interactive)
        m_owner->reportCheck(QStringLiteral("Murnavel %1 was not installed").arg(version), note);
}

bool StandardUpdaterDriver::installStaged(QString& reason)
{
    // Taken out before the attempt, so each staged tree is tried once: the quit that follows a
    // relaunch finds nothing left, and a failed install is not repeated there.
    const std::optional<Staged> staged = std::exchange(m_staged, std::nullopt);
    if (!staged || !m_installation)
        return false;
    if (!m_installation->install(staged->tree, staged->version, reason)) {
        log().error(u"update %1 could not be installed: %2", {pub(staged->version), pub(reason)});
        return false;
    }
    log().notice(u"installed update %1", {pub(staged->version)});
    return true;
}

void StandardUpdaterDriver::installNow()
{
    QString reason;
    // The relaunch is requested only after the new files are in place.
    if (installStaged(reason)) {
        if (m_owner)
            m_owner->requestRelaunch(m_installation->program());
        return;
    }
    // Nothing quits after all: a later quit is again the user's to decide.
    QuitPolicy::explicitQuitRequested = false;
    // The reason stays empty when nothing was staged, and then there is nothing to tell the user.
    if (m_owner && !reason.isEmpty())
        m_owner->reportCheck(QStringLiteral("The update could not be installed"), reason);
}

// Runs on aboutToQuit, too late for a dialog, so the reason is dropped here; installStaged() has
// already logged a failed install.
void StandardUpdaterDriver::applicationWillQuit()
{
    QString reason;
    (void)installStaged(reason);
}

void StandardUpdaterDriver::failed(const QString& reason)
{
    log().info(u"update check failed: %1", {pub(reason)});
    // The exchange stands first so that the flag is cleared even without an owner. The user gets a
    // general text, while the exact reason stays in the log.
    if (std::exchange(m_interactive, false) && m_owner)
        m_owner->reportCheck(QStringLiteral("Could not check for updates"),
                             QStringLiteral("The update feed could not be read. Try again later."));
}
