/*
 * Finds and ranks fixes for a misspelled word, and measures how plausible a given typing slip is.
 * corrections filters the word, collects guesses through checkerGuesses and passes them to
 * rankCandidates, which measures them with editDistance and gives them the typed casing;
 * selectChips then thins that ranked list. slipScore and the keyboard map are a separate measure,
 * used by the auto-fix to weigh one fix against another. Lengths and distances count code points
 * rather than UTF-16 units.
 */
#include "prediction/spellcorrectionservice.h"

#include "platform/service.h"
#include "platform/spellchecker.h"

#include <QList>

#include <algorithm>

namespace SpellCorrectionService {

namespace {

bool isWordLetter(char32_t c)
{
    return QChar::isLetter(c) || c == U'\'' || c == U'\u2019';
}

SpellChecker* checker()
{
    return platform::isInstalled<SpellChecker>() ? &platform::service<SpellChecker>() : nullptr;
}

} // namespace

// Keeps three rows of the distance table: the row being filled, the one before it, and the one
// before that for swaps. "teh" to "the" is 1, because the last cell can take the value 0 from two
// rows and two columns back and add one swap.
int editDistance(const QString& a, const QString& b, int max)
{
    if (a == b)
        return 0;
    const QList<uint> s = a.toUcs4();
    const QList<uint> t = b.toUcs4();
    if (s.isEmpty())
        return int(t.size());
    if (t.isEmpty())
        return int(s.size());
    // The difference in length is a lower bound on the distance, so the table isn't needed.
    if (std::abs(int(s.size()) - int(t.size())) > max)
        return max + 1;
    const int n = int(t.size());
    // The zeros in beforePrevious aren't read: swaps are tried from the second row on, and by then
    // it holds row 0.
    QList<int> beforePrevious(n + 1, 0), previous(n + 1), current(n + 1);
    for (int j = 0; j <= n; ++j)
        previous[j] = j;
    int previousMinimum = 0;
    for (int i = 1; i <= int(s.size()); ++i) {
        current[0] = i;
        int rowMinimum = i;
        for (int j = 1; j <= n; ++j) {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            int value = std::min({current[j - 1] + 1, previous[j] + 1, previous[j - 1] + cost});
            if (i >= 2 && j >= 2 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1])
                value = std::min(value, beforePrevious[j - 2] + 1);
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // One row above the limit isn't enough to stop, because a swap in the next row builds on
        // the row before it. Two such rows in a row leave nothing to recover from.
        if (rowMinimum > max && previousMinimum > max)
            return max + 1;
        previousMinimum = rowMinimum;
        // After both swaps previous holds the finished row, beforePrevious the one before it, and
        // current is the spare to overwrite. The result is therefore read from previous after the
        // loop.
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }
    return std::min(previous[n], max + 1);
}

// Needs at least three characters, all letters or apostrophes, with one real letter among them;
// digits and hyphens rule a word out, and so does a run of apostrophes.
bool isCorrectableToken(const QString& word)
{
    const QList<uint> scalars = word.toUcs4();
    if (scalars.size() < 3)
        return false;
    bool hasLetter = false;
    for (uint c : scalars) {
        if (!isWordLetter(c))
            return false;
        hasLetter = hasLetter || QChar::isLetter(c);
    }
    return hasLetter;
}

// "TEH" with "the" gives "THE" and "Teh" gives "The". A lower-case word leaves the fix as it is,
// so "Paris" keeps its capital.
QString applyCasing(const QString& typed, const QString& fix)
{
    if (typed.isEmpty() || fix.isEmpty())
        return fix;
    // A single capital is left to the first-letter rule below, so "A" doesn't force the whole fix
    // into capitals. The comparison with the lower-case form keeps out scripts without case.
    if (typed.toUcs4().size() > 1 && typed == typed.toUpper() && typed != typed.toLower())
        return fix.toUpper();
    // Two UTF-16 units are taken so that a first letter stored as a surrogate pair stays whole.
    const QList<uint> first = typed.left(2).toUcs4();
    if (!first.isEmpty() && QChar::isUpper(first.first())) {
        const qsizetype firstLength = QChar::requiresSurrogates(fix.toUcs4().first()) ? 2 : 1;
        return fix.left(firstLength).toUpper() + fix.mid(firstLength);
    }
    return fix;
}

// Orders usable guesses by distance and, within a distance, by the checker's own order. Guesses at
// distances 2, 1, 1 come out as second, third, first. A limit of zero or less gives an empty list.
QList<Candidate> rankCandidates(const QString& typed, const QStringList& guesses, qsizetype limit)
{
    const QString lt = typed.toLower();
    if (lt.isEmpty())
        return {};
    struct Ranked
    {
        Candidate candidate;
        qsizetype position;
    };
    QList<Ranked> ranked;
    QSet<QString> seen;
    for (qsizetype position = 0; position < guesses.size(); ++position) {
        const QString guess = guesses.at(position).trimmed();
        if (guess.isEmpty() || guess.contains(u' '))
            continue;
        const QList<uint> scalars = guess.toUcs4();
        if (!std::all_of(scalars.cbegin(), scalars.cend(), [](uint c) { return isWordLetter(c); }))
            continue;
        const QString lg = guess.toLower();
        // Repeats are found without regard to case, and the first spelling wins. This also absorbs
        // the overlap when checkerGuesses joins two lists.
        if (lg == lt || seen.contains(lg))
            continue;
        seen.insert(lg);
        // With a limit of 2, anything farther comes back as 3 and is dropped.
        const int d = editDistance(lt, lg, 2);
        if (d < 1 || d > 2)
            continue;
        ranked.append({{typed, applyCasing(typed, guess), d}, position});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.candidate.editDistance != b.candidate.editDistance
                   ? a.candidate.editDistance < b.candidate.editDistance
                   : a.position < b.position;
    });
    QList<Candidate> out;
    for (qsizetype i = 0; i < ranked.size() && i < limit; ++i)
        out.append(ranked.at(i).candidate);
    return out;
}

// An empty result can mean no word, an uncorrectable token, no checker, a word spelled right, or
// no guess within two edits.
QList<Candidate> corrections(const std::optional<QString>& word, const QString& language, qsizetype limit)
{
    Q_UNUSED(language) // the installed checker has one dictionary; an empty language means its own
    if (!word)
        return {};
    const QString trimmed = word->trimmed();
    if (!isCorrectableToken(trimmed))
        return {};
    SpellChecker* spell = checker();
    if (!spell || !spell->firstMisspelling(trimmed, 0))
        return {};
    return rankCandidates(trimmed, checkerGuesses(*spell, trimmed), limit);
}

// The order of the joined lists matters: scoreAutoFix takes its fix from the first usable guess,
// so putting the lower-case guesses in front can change which word is chosen.
QStringList checkerGuesses(SpellChecker& checker, const QString& word)
{
    QStringList guesses = checker.guesses(word);
    const QString lowered = word.toLower();
    const QList<uint> scalars = word.toUcs4();
    if (scalars.isEmpty() || !QChar::isUpper(scalars.first()))
        return guesses;
    // Only a capital first letter: a word in capitals gets its guesses in capitals already.
    const QString rest = word.mid(QChar::requiresSurrogates(scalars.first()) ? 2 : 1);
    const bool capitalised = rest == rest.toLower();
    if (!capitalised)
        return guesses;
    const QStringList lower = checker.guesses(lowered);
    // The first guess that could stand for the word (as the auto-fix picks its top guess).
    const auto best = std::find_if(lower.cbegin(), lower.cend(), [&](const QString& guess) {
        const QString trimmed = guess.trimmed();
        return !trimmed.isEmpty() && !trimmed.contains(u' ') && trimmed.toLower() != lowered;
    });
    if (best != lower.cend() && editDistance(lowered, best->trimmed().toLower(), 1) == 1)
        return lower + guesses;
    return guesses + lower;
}

// Expects the order that rankCandidates gives. The first candidate is kept even at two edits; up
// to two more follow, but only at one edit and only when the typed word has four or more
// characters.
QList<Candidate> selectChips(const QList<Candidate>& candidates)
{
    if (candidates.isEmpty())
        return {};
    QList<Candidate> chips{candidates.first()};
    if (candidates.first().original.toUcs4().size() < 4)
        return chips;
    for (qsizetype i = 1; i < candidates.size() && chips.size() < 3; ++i)
        if (candidates.at(i).editDistance == 1)
            chips.append(candidates.at(i));
    return chips;
}

// Built once, on first use. The rows are staggered, so a key touches its own index and the next
// one in the row above, and its own index and the previous one in the row below: "s" gets a, d, w,
// e, z and x.
const QHash<QChar, QSet<QChar>>& qwertyNeighbours()
{
    static const QHash<QChar, QSet<QChar>> map = [] {
        const QStringList rows{QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm")};
        QHash<QChar, QSet<QChar>> built;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QString& row = rows.at(r);
            for (qsizetype d = 0; d < row.size(); ++d) {
                QSet<QChar> near;
                const auto add = [&](qsizetype rowIndex, qsizetype index) {
                    // Drops positions off the edge of the keyboard, so outer keys have fewer
                    // neighbours.
                    if (rowIndex >= 0 && rowIndex < rows.size() && index >= 0 && index < rows.at(rowIndex).size())
                        near.insert(rows.at(rowIndex).at(index));
                };
                add(r, d - 1);
                add(r, d + 1);
                add(r - 1, d);
                add(r - 1, d + 1);
                add(r + 1, d);
                add(r + 1, d - 1);
                built.insert(row.at(d), near);
            }
        }
        return built;
    }();
    return map;
}

// A character outside the three letter rows has no entry and gives an empty set, hence false. A
// key isn't its own neighbour.
bool areKeyboardAdjacent(QChar a, QChar b)
{
    return qwertyNeighbours().value(a.toLower()).contains(b.toLower());
}

// Names the single slip that could have turned the fix into the typed word and scores it from 0 to
// 4; scoreAutoFix starts from these points.
Slip slipScore(const QString& typed, const QString& fix)
{
    const QList<uint> t = typed.toUcs4();
    const QList<uint> f = fix.toUcs4();
    const auto adjacent = [](uint a, uint b) {
        // QChar holds one UTF-16 unit, so larger code points are excluded before the cast.
        return a <= 0xFFFF && b <= 0xFFFF && areKeyboardAdjacent(QChar(char16_t(a)), QChar(char16_t(b)));
    };
    if (t.size() == f.size()) {
        QList<qsizetype> differing;
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] != f[i])
                differing.append(i);
        if (differing.size() == 1) {
            const qsizetype i = differing.first();
            if (adjacent(t[i], f[i]))
                return {QStringLiteral("neighbour key"), 3};
            static const QList<uint> vowels{U'a', U'e', U'i', U'o', U'u', U'y'};
            // Vowel mix-ups count only from six characters up: "seperate" to "separate" scores 3,
            // a short word with the same slip gets 0 unless the keys are neighbours.
            if (vowels.contains(t[i]) && vowels.contains(f[i]) && t.size() >= 6)
                return {QStringLiteral("vowel"), 3};
        }
        // Only two differing positions side by side, with their letters crossed, make a swap.
        if (differing.size() == 2 && differing[1] == differing[0] + 1) {
            const qsizetype i = differing[0];
            if (t[i] == f[i + 1] && t[i + 1] == f[i])
                return {QStringLiteral("swap"), 4};
        }
        return {QStringLiteral("other"), 0};
    }
    if (std::abs(t.size() - f.size()) != 1)
        return {QStringLiteral("other"), 0};
    const bool typedLonger = t.size() > f.size();
    const QList<uint>& longer = typedLonger ? t : f;
    const QList<uint>& shorter = typedLonger ? f : t;
    qsizetype h = 0;
    // Stops at the first mismatch, or at the end of the shorter word, which is the last index of
    // the longer one, so longer[h] exists. The rest of the words isn't compared; this relies on
    // the pair being one edit apart, as scoreAutoFix ensures.
    while (h < shorter.size() && shorter[h] == longer[h])
        ++h;
    const uint extra = longer[h];
    const bool hasBefore = h > 0;
    const bool hasAfter = h + 1 < longer.size();
    // Works in both directions: "leter" for "letter" and "lettter" for "letter" both score 4.
    if ((hasBefore && longer[h - 1] == extra) || (hasAfter && longer[h + 1] == extra))
        return {QStringLiteral("doubled letter"), 4};
    if (!typedLonger)
        return {QStringLiteral("missing letter"), 2};
    const auto extraNear = [&](uint neighbour) {
        return neighbour <= 0xFFFF && extra <= 0xFFFF
               && qwertyNeighbours().value(QChar(char16_t(neighbour)).toLower()).contains(QChar(char16_t(extra)).toLower());
    };
    // An extra key beside either neighbour looks like a finger catching two keys: in "hellpo" the
    // "p" lies next to the "o", which scores 3. Any other extra letter scores 0.
    if ((hasBefore && extraNear(longer[h - 1])) || (hasAfter && extraNear(longer[h + 1])))
        return {QStringLiteral("extra neighbour key"), 3};
    return {QStringLiteral("extra letter"), 0};
}

} // namespace SpellCorrectionService
