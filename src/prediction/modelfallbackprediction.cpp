/*
 * Works out which word is likely to come next from the text before the caret, by blending learned
 * counts with ranked seed lists. The text is cut to the current sentence and lower-cased, and its
 * last one or two tokens become the lookup keys. One path builds an ordered word list, falling
 * back from two-word context to one-word context to fixed words; another scores words relative to
 * the best one. Scores come either as a full map or as a lookup object that works them out on
 * demand with the same weights. Both score paths keep their last two results in shared state,
 * keyed by the sentence text.
 */
#include "prediction/modelfallback_p.h"

#include "prediction/wordcharacters.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace modelfallback_p;

namespace {

// The current sentence up to the caret, as text and as tokens. The text can be non-empty while no
// token was found, so callers check the tokens before taking the last one.
struct Tail
{
    QString text;
    QStringList tokens; // lower-cased, none empty
};

// Lower-casing here lets the last tokens serve directly as keys: seed words are stored in lower
// case and matched exactly.
Tail tailOf(const TypingContext& context)
{
    Tail tail;
    tail.text = TypingContext::snapToSentenceStart(context.precedingWindowAtCaret()).trimmed();
    if (tail.text.isEmpty())
        return tail;
    for (const Token& t : tokenizeWithRanges(tail.text)) {
        if (!t.text.isEmpty())
            tail.tokens.append(t.text.toLower());
    }
    return tail;
}

// Null means nothing was learned for the context, which callers treat like an empty bucket. The
// pointer leads into the store, so it must not be kept across a change to the store.
const NextWordCounts* bucket(const NgramStore& store, const QString& key)
{
    const auto it = store.constFind(key);
    return it == store.cend() ? nullptr : &*it;
}

// Adds a learned bucket's words by falling count until the list is full. All sources of one answer
// share seen, so a word keeps the place that its first, stronger source gave it.
void appendSortedBucket(const NextWordCounts* bucket, const QString& prior, QStringList& list, QSet<QString>& seen)
{
    if (!bucket || bucket->isEmpty() || list.size() >= PredictionResult::limit)
        return;
    // Holds pointers to the keys, so sorting moves no strings; the bucket must not change until
    // the loop below is done.
    QList<QPair<qint64, const QString*>> entries;
    entries.reserve(bucket->size());
    for (auto it = bucket->cbegin(); it != bucket->cend(); ++it)
        entries.append({it.value(), &it.key()});
    // Words with equal counts come out in no set order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto& blocked = blockStore();
    for (const auto& [weight, word] : entries) {
        // Spellings such as "The" and "the" fold to one word: the one with the higher count is
        // added and the other is then skipped as seen.
        const QString lowered = word->toLower();
        if (lowered == prior || blocked.contains(lowered) || seen.contains(lowered))
            continue;
        seen.insert(lowered);
        list.append(ModelFallback::displayForm(lowered));
        if (list.size() >= PredictionResult::limit)
            return;
    }
}

// A seed list is already best first.
void appendSeedList(const SeedNextWords& next, const QString& prior, QStringList& list, QSet<QString>& seen)
{
    if (list.size() >= PredictionResult::limit)
        return;
    const auto& blocked = blockStore();
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString lowered = next.word(i).toString().toLower();
        if (lowered == prior || blocked.contains(lowered) || seen.contains(lowered))
            continue;
        seen.insert(lowered);
        list.append(ModelFallback::displayForm(lowered));
        if (list.size() >= PredictionResult::limit)
            return;
    }
}

// Fills the room that the two-word context left: learned words after prior, then seed words, then
// the fixed ones. A list that arrives full passes through unchanged.
void appendBigramFallback(const QString& prior, QStringList& list, QSet<QString>& seen)
{
    appendSortedBucket(bucket(personalStore(), prior), prior, list, seen);
    if (list.size() > PredictionResult::limit - 1)
        return;
    appendSeedList(ModelFallback::bundleNgrams().bigramNext(prior), prior, list, seen);
    if (list.size() > PredictionResult::limit - 1)
        return;
    const auto& blocked = blockStore();
    for (const QString& word : ModelFallback::coldStart()) {
        const QString lowered = word.toLower();
        if (lowered == prior || blocked.contains(lowered) || seen.contains(lowered))
            continue;
        seen.insert(lowered);
        // Added as written and not through displayForm, so the list's own capitals, as in "I", are
        // kept.
        list.append(word);
        if (list.size() >= PredictionResult::limit)
            return;
    }
}

// The answer when the sentence has no word yet. There is no prior word to leave out, so just the
// block list filters it.
PredictionResult coldStartAnswer()
{
    PredictionResult result;
    const auto& blocked = blockStore();
    for (const QString& word : ModelFallback::coldStart()) {
        if (!blocked.contains(word.toLower()))
            result.words.append(word);
    }
    return result;
}

// Blends one learned bucket into the full map. Spellings that differ in case add up under one
// lower-case key: "The" 2 times and "the" 3 times at factor 4.0 give 20.
void addScores(QHash<QString, double>& scores, const NextWordCounts* bucket, double factor, const QString& prior)
{
    if (!bucket)
        return;
    const auto& blocked = blockStore();
    for (auto it = bucket->cbegin(); it != bucket->cend(); ++it) {
        const QString lowered = it.key().toLower();
        if (lowered == prior || blocked.contains(lowered))
            continue;
        scores[lowered] += double(it.value()) * factor;
    }
}

// Seed counterpart of addScores: a word's position score, 100 at the front of the source list,
// takes the role of the count.
void addSeedScores(QHash<QString, double>& scores, const SeedNextWords& next, double factor, const QString& prior)
{
    const auto& blocked = blockStore();
    for (qsizetype i = 0; i < next.size(); ++i) {
        const QString lowered = next.word(i).toString().toLower();
        if (lowered == prior || blocked.contains(lowered))
            continue;
        scores[lowered] += double(next.score(i)) * factor;
    }
}

} // namespace

// The order matters, since the words are offered from the front. The list is built on first use
// and lives on, so the returned reference stays valid.
const QStringList& ModelFallback::coldStart()
{
    static const QStringList words{QStringLiteral("the"), QStringLiteral("I"), QStringLiteral("and"),
        QStringLiteral("to"), QStringLiteral("you"), QStringLiteral("a"), QStringLiteral("for"), QStringLiteral("is"),
        QStringLiteral("of"), QStringLiteral("in"), QStringLiteral("we"), QStringLiteral("this")};
    return words;
}

// Goes from the most specific source to the least. The order of the sources alone decides the
// ranking, so a word learned once after the last two tokens stands before every seed word, however
// high that one is placed.
PredictionResult ModelFallback::predict(const TypingContext& context)
{
    const Tail tail = tailOf(context);
    if (tail.text.isEmpty() || tail.tokens.isEmpty())
        return coldStartAnswer();
    PredictionResult result;
    QSet<QString> seen;
    const QString& prior = tail.tokens.back();
    if (tail.tokens.size() >= 2) {
        const QString key = trigramKey(tail.tokens[tail.tokens.size() - 2], prior);
        appendSortedBucket(bucket(trigramStore(), key), prior, result.words, seen);
        appendSeedList(bundleNgrams().trigramNext(tail.tokens[tail.tokens.size() - 2], prior), prior, result.words, seen);
    }
    appendBigramFallback(prior, result.words, seen);
    return result;
}

// Sums each word's learned counts and seed scores, weighted by how specific the source is, then
// divides by the best so that the top word gets 1. Example: a word first in both seed lists gets
// 100 * 2.5 + 100 * 1.0 = 350, and one that is just third in the bigram list gets 80, so they come
// out as 1 and about 0.23.
QHash<QString, double> ModelFallback::contextualNextWordScores(const TypingContext& context)
{
    State& s = state();
    const QString tailText = TypingContext::snapToSentenceStart(context.precedingWindowAtCaret()).trimmed();
    if (tailText.isEmpty())
        return {};
    // The sentence text is the whole key, so an entry holds good only while the stores and the
    // block list stay as they were when it was made.
    for (const auto& [text, remembered] : std::as_const(s.contextScoresMemo))
        if (text == tailText)
            return remembered;
    // Newest first and two entries at most, so going back and forth between two texts needs no new
    // computation.
    const auto remember = [&s, &tailText](const QHash<QString, double>& scores) {
        s.contextScoresMemo.prepend(qMakePair(tailText, scores));
        if (s.contextScoresMemo.size() > 2)
            s.contextScoresMemo.removeLast();
    };
    const Tail tail = tailOf(context);
    if (tail.tokens.isEmpty())
        return {};
    ++s.contextScoreComputeCount;
    // The seeds may load here; that clears the memo, which is about to be replaced anyway.
    const NgramSeeds& seeds = bundleNgrams();
    QHash<QString, double> scores;
    const QString& prior = tail.tokens.back();
    if (tail.tokens.size() >= 2) {
        const QString key = trigramKey(tail.tokens[tail.tokens.size() - 2], prior);
        addScores(scores, bucket(trigramStore(), key), 4.0, prior);
        addSeedScores(scores, seeds.trigramNext(tail.tokens[tail.tokens.size() - 2], prior), 2.5, prior);
    }
    addScores(scores, bucket(personalStore(), prior), 2.0, prior);
    addSeedScores(scores, seeds.bigramNext(prior), 1.0, prior);

    double best = 0;
    for (const double v : std::as_const(scores))
        best = std::max(best, v);
    // Without a positive best there is nothing to divide by. The empty result is remembered too,
    // so the same text is not worked out again.
    if (scores.isEmpty() || best <= 0) {
        remember({});
        return {};
    }
    for (double& v : scores)
        v /= best;
    remember(scores);
    return scores;
}

// On-demand form of contextualNextWordScores. Instead of scoring every seed word into a map, it
// keeps the two seed lists and the learned counts and finds just the best score up front, as every
// other score is divided by it. The weights 4.0, 2.5, 2.0 and 1.0 must stay equal to those of the
// full map.
ContextScores ModelFallback::contextScores(const TypingContext& context)
{
    State& s = state();
    const QString tailText = TypingContext::snapToSentenceStart(context.precedingWindowAtCaret()).trimmed();
    if (tailText.isEmpty())
        return {};
    for (const auto& [text, remembered] : std::as_const(s.contextScoresLookupMemo))
        if (text == tailText)
            return remembered;
    const Tail tail = tailOf(context);
    if (tail.tokens.isEmpty())
        return {};
    ++s.contextScoreComputeCount;
    // Counts up from 1 for each computed result, while one served from the memo keeps its number.
    static quint64 serials = 0;
    ContextScores scores;
    scores.m_serial = ++serials;
    // Held by pointer, so that copies of these scores share one prefix memo and const methods can
    // fill it.
    scores.m_prefixMemo = std::make_shared<ContextScores::PrefixMemo>();
    // The seeds may load here; that clears the memo, which is about to be replaced anyway.
    bundleNgrams();
    // Read only after bundleNgrams() has run. The two lists taken below are views into these
    // seeds, so they must come from this same object.
    scores.m_seeds = s.cachedBundleNgrams;
    scores.m_blocked = blockStore();
    scores.m_prior = tail.tokens.back();
    const QString& prior = scores.m_prior;
    // Unlike addScores, this leaves prior and blocked words in; excluded() drops them when a word
    // is looked up.
    const auto learned = [&](const NextWordCounts* bucket, double factor, QHash<QString, double>& into) {
        if (!bucket)
            return;
        for (auto it = bucket->cbegin(); it != bucket->cend(); ++it)
            into[it.key().toLower()] += double(it.value()) * factor;
    };
    if (tail.tokens.size() >= 2) {
        const QString& first = tail.tokens[tail.tokens.size() - 2];
        learned(bucket(trigramStore(), trigramKey(first, prior)), 4.0, scores.m_learnedTrigram);
        scores.m_trigram = scores.m_seeds->trigramNext(first, prior);
    }
    learned(bucket(personalStore(), prior), 2.0, scores.m_learnedBigram);
    scores.m_bigram = scores.m_seeds->bigramNext(prior);

    // The best score: a word past the first places of both seed lists (and unlearned) scores
    // at most what those places score, as a list's scores never rise down the list. When the
    // first places and the learned words beat that bound, nothing further down can win.
    constexpr qsizetype top = 8;
    double best = 0;
    // Goes through rawScore, so an excluded word cannot become the best and push all the others
    // down.
    const auto consider = [&](QStringView word) {
        if (const auto score = scores.rawScore(word))
            best = std::max(best, *score);
    };
    for (auto it = scores.m_learnedTrigram.cbegin(); it != scores.m_learnedTrigram.cend(); ++it)
        consider(it.key());
    for (auto it = scores.m_learnedBigram.cbegin(); it != scores.m_learnedBigram.cend(); ++it)
        consider(it.key());
    for (const SeedNextWords* list : {&scores.m_trigram, &scores.m_bigram})
        for (qsizetype i = 0; i < std::min(top, list->size()); ++i)
            consider(list->word(i));
    // Place 8 is the first one not considered yet. Its source position is at least 8, so it scores
    // 30, and with both lists that long the bound is 30 * 2.5 + 30 * 1.0 = 105. A trigram word at
    // position 0 that is not excluded gives 250 and settles it; the full walk is for cases such as
    // blocked leading words.
    const auto tailBound = [top](const SeedNextWords& list, double factor) {
        return list.size() > top ? double(list.score(top)) * factor : 0.0;
    };
    if (best < tailBound(scores.m_trigram, 2.5) + tailBound(scores.m_bigram, 1.0)) {
        for (const SeedNextWords* list : {&scores.m_trigram, &scores.m_bigram})
            for (qsizetype i = top; i < list->size(); ++i)
                consider(list->word(i));
    }
    scores.m_best = best;
    s.contextScoresLookupMemo.prepend(qMakePair(tailText, scores));
    if (s.contextScoresLookupMemo.size() > 2)
        s.contextScoresLookupMemo.removeLast();
    return scores;
}

// The emptiness test spares making a QString for each word when nothing is blocked.
bool ContextScores::excluded(QStringView lowered) const
{
    return lowered == m_prior || (!m_blocked.isEmpty() && m_blocked.contains(lowered.toString()));
}

// Gives nothing for an excluded or unlisted word, which is not the same as a score of 0. The text
// rank is looked up once and serves both lists, since they share one set of seeds.
std::optional<double> ContextScores::rawScore(QStringView lowered) const
{
    if (excluded(lowered))
        return std::nullopt;
    const auto rank = m_seeds && !(m_trigram.isEmpty() && m_bigram.isEmpty()) ? m_seeds->textRank(lowered)
                                                                               : std::nullopt;
    return scoreAt(lowered, rank ? m_trigram.placeOfRank(*rank) : std::nullopt,
                   rank ? m_bigram.placeOfRank(*rank) : std::nullopt);
}

std::optional<double> ContextScores::scoreAt(QStringView lowered, std::optional<qsizetype> trigramPlace,
                                             std::optional<qsizetype> bigramPlace) const
{
    // Summed in the order the full map adds its lists, so that both give the same number.
    const auto learned = [lowered](const QHash<QString, double>& counts) {
        // An empty map answers without turning the view into a QString.
        return counts.isEmpty() ? counts.cend() : counts.constFind(lowered.toString());
    };
    bool listed = false;
    double score = 0;
    // Learned values were weighted when stored, so they are added as they are. A word learned
    // twice after both tokens and at trigram position 1 gets 8 + 90 * 2.5 = 233.
    if (const auto it = learned(m_learnedTrigram); it != m_learnedTrigram.cend()) {
        score += *it;
        listed = true;
    }
    if (trigramPlace) {
        score += double(m_trigram.score(*trigramPlace)) * 2.5;
        listed = true;
    }
    if (const auto it = learned(m_learnedBigram); it != m_learnedBigram.cend()) {
        score += *it;
        listed = true;
    }
    if (bigramPlace) {
        score += double(m_bigram.score(*bigramPlace)) * 1.0;
        listed = true;
    }
    return listed ? std::optional(score) : std::nullopt;
}

// The word's share of the best score, or otherwise when no source lists it. The word must come in
// lower case, as the keys are.
double ContextScores::value(const QString& lowered, double otherwise) const
{
    if (isEmpty())
        return otherwise;
    // A filled memo holds every listed word of its prefix, so a miss there is final: after "th",
    // the word "the" is answered from it while "to" is worked out. A memo not filled yet must be
    // passed over, as its empty prefix would match every word.
    if (m_prefixMemo && !m_prefixMemo->scores.isEmpty() && lowered.startsWith(m_prefixMemo->prefix))
        return m_prefixMemo->scores.value(lowered, otherwise);
    const auto score = rawScore(lowered);
    return score ? *score / m_best : otherwise;
}

// Expects a lower-case prefix. Learned words go first, through rawScore, which already adds their
// seed places; the merge of the seed lists then brings the rest. The result replaces the prefix
// memo, so that value() can answer for these words without a search.
QHash<QString, double> ContextScores::withPrefix(const QString& prefix) const
{
    QHash<QString, double> out;
    if (isEmpty())
        return out;
    if (m_prefixMemo && !m_prefixMemo->scores.isEmpty() && m_prefixMemo->prefix == prefix)
        return m_prefixMemo->scores;
    for (const QHash<QString, double>* learned : {&m_learnedTrigram, &m_learnedBigram})
        for (auto it = learned->cbegin(); it != learned->cend(); ++it)
            if (it.key().startsWith(prefix) && !out.contains(it.key()))
                if (const auto score = rawScore(it.key()))
                    out.insert(it.key(), *score / m_best);
    const bool anyLearned = !out.isEmpty();
    // Both lists' words of the prefix in text order: a word in both shows up in both at once.
    const std::span<const quint16> trigram = m_trigram.placesWithPrefix(prefix);
    const std::span<const quint16> bigram = m_bigram.placesWithPrefix(prefix);
    // Stands for a list that has run out: it is above the ranks in use, so the other list is
    // taken.
    constexpr quint32 end = std::numeric_limits<quint32>::max();
    size_t i = 0;
    size_t j = 0;
    // Takes the lower text rank at each step, or both when equal. With ranks 5, 9 in the trigram
    // list and 5, 7 in the bigram list, it scores 5 with both places, then 7 from the bigram list,
    // then 9 from the trigram list.
    while (i < trigram.size() || j < bigram.size()) {
        const quint32 inTrigram = i < trigram.size() ? m_trigram.textRank(trigram[i]) : end;
        const quint32 inBigram = j < bigram.size() ? m_bigram.textRank(bigram[j]) : end;
        std::optional<qsizetype> trigramPlace;
        std::optional<qsizetype> bigramPlace;
        if (inTrigram <= inBigram)
            trigramPlace = trigram[i++];
        if (inBigram <= inTrigram)
            bigramPlace = bigram[j++];
        const QStringView word = trigramPlace ? m_trigram.word(*trigramPlace) : m_bigram.word(*bigramPlace);
        if (excluded(word))
            continue;
        QString key = word.toString();
        // The learned pass has scored this word in full, seed places included.
        if (anyLearned && out.contains(key))
            continue;
        if (const auto score = scoreAt(word, trigramPlace, bigramPlace))
            out.insert(std::move(key), *score / m_best);
    }
    if (m_prefixMemo)
        *m_prefixMemo = {prefix, out};
    return out;
}

// Goes source by source, so the order of the visits does not follow the combined scores.
void ContextScores::forEachWord(const std::function<void(QStringView)>& visit) const
{
    if (isEmpty())
        return;
    // Each word once: a later source skips the words an earlier one has visited.
    for (qsizetype i = 0; i < m_bigram.size(); ++i)
        if (!excluded(m_bigram.word(i)))
            visit(m_bigram.word(i));
    for (qsizetype i = 0; i < m_trigram.size(); ++i)
        if (!m_bigram.placeOf(m_trigram.word(i)) && !excluded(m_trigram.word(i)))
            visit(m_trigram.word(i));
    // Asking the lists themselves does away with a set of visited words.
    const auto seedListed = [this](const QString& word) { return m_bigram.placeOf(word) || m_trigram.placeOf(word); };
    for (auto it = m_learnedTrigram.cbegin(); it != m_learnedTrigram.cend(); ++it)
        if (!seedListed(it.key()) && !excluded(it.key()))
            visit(it.key());
    for (auto it = m_learnedBigram.cbegin(); it != m_learnedBigram.cend(); ++it)
        if (!seedListed(it.key()) && !m_learnedTrigram.contains(it.key()) && !excluded(it.key()))
            visit(it.key());
}

// Gives places in the seed lists instead of scores, 0 being the best, and leaves blocked words in.
// For the tokens "see you" it looks at the words after "see you", after "you" and after "see", so
// a word can carry up to three places.
QHash<QString, ModelFallback::SeedPlaces> ModelFallback::seedPlaces(const TypingContext& context, const QString& prefix)
{
    const Tail tail = tailOf(context);
    if (tail.tokens.isEmpty())
        return {};
    const NgramSeeds& seeds = bundleNgrams();
    const QString& prior = tail.tokens.back();
    const QString lowered = prefix.toLower();
    QHash<QString, SeedPlaces> places;
    // The member pointer picks the place to set, so a word found in several lists gathers its
    // places in one entry.
    const auto walk = [&](const SeedNextWords& next, qsizetype SeedPlaces::*place) {
        for (const quint16 i : next.placesWithPrefix(lowered))
            (places[next.word(i).toString()].*place) = i;
    };
    if (tail.tokens.size() >= 2)
        walk(seeds.trigramNext(tail.tokens[tail.tokens.size() - 2], prior), &SeedPlaces::trigram);
    walk(seeds.bigramNext(prior), &SeedPlaces::bigram);
    if (tail.tokens.size() >= 2)
        walk(seeds.bigramNext(tail.tokens[tail.tokens.size() - 2]), &SeedPlaces::beforeLast);
    return places;
}

// Scans the whole unigram store for words that extend the prefix. Keys are compared as stored, so
// the store has to hold them in lower case to match; the prefix itself is not offered as its own
// completion.
QStringList ModelFallback::personalPrefixCompletions(const QString& prefix, qsizetype limit, qint64 minCount)
{
    const QString p = prefix.toLower();
    if (p.isEmpty() || limit <= 0)
        return {};
    const auto& blocked = blockStore();
    QList<QPair<qint64, QString>> found;
    const auto& words = unigramStore();
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        if (it.value() >= minCount && it.key() != p && it.key().startsWith(p) && !blocked.contains(it.key()))
            found.append({it.value(), it.key()});
    }
    // Of words with equal counts, the shorter one goes first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return wordchars::characterCount(a.second) < wordchars::characterCount(b.second);
    });
    QStringList out;
    for (qsizetype i = 0; i < std::min(limit, found.size()); ++i)
        out.append(displayForm(found[i].second));
    return out;
}

qint64 ModelFallback::personalUnigramFrequency(const QString& word)
{
    return unigramStore().value(word.toLower(), 0);
}

// Maps the rank to a score from 1 down to 0 on a log scale. Rank 0 gives 1, and with 10000 words
// rank 99 gives 1 - log(100) / log(10000) = 0.5. Fewer than two words are ruled out first, since
// log(1) would make the divisor 0.
double ModelFallback::englishFrequencyScore(const QString& word)
{
    const NgramSeeds& seeds = bundleNgrams();
    const qsizetype n = seeds.unigramCount();
    const auto rank = n < 2 ? std::nullopt : seeds.unigramRank(word.toLower());
    if (!rank)
        return 0;
    // Ranks count repeated source entries but n does not, so a rank can reach n or more; the max
    // keeps such a word at 0.
    return std::max(0.0, 1.0 - std::log(double(*rank) + 1) / std::log(double(n)));
}
