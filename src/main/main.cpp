#include "app/keyboardlaunch.h"
#include "app/linuxplatform.h"
#include "platform/log.h"
#include "transcription/pendingcleanups.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
}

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
    // Closing the last window never ends the keyboard; only an explicit quit does.
    QApplication::setQuitOnLastWindowClosed(false);

    LogStore::shared().setEchoLevel(LogLevel::Notice);
    installLinuxPlatform();

    // SIGINT and SIGTERM end the application cleanly through the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char byte = 0;
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            QApplication::quit();
        });
        std::signal(SIGINT, onTerminationSignal);
        std::signal(SIGTERM, onTerminationSignal);
    }

    KeyboardLaunch keyboard;
    keyboard.start();

    static const Log log(u"app");
    log.notice(u"Murnavel started");
    const int code = QApplication::exec();
    keyboard.shutDown();
    // Detached cleanup requests (a finished transcript job's deletion) get at most 2 s.
    PendingCleanups::finish();
    log.notice(u"Murnavel stopped");
    return code;
}
