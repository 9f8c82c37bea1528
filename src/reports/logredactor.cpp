#include "reports/logredactor.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace LogRedactor {

namespace {

// Straight and typographic double quotes both open and close quoted text.
#define MURNAVEL_QUOTES "\"\u201C\u201D\u201E\u00AB\u00BB"

const QRegularExpression& quoted()
{
    // A quote, then characters or backslash escapes (a lone backslash at the end included),
    // up to the next quote or the end of the message, newlines included.
    static const QRegularExpression re(QStringLiteral("[" MURNAVEL_QUOTES "](?:[^" MURNAVEL_QUOTES "\\\\]|\\\\[\\s\\S]?)*(?:[" MURNAVEL_QUOTES "]|\\z)"));
    return re;
}

const QRegularExpression& targetID()
{
    static const QRegularExpression re(QStringLiteral("\\b(key|suggest|correction|emoji)-(?!\u2039redacted\u203A)\\S+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& email()
{
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+"));
    return re;
}

const QRegularExpression& token()
{
    // Bearer credentials, JWTs, and long runs of key-like characters mixing letters and digits.
    static const QRegularExpression re(QStringLiteral(
        "(?i:bearer)\\s+\\S+|\\beyJ[A-Za-z0-9_-]+(?:\\.[A-Za-z0-9_-]+)*|"
        "\\b(?=[A-Za-z0-9_-]*[0-9])(?=[A-Za-z0-9_-]*[A-Za-z])[A-Za-z0-9_-]{24,}\\b"));
    return re;
}

qsizetype utf8Size(const QString& line)
{
    return line.toUtf8().size();
}

} // namespace

const QStringList& allowedCategories()
{
    static const QStringList categories{
        QStringLiteral("audio-mute"),     QStringLiteral("dictation-path"),
        QStringLiteral("dictation-realtime"), QStringLiteral("dictation-realtime-pilot-aai"),
        QStringLiteral("dwell-action"),   QStringLiteral("dwell-move"),
        QStringLiteral("dwell-scroll"),   QStringLiteral("errors"),
        QStringLiteral("hotkey"),         QStringLiteral("key-sound"),
        QStringLiteral("modifier-click"), QStringLiteral("predict-perf"),
        QStringLiteral("updates")};
    return categories;
}

QString mark()
{
    return QStringLiteral("\u2039redacted\u203A");
}

QString maskMessage(const QString& message, const QString& homePath)
{
    QString text = message;
    text.replace(quoted(), u'"' + mark() + u'"');
    text.replace(targetID(), QStringLiteral("\\1-") + mark());
    text.replace(email(), mark());
    text.replace(token(), mark());
    if (homePath.size() > 1) {
        // The home folder only where a path component ends with it.
        const QString home = homePath.endsWith(u'/') ? homePath.chopped(1) : homePath;
        const QRegularExpression re(QRegularExpression::escape(home) + QStringLiteral("(?=/|\\b|$)"));
        text.replace(re, QStringLiteral("~"));
    }
    return text;
}

QStringList cap(const QStringList& lines)
{
    qsizetype total = 0;
    qsizetype first = lines.size();
    while (first > 0 && lines.size() - first < maxLines) {
        total += utf8Size(lines[first - 1]) + 1;
        if (total > maxBytes)
            break;
        --first;
    }
    return lines.mid(first);
}

QStringList redact(QList<Entry> entries, const QString& homePath)
{
    static const QSet<QString> allowed(allowedCategories().begin(), allowedCategories().end());
    entries.removeIf([](const Entry& e) { return !allowed.contains(e.category); });
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });
    QStringList lines;
    lines.reserve(entries.size());
    for (const Entry& e : entries)
        lines.append(e.date.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" [") + e.category + QStringLiteral("] ")
                     + e.level + u' ' + maskMessage(e.message, homePath));
    return cap(lines);
}

} // namespace LogRedactor
