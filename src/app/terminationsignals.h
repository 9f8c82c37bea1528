#pragma once

#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP, and the session manager's commit-data request (logout), reach
// `onQuitReason` on the event loop's thread: the process is asked to end, whatever the
// keep-running setting says. Install once, after the QApplication exists.
namespace TerminationSignals {
void install(QObject* context, std::function<void()> onQuitReason);
}
