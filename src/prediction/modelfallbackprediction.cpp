#include "prediction/modelfallback_p.h"

#include "prediction/wordcharacters.h"

#include <algorithm>
#include <cmath>

using namespace modelfallback_p;

namespace {

struct Tail
{
    QString text;
    QStringList tokens; // lower-cased, none empty
};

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

const NextWordCounts* bucket(const NgramStore& store, const QString& key)
{
    const auto it = store.constFind(key);
    return it == store.cend() ? nullptr : &*it;
}

void appendSortedBucket(const NextWordCounts* bucket, const QString& prior, QStringList& list, QSet<QString>& seen)
{
    if (!bucket || bucket->isEmpty() || list.size() >= PredictionResult::limit)
        return;
    QList<QPair<qint64, const QString*>> entries;
    entries.reserve(bucket->size());
    for (auto it = bucket->cbegin(); it != bucket->cend(); ++it)
        entries.append({it.value(), &it.key()});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto& blocked = blockStore();
    for (const auto& [weight, word] : entries) {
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
        list.append(word);
        if (list.size() >= PredictionResult::limit)
            return;
    }
}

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

const QStringList& ModelFallback::coldStart()
{
    static const QStringList words{QStringLiteral("the"), QStringLiteral("I"), QStringLiteral("and"),
        QStringLiteral("to"), QStringLiteral("you"), QStringLiteral("a"), QStringLiteral("for"), QStringLiteral("is"),
        QStringLiteral("of"), QStringLiteral("in"), QStringLiteral("we"), QStringLiteral("this")};
    return words;
}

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

QHash<QString, double> ModelFallback::contextualNextWordScores(const TypingContext& context)
{
    State& s = state();
    const QString tailText = TypingContext::snapToSentenceStart(context.precedingWindowAtCaret()).trimmed();
    if (tailText.isEmpty())
        return {};
    for (const auto& [text, remembered] : std::as_const(s.contextScoresMemo))
        if (text == tailText)
            return remembered;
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
    if (scores.isEmpty() || best <= 0) {
        remember({});
        return {};
    }
    for (double& v : scores)
        v /= best;
    remember(scores);
    return scores;
}

QHash<QString, ModelFallback::SeedPlaces> ModelFallback::seedPlaces(const TypingContext& context, const QString& prefix)
{
    const Tail tail = tailOf(context);
    if (tail.tokens.isEmpty())
        return {};
    const NgramSeeds& seeds = bundleNgrams();
    const QString& prior = tail.tokens.back();
    QHash<QString, SeedPlaces> places;
    const auto walk = [&](const SeedNextWords& next, qsizetype SeedPlaces::*place) {
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QStringView word = next.word(i);
            if (!word.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            SeedPlaces& entry = places[word.toString().toLower()];
            if (entry.*place < 0)
                entry.*place = i;
        }
    };
    if (tail.tokens.size() >= 2)
        walk(seeds.trigramNext(tail.tokens[tail.tokens.size() - 2], prior), &SeedPlaces::trigram);
    walk(seeds.bigramNext(prior), &SeedPlaces::bigram);
    if (tail.tokens.size() >= 2)
        walk(seeds.bigramNext(tail.tokens[tail.tokens.size() - 2]), &SeedPlaces::beforeLast);
    return places;
}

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

double ModelFallback::englishFrequencyScore(const QString& word)
{
    const NgramSeeds& seeds = bundleNgrams();
    const qsizetype n = seeds.unigramCount();
    const auto rank = n < 2 ? std::nullopt : seeds.unigramRank(word.toLower());
    if (!rank)
        return 0;
    return std::max(0.0, 1.0 - std::log(double(*rank) + 1) / std::log(double(n)));
}
