/*
 * Looks after the learned words once they are stored: it trims the stores to their caps, ages the
 * counts, picks the casing shown for a word, keeps the never-suggest list, and lists or erases
 * what was learned. All of it works on the shared state behind personalStore(), trigramStore() and
 * the other accessors. After changing next-word counts, decay and blocking drop the score memo and
 * set a pending flag before schedulePersistIfNeeded(); trimming leaves both to its caller. The
 * blocklist and the decay date are written to the defaults store at once.
 */
#include "prediction/modelfallback_p.h"

#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "prediction/wordcharacters.h"

#include <QCollator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

// Retention under the caps, the weekly decay, display casing, the never-suggest list, erasing
// and the learned-word summary.

using namespace modelfallback_p;

namespace {

const Log& log()
{
    static const Log instance(u"predictions");
    return instance;
}

DefaultsStore& defaults()
{
    return platform::service<DefaultsStore>();
}

// Rounds halves away from zero, as the decay step needs.
qint64 decayed(qint64 count)
{
    // With the factor 0.95 a count of 20 becomes 19, while 5 gives 4.75 and rounds back to 5, so a
    // small count can come through unchanged.
    return std::llround(double(count) * ModelFallback::decayFactor);
}

// Picks out the parts that put a key last among equal totals in retainedKeys(). In "sooo" the run
// reaches 3 at the last "o" and the part is junk; "soo" stops at 2 and passes.
bool isJunkPart(const QString& part)
{
    if (wordchars::characterCount(part) >= 15)
        return true;
    char32_t previous = 0;
    int run = 0;
    for (const char32_t s : part.toUcs4()) {
        if (QChar::isNumber(s))
            return true;
        run = (s == previous) ? run + 1 : 1;
        previous = s;
        if (run >= 3 && QChar::isLetter(s))
            return true;
    }
    return false;
}

} // namespace

bool ModelFallback::decayCounts(NextWordCounts& counts)
{
    bool changed = false;
    for (auto it = counts.begin(); it != counts.end();) {
        const qint64 next = decayed(it.value());
        if (next != it.value())
            changed = true;
        if (next < 1) {
            it = counts.erase(it);
        } else {
            it.value() = next;
            ++it;
        }
    }
    return changed;
}

bool ModelFallback::decayStore(NgramStore& store)
{
    bool changed = false;
    for (auto it = store.begin(); it != store.end();) {
        // The |= runs decayCounts() even after an earlier context has changed; a short-circuiting
        // || would leave the later contexts undecayed.
        changed |= decayCounts(it.value());
        if (it->isEmpty())
            it = store.erase(it);
        else
            ++it;
    }
    return changed;
}

// ---- Retention -------------------------------------------------------------------------------

QSet<QString> ModelFallback::retainedKeys(
    const QList<QPair<QString, qint64>>& entries, qsizetype cap, const CommonWordPredicate& isCommonWord)
{
    if (cap <= 0)
        return {};
    // Without a predicate the seeds decide, so the first call may block while bundleNgrams() loads
    // them or waits for the warm-up.
    const auto common = [&](const QString& part) {
        return isCommonWord ? isCommonWord(part) : bundleNgrams().hasUnigram(part);
    };
    struct Ranked
    {
        // Points into `entries`, so the keys are not copied for sorting; the list must stay
        // unchanged until the result is built.
        const QString* key;
        qint64 total;
        int tier;
    };
    QList<Ranked> ranked;
    ranked.reserve(entries.size());
    for (const auto& [key, total] : entries) {
        QStringList parts = key.split(kTrigramKeySeparator, Qt::SkipEmptyParts);
        for (QString& p : parts)
            p = p.toLower();
        // The tier only settles equal totals. At a total of 1, a key of common words gets 2, an
        // unknown word 1 and a key with a junk part 0. From a total of 2 an unknown word ranks
        // with the common ones, but a junk part still gives 0.
        int tier;
        if (parts.isEmpty())
            tier = total >= 2 ? 2 : 1;
        else if (std::all_of(parts.cbegin(), parts.cend(), common))
            tier = 2;
        else if (std::any_of(parts.cbegin(), parts.cend(), isJunkPart))
            tier = 0;
        else
            tier = total >= 2 ? 2 : 1;
        ranked.append({&key, total, tier});
    }
    const qsizetype keep = std::min(cap, ranked.size());
    // Comparing the keys last makes the choice among equals repeatable, whatever order the hash
    // delivered the entries in.
    std::partial_sort(ranked.begin(), ranked.begin() + keep, ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.total != b.total)
            return a.total > b.total;
        if (a.tier != b.tier)
            return a.tier > b.tier;
        return *a.key < *b.key;
    });
    QSet<QString> out;
    out.reserve(keep);
    for (qsizetype i = 0; i < keep; ++i)
        out.insert(*ranked[i].key);
    return out;
}

// Waits until the store is more than a tenth over the cap, then cuts it to the cap, so the ranking
// does not run for each new context. With a cap of 4000, 4400 contexts are left alone and 4401 are
// cut to 4000.
void ModelFallback::trimPriorsWithHysteresis(NgramStore& store, qsizetype cap)
{
    if (store.size() <= cap + cap / 10 || store.size() <= cap)
        return;
    QList<QPair<QString, qint64>> entries;
    entries.reserve(store.size());
    for (auto it = store.cbegin(); it != store.cend(); ++it) {
        qint64 total = 0;
        for (const qint64 c : *it)
            total += c;
        entries.append({it.key(), total});
    }
    const QSet<QString> keep = retainedKeys(entries, cap);
    for (auto it = store.begin(); it != store.end();)
        it = keep.contains(it.key()) ? std::next(it) : store.erase(it);
}

// ---- Decay -----------------------------------------------------------------------------------

void ModelFallback::applyTimeDecayIfDue()
{
    const QDateTime now = platform::service<Clock>().now();
    const auto last = defaults().dateReading(lastDecayKey);
    // A stored date in the future gives a negative difference and also returns here, so a clock
    // set back causes no decay.
    if (last && last->secsTo(now) < decayIntervalSeconds)
        return;
    // Written whether or not a decay follows: the first run only starts the interval, and a gap of
    // several weeks costs one decay step, not one for each week.
    defaults().setValue(lastDecayKey, now);
    if (!last)
        return;
    State& s = state();
    if (decayStore(personalStore())) {
        clearMemo();
        s.pendingBigramSave = true;
    }
    if (decayStore(trigramStore())) {
        clearMemo();
        s.pendingTrigramSave = true;
    }
    if (decayCounts(unigramStore())) {
        // Words that decayed away must not leave their casing and votes behind.
        keepOnlyWordsOf(unigramStore());
        s.pendingUnigramSave = true;
    }
    log().info(u"applied weekly decay to learned words");
    schedulePersistIfNeeded();
}

// ---- Casing ----------------------------------------------------------------------------------

QString ModelFallback::displayForm(const QString& word)
{
    // Expects the lower-case word, as the maps are keyed by it. A negative vote beats a stored
    // casing: "nasa" at -1 stays "nasa" even while "NASA" is stored.
    const qint64 vote = votesStore().value(word, 0);
    if (vote < 0)
        return word;
    const auto casing = casingStore().constFind(word);
    if (casing != casingStore().cend())
        return *casing;
    // One net vote is not enough: "anna" stays as it is at 1 and becomes "Anna" at 2. The whole
    // first grapheme is upper-cased, since a letter with a combining accent spans several UTF-16
    // units.
    if (vote >= 2 && !word.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype firstEnd = std::max<qsizetype>(finder.toNextBoundary(), 1);
        return word.left(firstEnd).toUpper() + word.mid(firstEnd);
    }
    return word;
}

QStringList ModelFallback::reconcileCasingConflicts()
{
    QStringList removed;
    auto& casing = casingStore();
    const auto& votes = votesStore();
    for (auto it = casing.begin(); it != casing.end();) {
        const auto vote = votes.constFind(it.key());
        // displayForm() already ignores these entries while the vote is negative; removing them
        // keeps the old casing from returning once the vote climbs back to 0.
        if (vote != votes.cend() && *vote < 0) {
            removed.append(it.key());
            it = casing.erase(it);
        } else {
            ++it;
        }
    }
    if (!removed.isEmpty()) {
        state().pendingUnigramSave = true;
        schedulePersistIfNeeded();
    }
    return removed;
}

// ---- Never-suggest list ----------------------------------------------------------------------

void ModelFallback::addToBlocklist(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w.isEmpty() || wordchars::characterCount(w) > maxBlockedWordChars)
        return;
    State& s = state();
    auto& blocked = blockStore();
    clearMemo();
    if (blocked.contains(w))
        return;
    blocked.insert(w);
    defaults().setValue(blocklistKey, QStringList(blocked.cbegin(), blocked.cend()));

    if (unigramStore().remove(w)) {
        casingStore().remove(w);
        votesStore().remove(w);
        s.pendingUnigramSave = true;
    }
    // The recent words have no flag of their own and are saved under the unigram one.
    if (recentStore().removeAll(w) > 0)
        s.pendingUnigramSave = true;

    // Drops the word as a next word everywhere, and the contexts it is part of: a blocked word
    // that keeps steering predictions would still surface what the user meant to forget.
    const auto scrub = [&w](NgramStore& store, bool isTrigram) {
        bool touched = false;
        for (auto it = store.begin(); it != store.end();) {
            // A trigram key is split and compared word by word, so blocking "you" removes the
            // context "see", "you" but keeps "see", "your".
            const bool isContext = isTrigram ? it.key().split(kTrigramKeySeparator).contains(w) : it.key() == w;
            if (isContext) {
                it = store.erase(it);
                touched = true;
                continue;
            }
            if (it->remove(w))
                touched = true;
            it = it->isEmpty() ? store.erase(it) : std::next(it);
        }
        return touched;
    };
    if (scrub(personalStore(), false)) {
        clearMemo();
        s.pendingBigramSave = true;
    }
    if (scrub(trigramStore(), true)) {
        clearMemo();
        s.pendingTrigramSave = true;
    }
    schedulePersistIfNeeded();
}

void ModelFallback::removeFromBlocklist(const QString& word)
{
    auto& blocked = blockStore();
    // Only the block is lifted; counts erased by addToBlocklist() stay gone, and the word has to
    // be learned anew.
    const bool wasThere = blocked.remove(word.toLower());
    clearMemo();
    if (wasThere)
        defaults().setValue(blocklistKey, QStringList(blocked.cbegin(), blocked.cend()));
}

void ModelFallback::clearBlocklist()
{
    auto& blocked = blockStore();
    if (blocked.isEmpty())
        return;
    blocked.clear();
    clearMemo();
    defaults().remove(blocklistKey);
}

// ---- Erasing and summaries -------------------------------------------------------------------

void ModelFallback::clearPersonalVocabulary()
{
    State& s = state();
    // The stores become empty values, not unset ones, so the accessors treat them as loaded and do
    // not read the defaults again. The blocklist is not touched.
    s.personal = NgramStore{};
    clearMemo();
    s.personalTrigrams = NgramStore{};
    clearMemo();
    s.personalUnigrams = WordCounts{};
    s.unigramCasing = QHash<QString, QString>{};
    s.unigramCasingVotes = WordCounts{};
    s.recentWords = QStringList{};
    s.pendingUnigramSave = false;
    for (const QString& key :
        {bigramsKey, trigramsKey, unigramsKey, unigramCasingKey, unigramCasingVotesKey, recentWordsKey, lastDecayKey})
        defaults().remove(key);
}

QList<LearnedWordSummary> ModelFallback::learnedWordSummaries(qsizetype limit, qint64 minimumScore)
{
    if (limit <= 0)
        return {};
    QHash<QString, qint64> score;
    // Sums a word's uses as a next word over both stores: typing "see you soon" once gives "soon"
    // 1 from the pair and 1 from the triple, so 2. A word known only from the unigram counts is
    // not listed.
    for (const NgramStore* store : {&personalStore(), &trigramStore()}) {
        for (const auto& next : *store)
            for (auto it = next.cbegin(); it != next.cend(); ++it)
                score[it.key()] += it.value();
    }
    QList<LearnedWordSummary> rows;
    for (auto it = score.cbegin(); it != score.cend(); ++it) {
        if (it.value() >= minimumScore)
            rows.append({it.key(), it.value()});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(rows.begin(), rows.end(), [&collator](const LearnedWordSummary& a, const LearnedWordSummary& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return collator.compare(a.word, b.word) < 0;
    });
    if (rows.size() > limit)
        rows.resize(limit);
    return rows;
}

