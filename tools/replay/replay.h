#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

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

// Where the keys of a replay go, word by word. "Lost" keys are those a word costs beyond the
// single key of taking it from the first suggestions before its first letter.
class ReplayDiagnosis
{
public:
    // Places past the chips that are still looked at to tell "just missed" words apart.
    static constexpr int lookAhead = 10;

    // `known` tells whether a (lower-case) word is in the predictor's word list.
    explicit ReplayDiagnosis(std::function<bool(const QString&)> known);

    // One word of a line: `line` and the span [start, end) of the word; `placesBeforeKey` the
    // place (0-based, -1 when not among the first lookAhead) at which the word was offered
    // before each key spent on it; `taken` whether it was finally taken from a chip.
    void addWord(const QString& line, qsizetype start, qsizetype end, const QList<int>& placesBeforeKey,
        bool taken, int chips);

    // A plain-text report, one bucket per line.
    [[nodiscard]] QString report(qint64 characters) const;

private:
    struct Bucket
    {
        qint64 words = 0;
        qint64 keys = 0;
        qint64 lost = 0;
    };
    void add(const QString& name, qint64 keys, qint64 lost);

    std::function<bool(const QString&)> m_known;
    QList<QString> m_order;
    QHash<QString, Bucket> m_buckets;
};

// replay() that also tallies every word into `diagnosis`; the suggestions taken are the same.
[[nodiscard]] ReplayResult replay(const QStringList& lines, Suggester& suggester, int chips, ReplayDiagnosis* diagnosis);

// The non-blank lines of a text file, trimmed; false when it cannot be read.
[[nodiscard]] bool readReplayLines(const QString& path, QStringList& lines);
