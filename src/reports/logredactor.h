#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Turns the application's own log entries into the lines a bug report may carry: only the
// entries of the allowed categories, oldest first, with typed or offered text masked, capped
// at 400 lines and 64 KiB.
namespace LogRedactor {

struct Entry
{
    QDateTime date;
    QString category;
    QString level;
    QString message;

    friend bool operator==(const Entry&, const Entry&) = default;
};

inline constexpr int maxLines = 400;
inline constexpr int maxBytes = 65536;

[[nodiscard]] const QStringList& allowedCategories();
// The mark that stands for masked text.
[[nodiscard]] QString mark();

// `homePath`: the user's home folder, written as "~" in the lines; none when empty.
[[nodiscard]] QStringList redact(QList<Entry> entries, const QString& homePath = {});
// One message masked: quoted text, target identifiers, e-mail addresses, tokens, home paths.
[[nodiscard]] QString maskMessage(const QString& message, const QString& homePath = {});
// The newest lines that fit, oldest first.
[[nodiscard]] QStringList cap(const QStringList& lines);

} // namespace LogRedactor
