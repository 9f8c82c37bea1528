/*
 * Turns a format and its marked values into one message, stamps it with UTC time, level and
 * category, and keeps it in a bounded in-memory queue shared by the process. The level methods go
 * through write(), which renders before storing, so private text is already replaced when an entry
 * reaches the queue or standard error. Queue and echo level share one mutex, taken by each method
 * that touches them.
 */
#include "platform/log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <deque>
#include <optional>

QString Log::render(QStringView format, std::initializer_list<LogValue> values)
{
    const std::vector<LogValue> list(values);
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A placeholder is a single digit, so %10 reads as %1 followed by 0. One with no matching
        // value stays as written: with two values, %3 is copied literally. Inserted text is not
        // scanned again, so a value containing %2 is safe from expansion.
        if (c == u'%' && i + 1 < format.size() && format[i + 1] >= u'1' && format[i + 1] <= u'9') {
            const auto index = size_t(format[i + 1].unicode() - u'1');
            if (index < list.size()) {
                const LogValue& v = list[index];
                out += v.isPublic ? v.text : privateMarker.toString();
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void Log::write(LogLevel level, QStringView format, std::initializer_list<LogValue> values) const
{
    LogStore::shared().append({QDateTime::currentDateTimeUtc(), level, m_category, render(format, values)});
}

void Log::debug(QStringView f, std::initializer_list<LogValue> v) const { write(LogLevel::Debug, f, v); }
void Log::info(QStringView f, std::initializer_list<LogValue> v) const { write(LogLevel::Info, f, v); }
void Log::notice(QStringView f, std::initializer_list<LogValue> v) const { write(LogLevel::Notice, f, v); }
void Log::error(QStringView f, std::initializer_list<LogValue> v) const { write(LogLevel::Error, f, v); }
void Log::fault(QStringView f, std::initializer_list<LogValue> v) const { write(LogLevel::Fault, f, v); }

struct LogStore::Private
{
    mutable QMutex mutex;
    std::deque<LogEntry> entries;
    std::optional<LogLevel> echoLevel;
};

LogStore& LogStore::shared()
{
    static LogStore store;
    return store;
}

// The state is a function-local static, built once on first use even when threads race; LogStore
// itself holds no data.
LogStore::Private& LogStore::d() const
{
    static Private p;
    return p;
}

void LogStore::append(LogEntry entry)
{
    Private& p = d();
    QMutexLocker lock(&p.mutex);
    // Relies on LogLevel being declared in rising severity: with Notice set, Notice, Error and
    // Fault are echoed.
    if (p.echoLevel && entry.level >= *p.echoLevel) {
        const QByteArray line = QStringLiteral("%1 %2 [%3:%4] %5\n")
                                    .arg(entry.timestamp.toString(Qt::ISODateWithMs), levelName(entry.level),
                                         Log::subsystem, entry.category, entry.message)
                                    .toUtf8();
        // Written while the lock is held, so echoed lines keep the stored order, and before the
        // entry is moved from below.
        std::fputs(line.constData(), stderr);
    }
    p.entries.push_back(std::move(entry));
    while (p.entries.size() > size_t(capacity))
        p.entries.pop_front();
}

QList<LogEntry> LogStore::recent(int maxCount) const
{
    Private& p = d();
    QMutexLocker lock(&p.mutex);
    QList<LogEntry> out;
    // A negative maxCount counts as zero. With 5 entries and maxCount 3, copying starts at index
    // 2, oldest first.
    const size_t n = std::min(p.entries.size(), size_t(std::max(0, maxCount)));
    out.reserve(qsizetype(n));
    for (auto it = p.entries.end() - qptrdiff(n); it != p.entries.end(); ++it)
        out.append(*it);
    return out;
}

QList<LogEntry> LogStore::since(const QDateTime& start) const
{
    Private& p = d();
    QMutexLocker lock(&p.mutex);
    QList<LogEntry> out;
    // Checks every entry: timestamps are taken before the lock, so they may not be strictly
    // ascending.
    for (const LogEntry& e : p.entries)
        if (e.timestamp >= start)
            out.append(e);
    return out;
}

void LogStore::clear()
{
    Private& p = d();
    QMutexLocker lock(&p.mutex);
    p.entries.clear();
}

void LogStore::setEchoLevel(std::optional<LogLevel> level)
{
    Private& p = d();
    QMutexLocker lock(&p.mutex);
    p.echoLevel = level;
}

QString LogStore::levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("debug");
    case LogLevel::Info: return QStringLiteral("info");
    case LogLevel::Notice: return QStringLiteral("notice");
    case LogLevel::Error: return QStringLiteral("error");
    case LogLevel::Fault: return QStringLiteral("fault");
    }
    return {};
}
