#include "reports/logcollector.h"

#include "platform/environment.h"
#include "platform/log.h"
#include "platform/service.h"
#include "reports/logredactor.h"

#include <QtConcurrent/QtConcurrentRun>

namespace LogCollector {

namespace {

QStringList linesOfWindow(double windowSeconds, const QDateTime& now, const QString& home)
{
    const QDateTime start = now.addMSecs(qint64(-windowSeconds * 1000));
    QList<LogRedactor::Entry> entries;
    for (const LogEntry& entry : LogStore::shared().since(start))
        if (entry.timestamp <= now)
            entries.append({entry.timestamp, entry.category, LogStore::levelName(entry.level), entry.message});
    return LogRedactor::redact(std::move(entries), home);
}

} // namespace

std::optional<QStringList> recentLines(double windowSeconds, const QDateTime& now)
{
    return linesOfWindow(windowSeconds, now, platform::service<Environment>().homePath());
}

QFuture<std::optional<QStringList>> collectInBackground(double windowSeconds, const QDateTime& now)
{
    // The home folder is read here: the platform services are installed for the main thread.
    const QString home = platform::service<Environment>().homePath();
    return QtConcurrent::run([windowSeconds, now, home]() -> std::optional<QStringList> {
        return linesOfWindow(windowSeconds, now, home);
    });
}

} // namespace LogCollector
