// murnavel_crashhelper <folder> <home> segv|abort|overflow-thread|segv-in-malloc|segv-not-capturing
// Installs the crash handler, then dies in a function whose name the report must carry.

#include "platform/linux/crashhandler.h"

#include <QThread>

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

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

// Spends most of its time inside malloc and free with the heap's lock held: blocks too big for
// the thread cache, of mixed sizes and freed out of order, so the heap sorts its bins. Small
// blocks are taken out of the thread cache first (and kept), so that any small allocation in
// the handler would wait for that lock too. Runs until a signal ends the process.
__attribute__((noinline)) void murnavelHelperAllocates()
{
    for (size_t size = 8; size <= 1024; size += 8) {
        for (int i = 0; i < 16; ++i)
            static_cast<volatile char*>(std::malloc(size))[0] = 1;
    }
    void* blocks[256] = {};
    for (unsigned i = 0;; ++i) {
        const unsigned slot = (i * 7919u) % 256;
        std::free(blocks[slot]);
        blocks[slot] = std::malloc(2048 + (i * 2654435761u) % (96 * 1024));
        static_cast<volatile char*>(blocks[slot])[0] = 1;
    }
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
    } else if (std::strcmp(mode, "segv-in-malloc") == 0) {
        // A signal from outside, as `kill` sends it, that lands while the heap is locked. The
        // second thread also makes the heap take its lock at all.
        const pthread_t main = ::pthread_self();
        std::thread([main] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::pthread_kill(main, SIGSEGV);
        }).detach();
        murnavelHelperAllocates();
    } else {
        murnavelHelperWritesThroughNull(nullptr);
    }
    return 0;
}
