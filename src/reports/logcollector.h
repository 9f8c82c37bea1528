#pragma once

#include <QDateTime>
#include <QFuture>
#include <QStringList>

#include <optional>

// Reads the application's own recent log entries for a bug report and redacts them.
namespace LogCollector {

// The redacted lines of the last `windowSeconds` before `now`, oldest first; possibly empty.
// None when the log cannot be read. Safe on any thread.
[[nodiscard]] std::optional<QStringList> recentLines(double windowSeconds, const QDateTime& now);

// recentLines on a worker thread.
[[nodiscard]] QFuture<std::optional<QStringList>> collectInBackground(double windowSeconds, const QDateTime& now);

} // namespace LogCollector
