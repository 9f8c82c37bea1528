// Termination, background mode, relaunch, reopen, links and desktop-entry actions.

#include "app/appdelegate.h"
#include "dwell/dwellcontroller.h"
#include "dictation/dictationlearner.h"

#include "app/floatingpanelwindow.h"
#include "settings/quitpolicy.h"
#include "app/settingspanelwindowcontroller.h"
#include "audio/systemaudiomuter.h"
#include "history/transcriptionhistorystore.h"
#include "panels/custompanelstore.h"
#include "history/usageanalyticsstore.h"
#include "platform/defaultsstore.h"
#include "platform/inputeventposter.h"
#include "platform/log.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>

namespace {
// Decides whether a quit request ends the process or leaves the keyboard running in the
// background, and carries out either outcome. requestTermination asks applicationShouldTerminate;
// a refusal has by then already hidden the titled windows, while consent runs the one-time release
// and save work and then leaves the event loop. Relaunching joins the same path after marking the
// quit as explicit. The reopen, link and desktop-entry handlers pass outside requests on to the
// delegate's other methods.
const Log logger(u"app");
}

// More than a query: refusing also moves the application to the background. That happens for a
// request other than quitReason, once the launch has finished, when the preference to keep running
// is set and no explicit quit was marked.
bool AppDelegate::applicationShouldTerminate(TerminationRequest request)
{
    if (!m_didFinishLaunchingUI)
        return true;
    const bool keepRunning = m_preferences->keepRunningAfterQuit();
    if (request == TerminationRequest::quitReason)
        return true;
    if (keepRunning && !QuitPolicy::explicitQuitRequested) {
        continueInBackground();
        return false;
    }
    return true;
}

void AppDelegate::continueInBackground()
{
    logger.info(u"quit asked: keeping the keyboard running in the background");
    if (m_settingsPanelWindow)
        m_settingsPanelWindow->dismiss();
    // Titled windows go; the borderless floating panels (keyboard, puck, indicator, overlays) stay.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<FloatingPanelWindow*>(window))
            continue;
        if (window->windowFlags() & Qt::FramelessWindowHint)
            continue;
        // The type is compared as a whole, so popups, tool windows and tooltips match neither case
        // and stay as they are.
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Window || type == Qt::Dialog)
            window->hide();
    }
}

void AppDelegate::applicationWillTerminate(bool displayGone)
{
    if (m_terminated)
        return;
    // Set before the work starts, so a second call, or a termination request that arrives
    // meanwhile, returns at once.
    m_terminated = true;
    CustomPanelStore::flushSharedIfPending();
    stopAccessibilityWatch();
    m_controller->modifiers().clearAll();
    m_controller->setFunctionLayerActive(false);
    m_controller->setAutoShiftSentenceStartDismissed(false);
    m_controller->setAutoShiftSentenceStartConsumed(false);
    // With the display gone the key and button releases are skipped, but the state above is still
    // cleared and the saves below still run.
    if (!displayGone) {
        releaseModifierKeys();
        // A dwell drag must not leave the left button down behind us.
        m_controller->dwell().releaseHeldButton();
    }
    m_controller->persistTypingMirrorNow();
    ModelFallback::flushPendingSaves();
    DictationLearner::flushPendingSaves();
    // Every store with a debounced save writes what it holds now: the process ends before
    // their timers would.
    VocabularyStore::shared().persistNow();
    InsertsStore::shared().persistNow();
    TranscriptionHistoryStore::shared().saveNow();
    UsageAnalyticsStore::shared().saveNow();
    // Synchronized after the stores' own saves, so that whatever those put into the defaults is
    // covered too.
    platform::service<DefaultsStore>().synchronize();
    // A dictation that was still muting the output gives the sound back.
    if (m_audioMuter)
        m_audioMuter->restoreAfterDictation();
    logger.info(u"saved everything for quitting");
}

void AppDelegate::releaseModifierKeys()
{
    if (!platform::isInstalled<InputEventPoster>())
        return;
    auto& poster = platform::service<InputEventPoster>();
    // Read once before the loop, so each release is posted with the same snapshot of the flags,
    // not one altered by the releases before it.
    const quint64 held = poster.hardwareModifierFlags();
    for (const quint16 code : modifierKeyCodes)
        (void)poster.postModifierRelease(code, held); // a key whose event cannot be made is skipped
}

void AppDelegate::requestTermination(TerminationRequest request)
{
    if (m_terminated)
        return;
    if (!applicationShouldTerminate(request))
        return;
    applicationWillTerminate();
    exitEventLoop(0);
}

void AppDelegate::relaunch(const QString& program)
{
    logger.notice(u"relaunching");
    // Marked first: the quit below is not turned into running on in the background.
    QuitPolicy::explicitQuitRequested = true;
    // The name is given up before the new process starts; otherwise the newcomer could find it
    // still taken.
    if (releaseInstanceName)
        releaseInstanceName();
    const QString next = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    // An empty program name has been replaced by this executable's path, and a startNewInstance
    // hook, when set, takes the place of the detached process.
    const bool started = startNewInstance ? startNewInstance(next) : QProcess::startDetached(next, {});
    if (!started)
        logger.error(u"could not start a new instance; quitting anyway");
    QuitPolicy::explicitQuitRequested = true;
    requestTermination(TerminationRequest::ordinary);
}

void AppDelegate::applicationShouldHandleReopen()
{
    // A sign-in window takes precedence over the hub. With neither that window nor a finished
    // launch, the request does nothing.
    if (m_signInWindow) {
        m_signInWindow->present();
        return;
    }
    if (m_didFinishLaunchingUI)
        openSettings();
}

void AppDelegate::openURLs(const QStringList& urls)
{
    // Links are judged one by one, so a foreign one is skipped and those after it are still
    // opened.
    for (const QString& url : urls) {
        // The scheme as written: QUrl would lower-case "MURNAVEL:".
        if (!url.startsWith(u"murnavel:")) {
            logger.info(u"ignored a link that is not Murnavel's: %1", {priv(url)});
            continue;
        }
        logger.info(u"opening %1", {priv(url)});
        handleSignInURL(QUrl(url));
    }
}

// The result tells whether the action name is known, not whether something happened: a panel
// toggle before the launch has finished is dropped and still returns true.
bool AppDelegate::activateAction(const QString& action)
{
    if (action == quitAction) {
        quitApp();
    } else if (action == settingsAction) {
        applicationShouldHandleReopen();
    } else if (action == togglePanelAction) {
        if (m_didFinishLaunchingUI)
            togglePanel();
    } else {
        return false;
    }
    return true;
}
