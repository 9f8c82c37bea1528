#include "app/appdelegate.h"
#include "app/desktopentry.h"
#include "app/launchcontext.h"
#include "app/linuxplatform.h"
#include "app/processlifetime.h"
#include "app/screenkeeper.h"
#include "app/singleinstance.h"
#include "app/terminationsignals.h"
#include "keyboard/pressableaccessible.h"
#include "keyboard/scrollareaaccessible.h"
#include "main/platformoverrides.h"
#include "platform/environment.h"
#include "platform/freedmemory.h"
#include "platform/linux/crashhandler.h"
#include "platform/service.h"
#include "reports/appversion.h"
#include "reports/crashreporter.h"
#include "reports/sentrydsn.h"
#include "settings/userpreferences.h"
#include "platform/log.h"
#include "transcription/pendingcleanups.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    keepFreedMemoryThresholdsFixed();
    // Qt's platform plugin aborts when the display cannot be opened: say so plainly first.
    if (const auto code = ProcessLifetime::checkDisplay())
        return *code;

    QApplication::setApplicationName(QStringLiteral("Murnavel"));
    QApplication::setApplicationVersion(AppVersion::shortVersion());
    QApplication::setOrganizationDomain(QStringLiteral("murnavel.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.murnavel.app"));
    // Our repaints are small and frequent (hover fades, key flashes, a suggestion row): sent over
    // the socket they cost less than through a shared-memory image, which makes every repaint
    // wait on the X server first. Read when the connection opens; children get the user's own.
    const bool sharedMemoryChosen = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!sharedMemoryChosen)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (!sharedMemoryChosen)
        qunsetenv("QT_XCB_NO_MITSHM");
    // Closing the last window never ends the keyboard; only a termination request does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The keyboard's keys and chips as push buttons that assistive tools can press, and scroll
    // areas that a tool's walk of a changing tree cannot crash.
    PressableAccessible::install();
    ScrollAreaAccessible::install();
    LogStore::shared().setEchoLevel(LogLevel::Notice);

    const LaunchContext launch = LaunchContext::parse(QApplication::arguments().mid(1), AppDelegate::knownActions());
    if (launch.error) {
        std::fprintf(stderr, "murnavel: %s\nusage: murnavel [--login-item] [--action NAME] [murnavel:LINK...]\n",
                     qPrintable(*launch.error));
        return 2;
    }

    // One Murnavel per session: a later launch hands its request over and ends.
    SingleInstance instance(AppDelegate::knownActions());
    switch (instance.claim()) {
    case SingleInstance::Claim::secondary: return instance.forward(launch.action, launch.urls) ? 0 : 1;
    case SingleInstance::Claim::alreadyRunning: return 1;
    case SingleInstance::Claim::primary:
    case SingleInstance::Claim::noBus: break;
    }

    installLinuxPlatform();
    installPlatformOverrides();
    // Ready to leave a report that the next launch sends; written only while the user allows
    // crash reports (below).
    const bool crashReportsReady =
        CrashHandler::prepare({CrashReporter::reportsFolder(), platform::service<Environment>().homePath(),
                               AppVersion::shortVersion(), AppVersion::buildNumber(), AppVersion::operatingSystem()});
    DesktopEntry::installForBuildTree();

    // Every window of ours stays wholly on a screen, also when screens come, go or change size.
    ScreenKeeper screens;
    screens.keepEveryWindow();

    AppDelegate delegate;
    if (crashReportsReady) {
        const auto followCrashReportSetting = [&delegate] {
            CrashHandler::setCapturing(delegate.preferences().sendCrashReports() && SentryDSN::configured());
        };
        followCrashReportSetting();
        QObject::connect(&delegate.preferences(), &UserPreferences::sendCrashReportsChanged, &delegate,
                         followCrashReportSetting);
    }
    delegate.releaseInstanceName = [&instance] { instance.release(); };
    TerminationSignals::install(&delegate, [&delegate] {
        delegate.requestTermination(AppDelegate::TerminationRequest::quitReason);
    });
    // Requests from other launches, each on its own turn of the event loop.
    QObject::connect(&instance, &SingleInstance::activateRequested, &delegate, &AppDelegate::applicationShouldHandleReopen,
                     Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::openRequested, &delegate, &AppDelegate::openURLs, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::actionRequested, &delegate, &AppDelegate::activateAction,
                     Qt::QueuedConnection);

    delegate.applicationDidFinishLaunching(launch.currentLaunchIsLoginItem());
    if (!launch.urls.isEmpty())
        QMetaObject::invokeMethod(&delegate, [&] { delegate.openURLs(launch.urls); }, Qt::QueuedConnection);
    if (launch.action)
        QMetaObject::invokeMethod(&delegate, [&] { delegate.activateAction(*launch.action); }, Qt::QueuedConnection);

    static const Log log(u"app");
    // The display going away makes Qt call exit() without the event loop returning: save first.
    ProcessLifetime::saveOnAbruptExit([&] {
        delegate.applicationWillTerminate(/*displayGone=*/true);
        log.notice(u"Murnavel stopped: the display went away");
    });
    // A quit asked for while the launch waited on the user (the location alert's Quit, a signal
    // while it was up) came before the event loop ran, and exec() forgets an exit asked before it.
    int code = 0;
    if (!delegate.hasTerminated()) {
        log.notice(u"Murnavel started");
        code = QApplication::exec();
    }
    ProcessLifetime::cancelAbruptExit();
    delegate.applicationWillTerminate();
    // Detached cleanup requests (a finished transcript job's deletion) get at most 0.5 s, so
    // that a quit, a signal or a logout ends the process within a second.
    PendingCleanups::finish();
    log.notice(u"Murnavel stopped");
    // The next launch may start now: the exit below runs no destructors.
    instance.release();
    // Everything is saved: end now rather than wait for workers whose answers nobody needs.
    ProcessLifetime::finish(code);
}
