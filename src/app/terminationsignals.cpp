/*
 * Carries a Unix signal into the event loop: the handler writes one byte to a socket pair, the
 * notifier on the other end wakes the loop, and the callback runs there as ordinary code.
 */
#include "app/terminationsignals.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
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

} // namespace

void TerminationSignals::install(QObject* context, std::function<void()> onQuitReason)
{
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, context, [onQuitReason] {
            char byte = 0;
            // Takes one byte per activation. Bytes still waiting activate the notifier again, so
            // several signals can call onQuitReason several times.
            [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
            onQuitReason();
        });
        // The handlers go in last, once the socket pair they write to exists. SA_RESTART lets
        // interrupted system calls that support it resume.
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signal, &action, nullptr);
    }
    // The session is ending (logout, shut-down): save now and go.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, context, [onQuitReason](QSessionManager&) {
        onQuitReason();
    }, Qt::DirectConnection);
}
