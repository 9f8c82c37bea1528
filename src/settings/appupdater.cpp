/*
 * Keeps the update state between a driver, which reports what it finds, and the interface, which
 * listens to signals and asks for checks or installs. start() must succeed before
 * checkForUpdates() does anything. The driver then moves the state through updateAvailable(),
 * updateReady() and updateSessionEnded(), and the callback it hands over with a ready update is
 * kept until one of three paths runs it.
 */
#include "settings/appupdater.h"

#include "settings/quitpolicy.h"
#include "platform/log.h"
#include "settings/standardupdaterdriver.h"
#include "settings/updaterdriver.h"

#include <QUrl>

namespace {

const Log& log()
{
    static const Log instance(u"updates");
    return instance;
}

} // namespace

AppUpdater::BuildValues AppUpdater::BuildValues::current()
{
    BuildValues values;
#ifdef MURNAVEL_SHIPPING_BUNDLE_ID
    values.shippingBundleID = QStringLiteral(MURNAVEL_SHIPPING_BUNDLE_ID);
#else
    values.shippingBundleID = QStringLiteral("com.murnavel.app");
#endif
    // Without a configured download host no override is accepted.
#ifdef MURNAVEL_UPDATE_DOWNLOAD_HOST
    values.downloadHost = QStringLiteral(MURNAVEL_UPDATE_DOWNLOAD_HOST);
#endif
    return values;
}

AppUpdater::AppUpdater(BuildValues build, QObject* parent) : QObject(parent), m_build(std::move(build)) {}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setDismissedVersion(const std::optional<QString>& version)
{
    if (m_dismissedVersion == version)
        return;
    m_dismissedVersion = version;
    Q_EMIT dismissedVersionChanged(m_dismissedVersion);
}

void AppUpdater::setState(const State& state)
{
    // An equal state emits nothing, so a repeated offer of one version does not notify listeners
    // again.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

void AppUpdater::start(const std::optional<QString>& bundleID, DriverFactory makeDriver)
{
    if (m_driver || !bundleID)
        return;
    if (*bundleID != m_build.shippingBundleID)
        return;
    std::unique_ptr<UpdaterDriver> driver = makeDriver ? makeDriver(*this)
                                                       : std::make_unique<StandardUpdaterDriver>(*this);
    if (!driver)
        return;
    QString reason;
    switch (driver->start(reason)) {
    case UpdaterDriver::StartResult::started: break;
    case UpdaterDriver::StartResult::off:
        log().info(u"software updates are off: %1", {pub(reason)});
        return;
    case UpdaterDriver::StartResult::failed:
        log().error(u"updater failed to start: %1", {pub(reason)});
        return;   // a later start may try again
    }
    // Stored only after a successful start, so a failed one leaves m_driver empty and start() can
    // be called again. It is stored before the first check, so hasDriver() is already true if that
    // check reports at once.
    m_driver = std::move(driver);
    m_driver->checkForUpdatesInBackground();
}

// Callers must make sure m_installNow is set; calling an empty std::function throws.
void AppUpdater::runInstall()
{
    // Taken out first: the install runs at most once.
    InstallCallback install = std::move(m_installNow);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly for the
    // callers' tests.
    m_installNow = nullptr;
    // Set before install(), so the flag already holds if installing leads to a quit.
    QuitPolicy::explicitQuitRequested = true;
    install();
}

// Works in either order: an update already waiting is installed now, a later one by updateReady().
void AppUpdater::installAsSoonAsReady(bool on)
{
    m_installsWhenReady = on;
    if (on && m_state.kind == State::Kind::readyToInstall && m_installNow)
        runInstall();
}

void AppUpdater::checkForUpdates()
{
    if (!m_driver)
        return;
    Q_EMIT activationRequested();
    m_driver->checkForUpdates();
}

void AppUpdater::installReadyUpdate()
{
    if (m_installNow)
        runInstall();
}

void AppUpdater::updateAvailable(const QString& version)
{
    // A downloaded update is never demoted to an offer.
    if (m_state.kind == State::Kind::readyToInstall)
        return;
    setState(State::available(version));
}

void AppUpdater::updateReady(const QString& version, InstallCallback install)
{
    // Stored before the state changes, because a stateChanged listener may call
    // installReadyUpdate() directly. That empties the callback, and the test below then prevents a
    // second run.
    m_installNow = std::move(install);
    setState(State::readyToInstall(version));
    if (m_installsWhenReady && m_installNow)
        runInstall();
}

void AppUpdater::reportCheck(const QString& title, const QString& detail)
{
    Q_EMIT checkReported(title, detail);
}

void AppUpdater::setUpdateNote(const std::optional<QString>& note)
{
    if (m_updateNote == note)
        return;
    m_updateNote = note;
    Q_EMIT updateNoteChanged(m_updateNote);
}

void AppUpdater::requestRelaunch(const QString& program)
{
    Q_EMIT relaunchRequested(program);
}

// Withdraws a mere offer; a downloaded update stays ready.
void AppUpdater::updateSessionEnded()
{
    if (m_state.kind == State::Kind::available)
        setState(State::idle());
}

std::optional<QString> AppUpdater::visibleReadyVersion() const
{
    // With nothing dismissed the comparison is false and the version shows. Dismissing "2.1" hides
    // that version, while "2.2" would appear.
    if (m_state.kind != State::Kind::readyToInstall || m_state.version == m_dismissedVersion)
        return std::nullopt;
    return m_state.version;
}

std::optional<QString> AppUpdater::visibleAvailableVersion() const
{
    if (m_state.kind != State::Kind::available || m_state.version == m_dismissedVersion)
        return std::nullopt;
    return m_state.version;
}

std::optional<QString> AppUpdater::feedOverride(const std::optional<QString>& raw, const QString& downloadHost)
{
    if (!raw)
        return std::nullopt;
    // The raw text is looked at too: QUrl drops an empty name before "@".
    if (!isOnDownloadHost(QUrl(*raw, QUrl::StrictMode), downloadHost) || raw->section(u'/', 2, 2).contains(u'@'))
        return std::nullopt;
    return raw;
}

// An empty downloadHost refuses every address. The host must match whole, so a subdomain does not
// pass.
bool AppUpdater::isOnDownloadHost(const QUrl& url, const QString& downloadHost, QStringView scheme)
{
    // Any user-info part, even an empty name before "@", is refused: credentials do not belong
    // in an update address.
    return url.isValid() && url.scheme() == scheme && !downloadHost.isEmpty() && url.host() == downloadHost
           && url.userInfo().isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
}
