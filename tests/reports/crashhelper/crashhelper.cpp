// murnavel_crashhelper <folder> <home> segv|abort|overflow-thread|segv-not-capturing
// Installs the crash handler, then dies in a function whose name the report must carry.

#include "platform/linux/crashhandler.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

__attribute__((noinline)) void murnavelHelperWritesThroughNull(volatile int* where)
{
    *where = 42;
}

__attribute__((noinline)) void murnavelHelperAborts()
{
    std::abort();
}

// Ends only when the stack runs out: each call keeps a buffer live across the next.
__attribute__((noinline)) int murnavelHelperRecurses(int depth)
{
    volatile char buffer[512];
    buffer[depth % sizeof buffer] = char(depth);
    if (depth < 0)
        return 0;
    return murnavelHelperRecurses(depth + 1) + buffer[0];
}

}

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    if (!CrashHandler::install({QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                QStringLiteral("9.8.7"), QStringLiteral("321"), QStringLiteral("Test OS")}))
        return 3;
    const char* mode = argv[3];
    if (std::strcmp(mode, "segv-not-capturing") == 0)
        CrashHandler::setCapturing(false);
    std::puts("installed");
    std::fflush(stdout);
    if (std::strcmp(mode, "abort") == 0) {
        murnavelHelperAborts();
    } else if (std::strcmp(mode, "overflow-thread") == 0) {
        // A worker started the way the application starts its own.
        QThread* worker = QThread::create([] { murnavelHelperRecurses(0); });
        worker->start();
        worker->wait();
    } else {
        murnavelHelperWritesThroughNull(nullptr);
    }
    return 0;
}
