#include "app/appdelegate.h"
#include "app/desktopentry.h"
#include "app/launchcontext.h"
#include "app/linuxplatform.h"
#include "app/singleinstance.h"
#include "app/terminationsignals.h"
#include "platform/log.h"
#include "transcription/pendingcleanups.h"

#include <QApplication>

#include <cstdio>

namespace {

bool hasDisplay()
{
    const QByteArray platformName = qgetenv("QT_QPA_PLATFORM");
    if (!platformName.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("murnavel: no display found (DISPLAY is not set).\n"
                   "Murnavel is a desktop application and needs an X11 session. On a machine without\n"
                   "one, run it under a virtual display:\n"
                   "    xvfb-run -a -s \"-screen 0 1280x800x24\" murnavel\n",
                   stderr);
        return 2;
    }

    QApplication::setApplicationName(QStringLiteral("Murnavel"));
    QApplication::setOrganizationDomain(QStringLiteral("murnavel.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.murnavel.app"));
    QApplication app(argc, argv);
    // Closing the last window never ends the keyboard; only a termination request does.
    QApplication::setQuitOnLastWindowClosed(false);
    LogStore::shared().setEchoLevel(LogLevel::Notice);

    const LaunchContext launch = LaunchContext::parse(QApplication::arguments().mid(1), AppDelegate::knownActions());
    if (launch.error) {
        std::fprintf(stderr, "murnavel: %s\nusage: murnavel [--login-item] [--action NAME] [murnavel:LINK...]\n",
                     qPrintable(*launch.error));
        return 2;
    }

    // One Murnavel per session: a later launch hands its request over and ends.
    SingleInstance instance(AppDelegate::knownActions());
    if (instance.claim() == SingleInstance::Claim::secondary)
        return instance.forward(launch.action, launch.urls) ? 0 : 1;

    installLinuxPlatform();
    DesktopEntry::installForBuildTree();

    AppDelegate delegate;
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
    log.notice(u"Murnavel started");
    const int code = QApplication::exec();
    delegate.applicationWillTerminate();
    // Detached cleanup requests (a finished transcript job's deletion) get at most 2 s.
    PendingCleanups::finish();
    log.notice(u"Murnavel stopped");
    return code;
}
