#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

// Logging in the manner of the system's unified log: a fixed subsystem, a category per
// component, a level, and every dynamic value marked public or private. A private value is
// written as "<private>" everywhere, so typed text, transcripts, keys and tokens go in as
// `priv(...)` and never reach the log in the clear.
//
//     static const Log log(u"predict");
//     log.info(u"refresh took %1 ms for %2", {pub(ms), priv(word)});

struct LogValue
{
    QString text;
    bool isPublic = false;
};

[[nodiscard]] inline LogValue pub(const QString& text) { return {text, true}; }
[[nodiscard]] inline LogValue pub(QStringView text) { return {text.toString(), true}; }
[[nodiscard]] inline LogValue pub(qint64 number) { return {QString::number(number), true}; }
[[nodiscard]] inline LogValue pub(int number) { return {QString::number(number), true}; }
[[nodiscard]] inline LogValue pub(double number) { return {QString::number(number), true}; }
[[nodiscard]] inline LogValue pub(bool flag) { return {flag ? QStringLiteral("true") : QStringLiteral("false"), true}; }
[[nodiscard]] inline LogValue priv(const QString& text) { return {text, false}; }
[[nodiscard]] inline LogValue priv(QStringView text) { return {text.toString(), false}; }
[[nodiscard]] inline LogValue priv(qint64 number) { return {QString::number(number), false}; }

enum class LogLevel { Debug, Info, Notice, Error, Fault };

struct LogEntry
{
    QDateTime timestamp;   // UTC
    LogLevel level = LogLevel::Info;
    QString category;
    QString message;       // private values already replaced
};

class Log
{
public:
    static constexpr QStringView subsystem = u"com.murnavel.app";
    static constexpr QStringView privateMarker = u"<private>";

    explicit Log(QStringView category) : m_category(category.toString()) {}

    [[nodiscard]] const QString& category() const { return m_category; }

    // `format` is fixed text with %1..%9 standing for the values in order.
    void debug(QStringView format, std::initializer_list<LogValue> values = {}) const;
    void info(QStringView format, std::initializer_list<LogValue> values = {}) const;
    void notice(QStringView format, std::initializer_list<LogValue> values = {}) const;
    void error(QStringView format, std::initializer_list<LogValue> values = {}) const;
    void fault(QStringView format, std::initializer_list<LogValue> values = {}) const;
    void write(LogLevel level, QStringView format, std::initializer_list<LogValue> values) const;

    // The message as stored: placeholders replaced, private values as "<private>".
    [[nodiscard]] static QString render(QStringView format, std::initializer_list<LogValue> values);

private:
    QString m_category;
};

// The application's own recent entries, newest last, for bug reports. Thread-safe.
class LogStore
{
public:
    static constexpr int capacity = 5000;

    static LogStore& shared();

    void append(LogEntry entry);
    [[nodiscard]] QList<LogEntry> recent(int maxCount = capacity) const;
    [[nodiscard]] QList<LogEntry> since(const QDateTime& start) const;
    void clear();

    // Entries at or above this level are echoed to standard error too; none when unset.
    void setEchoLevel(std::optional<LogLevel> level);

    [[nodiscard]] static QString levelName(LogLevel level);

private:
    LogStore() = default;
    struct Private;
    Private& d() const;
};
