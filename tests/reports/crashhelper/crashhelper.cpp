// murnavel_crashhelper <folder> <home> segv|abort|segv-not-capturing
// Installs the crash handler, then dies in a function whose name the report must carry.

#include "platform/linux/crashhandler.h"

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
    if (std::strcmp(mode, "abort") == 0)
        murnavelHelperAborts();
    else
        murnavelHelperWritesThroughNull(nullptr);
    return 0;
}
