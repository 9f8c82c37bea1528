/*
 * Finds word corrections a user made to dictated text by comparing the text before and after the
 * edit. corrections() narrows the edit to one changed span, splits both sides into tokens, aligns
 * them and keeps the short replaced blocks that look like fixes of misheard words. rebase()
 * carries the dictated range over to the edited text, so that a later comparison can start from
 * there. Both rest on affixes(), which treats everything between the common prefix and suffix as a
 * single change. Positions are UTF-16 offsets into the whole text, and no state is kept between
 * calls.
 */
#include "dictation/dictationcorrectiondetector.h"

#include "prediction/spellcorrectionservice.h"

#include <algorithm>
#include <vector>

namespace DictationCorrectionDetector {

namespace {

// The token limit also bounds the table in align() to 41 by 41 entries.
constexpr qsizetype maxTokensPerSide = 40;
constexpr qsizetype maxTokensPerBlock = 3;

// Both apostrophes count, so "don't" is widened as one word. A surrogate half ends the word, as it
// cannot be classified alone.
bool isWordUnit(QChar c)
{
    if (c.isSurrogate())
        return false;
    return c == u'\'' || c == QChar(0x2019) || c.isLetterOrNumber() || c.isMark();
}

// Apostrophes are punctuation here, so tokens() trims them at a word's edges but keeps them
// inside.
bool isPunctuationOrSymbol(QChar c)
{
    return !c.isSurrogate() && (c.isPunct() || c.isSymbol());
}

// The common prefix and the common suffix that does not overlap it.
struct Affixes
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

Affixes affixes(const QString& a, const QString& b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    Affixes result;
    while (result.prefix < shorter && a.at(result.prefix) == b.at(result.prefix))
        ++result.prefix;
    // The suffix may use only what the prefix left over. From "aa" to "aaa" the prefix takes 2,
    // the room is 0, and the change is an insertion at the end; without the limit the same letters
    // would count twice.
    const qsizetype room = shorter - result.prefix;
    while (result.suffix < room && a.at(a.size() - 1 - result.suffix) == b.at(b.size() - 1 - result.suffix))
        ++result.suffix;
    return result;
}

// Letters, marks and numbers of the text, as scalars.
QList<uint> lettersAndDigits(const QString& text)
{
    QList<uint> out;
    for (const uint scalar : text.toUcs4()) {
        if (QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar))
            out.append(scalar);
    }
    return out;
}

QString joined(const QList<Token>& list, IndexRange range)
{
    QStringList words;
    for (qsizetype i = range.start; i < range.end; ++i)
        words.append(list.at(i).text);
    return words.join(u' ');
}

QStringList texts(const QList<Token>& list)
{
    QStringList out;
    for (const Token& t : list)
        out.append(t.text);
    return out;
}

} // namespace

std::optional<ChangedSpan> changedSpan(const QString& baseline, const QString& current, bool widenToWords)
{
    const qsizetype b = baseline.size();
    const qsizetype c = current.size();
    const Affixes fix = affixes(baseline, current);
    if (b == fix.prefix && c == fix.prefix)
        return std::nullopt;
    qsizetype start = fix.prefix;
    qsizetype baselineEnd = b - fix.suffix;
    qsizetype currentEnd = c - fix.suffix;
    if (widenToWords) {
        // Text before the start is the same on both sides, so looking at the baseline is enough.
        while (start > 0 && isWordUnit(baseline.at(start - 1)))
            --start;
        // What follows is the common suffix, so both ends move by the same step and currentEnd
        // cannot pass the end of its text.
        while (baselineEnd < b && isWordUnit(baseline.at(baselineEnd))) {
            ++baselineEnd;
            ++currentEnd;
        }
    }
    return ChangedSpan{{start, baselineEnd - start}, {start, currentEnd - start}};
}

// Splits at whitespace and trims punctuation from each run's edges. The text say "hi", ok gives
// say at 0, hi at 5 and ok at 10; a run of punctuation alone gives no token. Ranges stay relative
// to the whole text, which corrections() needs to compare them with the dictated range.
QList<Token> tokens(const QString& text, TextRange range)
{
    QList<Token> out;
    const qsizetype begin = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, begin, text.size());
    qsizetype i = begin;
    while (i < end) {
        while (i < end && text.at(i).isSpace())
            ++i;
        qsizetype runEnd = i;
        while (runEnd < end && !text.at(runEnd).isSpace())
            ++runEnd;
        qsizetype first = i;
        qsizetype last = runEnd;
        while (first < last && isPunctuationOrSymbol(text.at(first)))
            ++first;
        while (last > first && isPunctuationOrSymbol(text.at(last - 1)))
            --last;
        if (last > first)
            out.append({text.mid(first, last - first), {first, last - first}});
        i = runEnd;
    }
    return out;
}

// Longest common subsequence of words, compared exactly, so a change of case is a change. For
// "send it two Bob" and "send it to Bob" it matches 3 words and returns one block, index 2 to 3 on
// both sides.
Alignment align(const QStringList& a, const QStringList& b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // table[i][j] is the best match count for the words from i and j onwards. The extra zero row
    // and column stand for an exhausted side, so the fill needs no edge checks.
    std::vector<std::vector<qsizetype>> table(n + 1, std::vector<qsizetype>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            table[i][j] = a.at(i) == b.at(j) ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    }
    Alignment alignment;
    alignment.matchedCount = (n == 0 || m == 0) ? 0 : table[0][0];
    qsizetype i = 0, j = 0, bi = 0, bj = 0;
    // bi and bj mark where the current unmatched run began, just after the last match.
    // Neighbouring matches leave an empty run, which is not recorded.
    const auto appendRun = [&](qsizetype ei, qsizetype ej) {
        if (ei > bi || ej > bj)
            alignment.blocks.append({IndexRange{bi, ei}, IndexRange{bj, ej}});
    };
    while (i < n || j < m) {
        if (i < n && j < m && a.at(i) == b.at(j) && table[i][j] == table[i + 1][j + 1] + 1) {
            appendRun(i, j);
            ++i;
            ++j;
            bi = i;
            bj = j;
        } else if (j >= m || (i < n && table[i + 1][j] >= table[i][j + 1])) {
            // Ties skip a word of the first list. The j >= m test comes first because table[i][j +
            // 1] would then lie outside the row.
            ++i;
        } else {
            ++j;
        }
    }
    // Records the run after the last match, which no later match would close.
    appendRun(n, m);
    return alignment;
}

bool isPlausibleMisrecognitionFix(const QString& original, const QString& corrected, const DistinctiveTest& isDistinctive)
{
    const QList<uint> o = lettersAndDigits(original.toLower());
    const QList<uint> c = lettersAndDigits(corrected.toLower());
    if (o.isEmpty() || c.isEmpty())
        return false;
    // Only case or punctuation differs, as from "iphone" to "iPhone": accepted unless the strings
    // are identical.
    if (o == c)
        return original != corrected;
    const qsizetype longer = std::max(o.size(), c.size());
    // One letter against three is refused, since 2 * 1 < 3. Past this check neither side is more
    // than twice as long as the other.
    const qsizetype shorter = std::min(o.size(), c.size());
    if (2 * shorter < longer)
        return false;
    const QString os = QString::fromUcs4(reinterpret_cast<const char32_t*>(o.constData()), o.size());
    const QString cs = QString::fromUcs4(reinterpret_cast<const char32_t*>(c.constData()), c.size());
    const qsizetype distance = SpellCorrectionService::editDistance(os, cs, int(longer));
    // With 8 letters on the longer side, a distance up to 4 passes here. At 5 or 6 the first
    // letter must agree and isDistinctive must approve the corrected text; 7 or more is refused.
    // Without a test function the middle band is refused too.
    if (2 * distance <= longer)
        return true;
    if (o.first() != c.first())
        return false;
    if (3 * longer >= 4 * distance)
        return isDistinctive && isDistinctive(corrected);
    return false;
}

// With "send it two Bob" edited to "send it to Bob", and "two" within the dictated range, the
// result is the single correction from "two" to "to".
QList<Correction> corrections(const QString& baseline, TextRange dictatedRange, const QString& current,
                              const DistinctiveTest& isDistinctive)
{
    if (dictatedRange.length <= 0)
        return {};
    const auto span = changedSpan(baseline, current, true);
    // An empty baseline range is a pure insertion: nothing dictated was replaced.
    if (!span || span->baselineRange.length == 0)
        return {};
    const qsizetype overlapStart = std::max(span->baselineRange.location, dictatedRange.location);
    const qsizetype overlapEnd = std::min(span->baselineRange.location + span->baselineRange.length,
                                          dictatedRange.location + dictatedRange.length);
    if (overlapEnd <= overlapStart)
        return {};
    const QList<Token> before = tokens(baseline, span->baselineRange);
    const QList<Token> after = tokens(current, span->currentRange);
    if (before.isEmpty() || after.isEmpty() || before.size() > maxTokensPerSide || after.size() > maxTokensPerSide)
        return {};
    const Alignment alignment = align(texts(before), texts(after));
    // A span of more than three words with under half of them kept is taken as a rewrite, not a
    // set of fixes: of 6 words, at least 3 must match.
    if (before.size() > 3 && 2 * alignment.matchedCount < before.size())
        return {};
    const qsizetype dictatedEnd = dictatedRange.location + dictatedRange.length;
    QList<Correction> out;
    for (const auto& [fromRange, toRange] : alignment.blocks) {
        // Blocks with an empty side are words added or removed, which give no pair to learn from.
        if (fromRange.size() == 0 || toRange.size() == 0 || fromRange.size() > maxTokensPerBlock
            || toRange.size() > maxTokensPerBlock)
            continue;
        // The span needed only to overlap the dictated range; here every original word of the
        // block must lie wholly inside it, so edits to neighbouring text are left out.
        const bool inside = std::all_of(before.begin() + fromRange.start, before.begin() + fromRange.end,
                                        [&](const Token& t) {
                                            return t.range.location >= dictatedRange.location
                                                && t.range.location + t.range.length <= dictatedEnd;
                                        });
        if (!inside)
            continue;
        Correction correction{joined(before, fromRange), joined(after, toRange)};
        if (isPlausibleMisrecognitionFix(correction.original, correction.corrected, isDistinctive))
            out.append(correction);
    }
    return out;
}

// Moves the range according to where the change from p to changeEnd lies. None when the change
// crosses an edge of the range or leaves nothing of it.
std::optional<TextRange> rebase(TextRange dictatedRange, const QString& baseline, const QString& current)
{
    if (baseline == current)
        return dictatedRange;
    const Affixes fix = affixes(baseline, current);
    const qsizetype p = fix.prefix;
    const qsizetype changeEnd = baseline.size() - fix.suffix;
    const qsizetype delta = current.size() - baseline.size();
    const qsizetype start = dictatedRange.location;
    const qsizetype end = start + dictatedRange.length;
    // Pure insertion. For a range at 5 of length 4, three units inserted at 5 shift it to 8, at 7
    // they grow it to length 7, and at 9 they stay outside.
    if (changeEnd == p) {
        if (p <= start)
            return TextRange{start + delta, dictatedRange.length};
        if (p >= end)
            return dictatedRange;
        return TextRange{start, dictatedRange.length + delta};
    }
    if (changeEnd <= start)
        return TextRange{start + delta, dictatedRange.length};
    if (p >= end)
        return dictatedRange;
    // The change lies inside, so the start holds and the length takes up the difference. Deleting
    // the whole range brings the length to 0, which yields none.
    if (start <= p && changeEnd <= end) {
        if (dictatedRange.length + delta > 0)
            return TextRange{start, dictatedRange.length + delta};
        return std::nullopt;
    }
    // With the range 5 to 9 and a change from 3 to 7, the new text cannot be divided between
    // inside and outside.
    return std::nullopt;
}

} // namespace DictationCorrectionDetector
