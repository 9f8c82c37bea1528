// The launch sequence, the sign-in gate and the first opening of the hub.

#include "app/appdelegate.h"
#include "app/dictationlaunch.h"

#include "account/accountsettings.h"
#include "account/authsession.h"
#include "account/signincoordinator.h"
#include "app/controllerchromesession.h"
#include "app/keyboardchrome.h"
#include "app/controllerkeyboardsession.h"
#include "app/keyboardcustomkeys.h"
#include "app/keyboardpanelhost.h"
#include "settings/quitpolicy.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "focusedfield/focusedappreader.h"
#include "focusedfield/permissionsmanager.h"
#include "keys/hotkeymanager.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "platform/urlopener.h"
#include "platform/workspace.h"
#include "prediction/systemcandidatesource.h"
#include "settings/apikeystore.h"
#include "settings/appupdater.h"
#include "settings/clipboardhistory.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <QCoroTask>

namespace {
const Log logger(u"app");

QCoro::Task<> refreshIDToken(AuthSession* session)
{
    (void)co_await session->validIDToken();
}

QCoro::Task<> handleLink(QUrl url)
{
    (void)co_await SignInCoordinator::shared().handle(url);
}

std::optional<QString> bundleIdentifier()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}
} // namespace

void AppDelegate::installDefaultSeams()
{
    installScanningSeams();
    installDwellSeams();
    if (!signInConfigured)
        signInConfigured = [] { return AccountSettings::isSignInConfigured(); };
    if (!recordFunnelStep)
        recordFunnelStep = [](SignInFunnel::Step step) { SignInFunnel::shared().record(step); };
    if (!handleSignInURL)
        handleSignInURL = [](const QUrl& url) { handleLink(url); };
    if (!locationReason)
        locationReason = [] { return BundleLocationGuard::currentReason(); };
    if (!askAboutLocation)
        askAboutLocation = [](const BundleLocationGuard::Reason& reason) { return BundleLocationGuard::askWithAlert(reason); };
    if (!showInFolder)
        showInFolder = [](const QString& path) {
            if (platform::isInstalled<UrlOpener>())
                (void)platform::service<UrlOpener>().open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        };
}

void AppDelegate::applicationDidFinishLaunching(bool loginItemLaunch)
{
    // Keys stored by versions that kept personal provider keys in the keychain. The keyring
    // may first have to start: the removals are not waited for.
    APIKeyStore::deleteKeychainItem(QStringLiteral("com.murnavel.anthropic.apikey"));
    APIKeyStore::deleteKeychainItem(QStringLiteral("com.murnavel.elevenlabs.apikey"));
    SystemCandidateSource::prewarm();
    if (signInConfigured()) {
        if (!authSession)
            authSession = &AuthSession::shared();
        restoreSessionThenContinue(loginItemLaunch);
        return;
    }
    continueLaunch(loginItemLaunch);
}

void AppDelegate::restoreSessionThenContinue(bool loginItemLaunch)
{
    if (authSession->restore()) {
        continueLaunch(loginItemLaunch);
        return;
    }
    // Just after login the keyring may not answer yet: ask again for a while before the gate
    // decides the user is signed out.
    logger.notice(u"the keyring did not answer; trying again for up to %1 s", {pub(qint64(keyringWaitAtLaunch.count()))});
    const auto deadline = platform::service<Clock>().monotonic() + keyringWaitAtLaunch;
    m_keyringRetryTimer = platform::service<Clock>().createTimer(this);
    connect(m_keyringRetryTimer.get(), &Timer::timeout, this, [this, deadline, loginItemLaunch] {
        const bool answered = authSession->restore();
        if (!answered && platform::service<Clock>().monotonic() < deadline)
            return;
        if (!answered)
            logger.error(u"the keyring did not answer within %1 s", {pub(qint64(keyringWaitAtLaunch.count()))});
        m_keyringRetryTimer->stop();
        m_keyringRetryTimer.release()->deleteLater();
        continueLaunch(loginItemLaunch);
    });
    m_keyringRetryTimer->start(std::chrono::milliseconds(500));
}

void AppDelegate::continueLaunch(bool loginItemLaunch)
{
    if (const auto reason = locationReason()) {
        recordFunnelStep(SignInFunnel::Step::dmgWarning);
        logger.notice(u"running from a temporary folder: %1", {pub(reason->folder)});
        const auto choice = askAboutLocation(*reason);
        // A quit (a signal, the session ending) while the alert was up ends its loop too.
        if (m_terminated)
            return;
        if (choice != BundleLocationGuard::Choice::continueAnyway) {
            if (choice == BundleLocationGuard::Choice::showInFolder)
                showInFolder(reason->path);
            QuitPolicy::explicitQuitRequested = true;
            requestTermination(TerminationRequest::ordinary);
            return;
        }
    }
    if (m_hooks.uploadCrashReports)
        m_hooks.uploadCrashReports(m_preferences->sendCrashReports());
    observeAuthState();
    if (signInConfigured() && !authSession->state().isSignedIn) {
        presentSignInGate();
        return;
    }
    m_quietLoginLaunch = loginItemLaunch;
    finishLaunching();
    if (m_hooks.retryPendingReports)
        m_hooks.retryPendingReports();
}

void AppDelegate::observeAuthState()
{
    if (!authSession)
        return;
    connect(authSession, &AuthSession::stateChanged, this, &AppDelegate::handleAuthState, Qt::UniqueConnection);
    // The current value, once, on the next turn of the event loop.
    QMetaObject::invokeMethod(this, &AppDelegate::handleAuthState, Qt::QueuedConnection);
}

void AppDelegate::handleAuthState()
{
    const bool signedIn = authSession->state().isSignedIn;
    if (m_lastSignedIn == signedIn)
        return;
    m_lastSignedIn = signedIn;
    if (signedIn) {
        m_sawSignedIn = true;
        if (!m_signInWindow)
            return;
        m_updates->installAsSoonAsReady(false);
        std::unique_ptr<SignInGate> gate = std::move(m_signInWindow);
        gate->onUserClosed = nullptr;
        gate->close();
        if (!m_didFinishLaunchingUI)
            finishLaunching();
        return;
    }
    // A sign-out while the interface is up starts over at the gate. Only a sign-out after a
    // signed-in state counts: the first delivery of an account-less or gated launch is
    // signed out too, and must not relaunch the process in a loop.
    if (m_didFinishLaunchingUI && m_sawSignedIn)
        relaunch();
}

void AppDelegate::presentSignInGate()
{
    recordFunnelStep(SignInFunnel::Step::gateShown);
    m_signInWindow = m_hooks.makeSignInGate ? m_hooks.makeSignInGate() : nullptr;
    if (!m_signInWindow) {
        logger.error(u"sign-in is required but this build has no sign-in window; quitting");
        QuitPolicy::explicitQuitRequested = true;
        requestTermination(TerminationRequest::ordinary);
        return;
    }
    m_signInWindow->onUserClosed = [self = QPointer<AppDelegate>(this)] {
        if (!self || (self->authSession && self->authSession->state().isSignedIn))
            return;
        QuitPolicy::explicitQuitRequested = true;
        self->requestTermination(TerminationRequest::ordinary);
    };
    m_signInWindow->present();
    m_updates->start(bundleIdentifier());
    m_updates->installAsSoonAsReady(true);
}

void AppDelegate::finishLaunching()
{
    if (m_didFinishLaunchingUI)
        return;
    m_didFinishLaunchingUI = true;

    // Ask for the grant first: on Linux this switches the session's accessibility bus on, so
    // that the applications typed into expose their fields. The answer is not waited for (the
    // bus may first have to start): the permissions follow it when it comes.
    platform::service<Accessibility>().requestTrust();
    m_permissions->refresh();
    m_observers.append(connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            didBecomeActive();
    }));

    // The application in front at launch is the reader's fallback target until another one
    // is activated.
    if (const auto front = platform::service<Workspace>().frontmostApplication();
        front && front->processID != platform::service<Accessibility>().ownProcessID())
        m_reader->lastActivatedNonHostAppPID = front->processID;
    m_clipboardHistory->start();
    installKeyboardChrome(*m_panelHost, *m_chromeSession);
    installKeyboardCustomKeys(*m_panelHost, *m_controller, *m_session);
    m_panelHost->showPanel();
    m_panelHost->refreshAfterBecomingVisible();
    installOwnWindowPlacement();

    if (!m_dictationIndicatorHost)
        setDictationIndicatorHost(DictationLaunch::makeIndicatorHost(*m_controller, *m_preferences, *m_chromeSession));
    m_observers.append(connect(m_controller.get(), &MurnavelController::changed, this,
                               &AppDelegate::scheduleIndicatorReconcile));
    observeNotifications();
    installHotkeys();
    if (m_hooks.applyScanPreferences)
        m_hooks.applyScanPreferences();
    installDwellOverlays();
    if (m_hooks.applyDwellPreferences)
        m_hooks.applyDwellPreferences();
    releaseModifierKeys();
    // The text before the caret, kept for the next launch 1.5 s after typing stops, is no
    // setting: nothing bound or shown follows it, and the typing that wrote it stays idle after.
    m_observers.append(connect(&platform::service<DefaultsStore>(), &DefaultsStore::valueChanged, this,
                               [this](const QString& key) {
                                   if (key != MurnavelController::typingMirrorTailKey)
                                       scheduleReconcile();
                               }));
    // The grant's answer may come after the menu is built.
    m_observers.append(connect(m_permissions.get(), &PermissionsManager::accessibilityTrustedChanged, this,
                               &AppDelegate::rebuildStatusMenu));
    createStatusItem();
    m_updates->start(bundleIdentifier());
    rebuildStatusMenu();

    if (m_quietLoginLaunch) {
        m_permissions->refresh();
        if (m_permissions->accessibilityTrusted())
            m_hasOpenedDashboard = true;
        else if (!platform::service<Accessibility>().isTrustAnswered())
            keepQuietIfFirstTrustAnswerGrants();
    }
    presentDashboardIfAccessibilityGranted();
    if (!m_hasOpenedDashboard)
        startAccessibilityWatch();
    if (!m_permissions->accessibilityTrusted() && m_permissions->accessibilityTrustAnswered())
        logger.notice(u"accessibility is off for this session: no suggestions from other applications' fields");
}

void AppDelegate::didBecomeActive()
{
    m_permissions->refresh();
    presentDashboardIfAccessibilityGranted();
    m_hotkeys->retryMouseTapsIfNeeded();
    if (authSession && authSession->state().isSignedIn)
        refreshIDToken(authSession);
}

void AppDelegate::presentDashboardIfAccessibilityGranted()
{
    if (m_hasOpenedDashboard)
        return;
    m_permissions->refresh();
    if (!m_permissions->accessibilityTrusted())
        return;
    m_hasOpenedDashboard = true;
    recordFunnelStep(SignInFunnel::Step::accessibilityGranted);
    stopAccessibilityWatch();
    openSettings();
}

void AppDelegate::keepQuietIfFirstTrustAnswerGrants()
{
    // The system may answer after the launch has asked: that first answer is still what the
    // launch found, not a grant made since, and must not open the hub.
    m_awaitingFirstTrustAnswer = true;
    platform::service<Accessibility>().observeTrust(this, [this](bool trusted) {
        if (!std::exchange(m_awaitingFirstTrustAnswer, false) || !trusted || m_hasOpenedDashboard)
            return;
        m_hasOpenedDashboard = true;
        stopAccessibilityWatch();
    });
}

void AppDelegate::startAccessibilityWatch()
{
    stopAccessibilityWatch();
    m_accessibilityWatchTimer = platform::service<Clock>().createTimer(this);
    connect(m_accessibilityWatchTimer.get(), &Timer::timeout, this, &AppDelegate::presentDashboardIfAccessibilityGranted);
    m_accessibilityWatchTimer->start(accessibilityPollInterval);
}

void AppDelegate::stopAccessibilityWatch()
{
    if (!m_accessibilityWatchTimer)
        return;
    m_accessibilityWatchTimer->stop();
    // The poll may be what called us: delete it once it has returned.
    m_accessibilityWatchTimer.release()->deleteLater();
}
