#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// Anything that offers word suggestions for the text typed so far in one sentence.
class Suggester
{
public:
    virtual ~Suggester() = default;
    // At most `count` words, best first, for the caret at the end of `typed`.
    [[nodiscard]] virtual QStringList suggest(const QString& typed, int count) = 0;
};

struct ReplayResult
{
    qint64 keys = 0;
    qint64 characters = 0;
    QList<std::chrono::nanoseconds> latencies; // one per prediction call

    [[nodiscard]] double keystrokeSavings() const;
    [[nodiscard]] double latencyPercentileMicros(double percentile) const;
    // "ksr=<percent> keys=<typed> chars=<total> p50_us=<median> p99_us=<99th percentile>"
    [[nodiscard]] QString summaryLine() const;
};

// Types each line on its own, one character at a time. A word starts at a letter and runs over
// letters and apostrophes; before each of its characters the suggester is asked, and when the
// word is among the first `chips` suggestions (ignoring case) taking it costs one key and
// inserts it with its following space. Every other character costs one key.
[[nodiscard]] ReplayResult replay(const QStringList& lines, Suggester& suggester, int chips);

// The non-blank lines of a text file, trimmed; false when it cannot be read.
[[nodiscard]] bool readReplayLines(const QString& path, QStringList& lines);
