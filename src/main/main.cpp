#include "app/keyboardlaunch.h"
#include "app/linuxplatform.h"
#include "app/processlifetime.h"
#include "app/screenkeeper.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "transcription/pendingcleanups.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt's platform plugin aborts when the display cannot be opened: say so plainly first.
    if (const auto code = ProcessLifetime::checkDisplay())
        return *code;

    QApplication::setApplicationName(QStringLiteral("Murnavel"));
    QApplication::setOrganizationDomain(QStringLiteral("murnavel.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.murnavel.app"));
    QApplication app(argc, argv);
    // Closing the last window never ends the keyboard; only an explicit quit does.
    QApplication::setQuitOnLastWindowClosed(false);

    LogStore::shared().setEchoLevel(LogLevel::Notice);
    installLinuxPlatform();
    // SIGINT, SIGTERM and SIGHUP end the application cleanly through the event loop.
    ProcessLifetime::installTerminationSignals(app);

    // Every window of ours stays wholly on a screen, also when screens come, go or change size.
    ScreenKeeper screens;
    screens.keepEveryWindow();

    static const Log log(u"app");
    KeyboardLaunch keyboard;
    const auto saveEverything = [&keyboard] {
        keyboard.shutDown();
        platform::service<DefaultsStore>().synchronize();
    };
    ProcessLifetime::saveOnAbruptExit([&] {
        saveEverything();
        log.notice(u"Murnavel stopped: the display went away");
    });
    keyboard.start();

    log.notice(u"Murnavel started");
    const int code = QApplication::exec();
    ProcessLifetime::cancelAbruptExit();
    saveEverything();
    // Detached cleanup requests (a finished transcript job's deletion) get at most 2 s.
    PendingCleanups::finish();
    log.notice(u"Murnavel stopped");
    // Everything is saved: end now rather than wait for workers whose answers nobody needs.
    ProcessLifetime::finish(code);
}
