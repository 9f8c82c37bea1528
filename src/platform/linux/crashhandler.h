#pragma once

#include <QString>

// Writes a crash report when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP), then lets the signal end the process as it would have.
//
// Everything is prepared beforehand: the folder, the file names, the header text and an
// alternate signal stack for the preparing thread; every other thread gets its own as it starts,
// so a stack overflow on a worker is reported too. At the crash the handler only makes system
// calls and libunwind's local calls: it writes "<folder>/.incomplete-<pid>", then renames it to
// "Murnavel-<unix seconds>-<pid>.ips" (0600), so a reader never sees a partial report.
// The report holds versions, the OS, the signal, the fault address, the frames with function
// names and the executable mappings (the home folder written as "~"); never registers,
// memory, environment or arguments. The next launch sends it (CrashReporter).
namespace CrashHandler {

struct Setup
{
    QString folder;    // created 0700 when missing
    QString homePath;  // written as "~" in mapping paths
    QString version;
    QString build;
    QString operatingSystem;
};

// False when the folder cannot be made; nothing is captured then.
bool prepare(const Setup& setup);
// Starts or stops writing reports (only after a successful prepare). While off, the fatal
// signals do exactly what they did before: nothing of ours runs at a crash.
void setCapturing(bool on);

// prepare, then capture.
bool install(const Setup& setup);

} // namespace CrashHandler
