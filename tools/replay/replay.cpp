#include "replay.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter();
}

bool isWordPart(QChar c)
{
    return c.isLetter() || c == u'\'' || c == QChar(0x2019);
}

} // namespace

double ReplayResult::keystrokeSavings() const
{
    return characters == 0 ? 0.0 : 100.0 * (1.0 - double(keys) / double(characters));
}

double ReplayResult::latencyPercentileMicros(double percentile) const
{
    if (latencies.isEmpty())
        return 0;
    QList<std::chrono::nanoseconds> sorted = latencies;
    const auto index = qsizetype(std::ceil(percentile / 100.0 * double(sorted.size()))) - 1;
    const qsizetype at = std::clamp<qsizetype>(index, 0, sorted.size() - 1);
    std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
    return double(sorted[at].count()) / 1000.0;
}

QString ReplayResult::summaryLine() const
{
    return QStringLiteral("ksr=%1 keys=%2 chars=%3 p50_us=%4 p99_us=%5")
        .arg(keystrokeSavings(), 0, 'f', 2)
        .arg(keys)
        .arg(characters)
        .arg(latencyPercentileMicros(50), 0, 'f', 1)
        .arg(latencyPercentileMicros(99), 0, 'f', 1);
}

ReplayResult replay(const QStringList& lines, Suggester& suggester, int chips)
{
    ReplayResult result;
    for (const QString& line : lines) {
        result.characters += line.size();
        qsizetype p = 0;
        while (p < line.size()) {
            if (!isWordStart(line[p])) {
                ++result.keys;
                ++p;
                continue;
            }
            qsizetype end = p;
            while (end < line.size() && isWordPart(line[end]))
                ++end;
            const QString word = line.mid(p, end - p);
            bool taken = false;
            for (qsizetype i = 0; i < word.size() && !taken; ++i) {
                const QString typed = line.left(p + i);
                const auto start = std::chrono::steady_clock::now();
                const QStringList offered = suggester.suggest(typed, chips);
                result.latencies.append(std::chrono::steady_clock::now() - start);
                taken = std::any_of(offered.cbegin(), offered.cend(),
                    [&word](const QString& w) { return w.compare(word, Qt::CaseInsensitive) == 0; });
                ++result.keys; // the chip, or the character typed
            }
            p = end;
            if (taken && p < line.size() && line[p] == u' ')
                ++p;
        }
    }
    return result;
}

bool readReplayLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return true;
}
