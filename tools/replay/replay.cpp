/*
 * Simulates typing lines of text with the help of a Suggester, counts the keys spent, times every
 * query, and can file the cost of each word into named buckets. replay() walks a line word by
 * word, hands the suggester the text left of the caret, and passes the places it found to
 * ReplayDiagnosis::addWord(). That method puts one word into several buckets through add(), and
 * report() prints them in order of first use. ReplayResult holds raw totals and works out its
 * percentages and percentiles on demand.
 */
#include "replay.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

bool isWordStart(QChar c)
{
    // Digits and apostrophes cannot start a word, so in "'tis" the apostrophe costs a plain key
    // and the word is "tis".
    return c.isLetter();
}

bool isWordPart(QChar c)
{
    // U+2019 is the typographic apostrophe; with it, "don’t" stays one word in either spelling.
    return c.isLetter() || c == u'\'' || c == QChar(0x2019);
}

} // namespace

double ReplayResult::keystrokeSavings() const
{
    // 60 keys for 100 characters gives 40. An empty replay gives 0 instead of dividing by zero.
    return characters == 0 ? 0.0 : 100.0 * (1.0 - double(keys) / double(characters));
}

double ReplayResult::latencyPercentileMicros(double percentile) const
{
    if (latencies.isEmpty())
        return 0;
    // nth_element reorders its input, so it works on a copy and latencies keeps its call order.
    QList<std::chrono::nanoseconds> sorted = latencies;
    // Nearest rank, turned into a 0-based index: for 5 samples the 50th percentile is ceil(2.5) -
    // 1 = 2, the middle one.
    const auto index = qsizetype(std::ceil(percentile / 100.0 * double(sorted.size()))) - 1;
    // A percentile of 0 would otherwise give index -1.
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
    return replay(lines, suggester, chips, nullptr);
}

ReplayResult replay(const QStringList& lines, Suggester& suggester, int chips, ReplayDiagnosis* diagnosis)
{
    // With a diagnosis and 3 chips the suggester is asked for 10 words, so that near misses show
    // up. Only places below chips count as taken further down.
    const int asked = diagnosis ? std::max(chips, ReplayDiagnosis::lookAhead) : chips;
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
            // A character that starts a word is also a word part, so the word has at least one
            // character and the outer loop always moves on.
            qsizetype end = p;
            while (end < line.size() && isWordPart(line[end]))
                ++end;
            const QString word = line.mid(p, end - p);
            bool taken = false;
            QList<int> places;
            for (qsizetype i = 0; i < word.size() && !taken; ++i) {
                // The text up to the caret, including the letters of this word typed so far. For
                // "the cat" the queries for the second word are "the ", "the c" and "the ca".
                const QString typed = line.left(p + i);
                const auto start = std::chrono::steady_clock::now();
                const QStringList offered = suggester.suggest(typed, asked);
                result.latencies.append(std::chrono::steady_clock::now() - start);
                const auto at = std::find_if(offered.cbegin(), offered.cend(),
                    [&word](const QString& w) { return w.compare(word, Qt::CaseInsensitive) == 0; });
                const auto place = at == offered.cend() ? -1 : int(at - offered.cbegin());
                taken = place >= 0 && place < chips;
                places.append(place);
                // If "hello" is first offered after two letters, the loop runs three times: h, e,
                // then the chip, so 3 keys. A word never taken costs its full length.
                ++result.keys; // the chip, or the character typed
            }
            if (diagnosis)
                diagnosis->addWord(line, p, end, places, taken, chips);
            p = end;
            // The chip has already inserted this space, so it costs no key. Before a comma nothing
            // is skipped, and of several spaces only the first is free.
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

ReplayDiagnosis::ReplayDiagnosis(std::function<bool(const QString&)> known)
    : m_known(std::move(known))
{
}

void ReplayDiagnosis::add(const QString& name, qint64 keys, qint64 lost)
{
    // This test has to come before operator[], which creates the bucket; afterwards a new name
    // would look known and never reach m_order.
    if (!m_buckets.contains(name))
        m_order.append(name);
    Bucket& b = m_buckets[name];
    ++b.words;
    b.keys += keys;
    b.lost += lost;
}

void ReplayDiagnosis::addWord(const QString& line, qsizetype start, qsizetype end, const QList<int>& placesBeforeKey,
    bool taken, int chips)
{
    const QString word = line.mid(start, end - start);
    const QString lower = word.toLower();
    const qint64 keys = placesBeforeKey.size();
    // The ideal is one key per word. "hello" taken after two letters has keys 3 and lost 2; typed
    // in full it has 5 and 4.
    const qint64 lost = keys - 1;
    add(QStringLiteral("all words"), keys, lost);

    // How soon the word was offered.
    if (!taken) {
        add(m_known(lower) ? QStringLiteral("never offered, in the word list")
                           : QStringLiteral("never offered, not in the word list"), keys, lost);
    } else {
        const qint64 after = keys - 1;
        add(after >= 4 ? QStringLiteral("offered after 4+ letters")
                       : QStringLiteral("offered after %1 letters").arg(after), keys, lost);
    }
    // Keys spent while the word sat just past the chips: a longer row would have taken it.
    qint64 nearKeys = 0;
    // A place of -1 means not offered and does not count as near.
    for (const int place : placesBeforeKey)
        if (place >= chips)
            ++nearKeys;
    // Places are 0-based but the label is 1-based: with 3 chips, places 3 to 9 read as "4-10".
    // This bucket gets only the near keys, not the whole cost of the word.
    if (nearKeys > 0)
        add(QStringLiteral("keys spent while at place %1-%2").arg(chips + 1).arg(lookAhead), nearKeys, nearKeys);
    if (!placesBeforeKey.isEmpty() && placesBeforeKey.first() >= chips)
        add(QStringLiteral("at place %1-%2 before its first letter").arg(chips + 1).arg(lookAhead), keys, lost);

    // Where in the line.
    qsizetype before = start - 1;
    while (before >= 0 && line[before] == u' ')
        --before;
    // This case must stay first, because the others index line[before]. Only the nearest non-space
    // character decides, so a word after a full stop and a closing quote lands in "other
    // punctuation".
    if (before < 0)
        add(QStringLiteral("position: first word of the line"), keys, lost);
    else if (line[before].isLetter() || line[before] == u'\'')
        add(QStringLiteral("position: after a word"), keys, lost);
    else if (QStringLiteral(".!?").contains(line[before]))
        add(QStringLiteral("position: after . ! ?"), keys, lost);
    else if (line[before].isDigit())
        add(QStringLiteral("position: after a number"), keys, lost);
    else
        add(QStringLiteral("position: after other punctuation"), keys, lost);

    // Word shapes that tokenisers may treat differently.
    if (word.contains(u'\'') || word.contains(QChar(0x2019)))
        add(QStringLiteral("shape: with an apostrophe"), keys, lost);
    // A single hyphen on either side counts, a double one used as a dash does not: both words of
    // "well-known" match, neither of "yes--no" does.
    if ((start > 0 && line[start - 1] == u'-' && !(start > 1 && line[start - 2] == u'-'))
        || (end < line.size() && line[end] == u'-' && !(end + 1 < line.size() && line[end + 1] == u'-')))
        add(QStringLiteral("shape: part of a hyphenated word"), keys, lost);
    // Words that open a line, or follow a sentence end or a double quote, are left out, since a
    // capital is expected there. The pronoun "I" in mid-sentence does count.
    if (before >= 0 && word.at(0).isUpper() && !QStringLiteral(".!?\"").contains(line[before]))
        add(QStringLiteral("shape: capitalised inside a sentence"), keys, lost);
    // The length test keeps "I" and "A" out.
    if (word.size() > 1 && word == word.toUpper())
        add(QStringLiteral("shape: all capitals"), keys, lost);
    if (end < line.size() && line[end].isDigit())
        add(QStringLiteral("shape: letters run into a number"), keys, lost);
}

QString ReplayDiagnosis::report(qint64 characters) const
{
    QString out = QStringLiteral("%1 %2 %3 %4 %5\n")
                      .arg(QStringLiteral("bucket"), -48)
                      .arg(QStringLiteral("words"), 7)
                      .arg(QStringLiteral("keys"), 7)
                      .arg(QStringLiteral("lost"), 7)
                      .arg(QStringLiteral("KSR pts"), 8);
    // A word sits in several buckets, so the rows overlap and do not add up to "all words". The
    // last column is lost keys per 100 characters: 50 lost of 1000 gives 5.00.
    for (const QString& name : m_order) {
        const Bucket& b = m_buckets[name];
        out += QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(name, -48)
                   .arg(b.words, 7)
                   .arg(b.keys, 7)
                   .arg(b.lost, 7)
                   .arg(characters ? 100.0 * double(b.lost) / double(characters) : 0.0, 8, 'f', 2);
    }
    return out;
}
