// The engine's own candidate list for one context, before the system candidates join it.

#include "prediction/localcompletionservice.h"
#include "prediction/modelfallback.h"
#include "prediction/modelfallback_p.h"
#include "prediction/predictionengine.h"
#include "prediction/wordcharacters.h"

#include "vocabulary/vocabularystore.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

bool containsWhitespace(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// Trimmed; a phrase gives its first word; empty when nothing is left.
QString normalised(const QString& candidate)
{
    const QString trimmed = candidate.trimmed();
    if (trimmed.isEmpty() || !containsWhitespace(trimmed))
        return trimmed;
    const QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first().trimmed();
}

// Index of a lowercased word in the recent-words list, or -1 when it is absent. Callers test for
// >= 0 before scoring, and a lower index earns a larger bonus.
qsizetype recentPosition(const QString& lowered)
{
    return ModelFallback::recentWords().indexOf(lowered);
}

} // namespace

// Tries four sources in turn and returns the first that isn't empty: the caller's prefix
// (trimmed), the raw partial word at the end of the full text, the context's own partial word,
// then a scan of the window at the caret. An empty string means that no word is being typed, and
// the completion branch of buildNativeSuggestions then offers nothing.
QString PredictionEngine::effectiveSpellPrefix(const std::optional<QString>& spellPrefix, const TypingContext& context)
{
    if (spellPrefix) {
        const QString trimmed = spellPrefix->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (const auto raw = TypingContext::trailingPartialWordRaw(context.fullText, TypingContext::partialWordScanChars);
        raw && !raw->isEmpty())
        return *raw;
    if (const auto partial = context.trailingPartialWord(); partial && !partial->isEmpty())
        return *partial;
    if (const auto scanned = scanTrailingWordPrefix(context.precedingWindowAtCaret()); scanned && !scanned->isEmpty())
        return *scanned;
    return {};
}

std::optional<QString> PredictionEngine::scanTrailingWordPrefix(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The limit is so large that no real text reaches it, so the run is followed back as far as it
    // goes.
    const qsizetype start = wordchars::trailingWordRunStart(text, std::numeric_limits<qsizetype>::max() / 2);
    // A start at the end of the text means that the run is empty, as after a space.
    if (start >= text.size())
        return std::nullopt;
    return text.mid(start);
}

// Cuts one span from the first kept token to the last, so whatever stands between the words
// survives while text outside the span is dropped. With 12 tokens and maxWords 10 the span starts
// at token 2. maxWords must be at least 1, or the index would lie past the last token. Text
// without tokens comes back unchanged.
QString PredictionEngine::substringLastWords(const QString& text, qsizetype maxWords)
{
    const auto tokens = modelfallback_p::tokenizeWithRanges(text);
    if (tokens.isEmpty())
        return text;
    const auto& first = tokens.at(std::max<qsizetype>(0, tokens.size() - maxWords));
    const auto& last = tokens.last();
    return text.mid(first.start, last.start + last.length - first.start);
}

QString PredictionEngine::lastSentenceSubstring(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
    qsizetype start = 0;
    QString last;
    bool any = false;
    while (true) {
        // Returns -1 once the end has been passed, which is the loop's only exit. Each non-empty
        // piece overwrites the one before, so the last sentence is what remains.
        const qsizetype end = finder.toNextBoundary();
        if (end < 0)
            break;
        if (end > start) {
            last = text.mid(start, end - start);
            any = true;
        }
        start = end;
    }
    return any ? last.trimmed() : text;
}

qsizetype PredictionEngine::countWords(const QString& text)
{
    return modelfallback_p::tokenizeWithRanges(text).size();
}

// Picks the shorter of the last ten words and the last sentence, so the context neither crosses a
// sentence boundary nor grows with a long sentence. Equal lengths take the ten-word span. The word
// count is taken from the chosen fragment and travels with it.
PredictionEngine::Fragment PredictionEngine::truncateNextWordContext(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString a = substringLastWords(t, 10);
    const QString b = lastSentenceSubstring(t);
    QString fragment;
    if (!a.isEmpty() && !b.isEmpty())
        fragment = b.size() < a.size() ? b : a;
    else
        fragment = a.isEmpty() ? b : a;
    return {fragment, countWords(fragment)};
}

QStringList PredictionEngine::recencyNudged(const QStringList& words)
{
    if (words.size() < 2)
        return words;
    const qsizetype n = words.size();
    QList<QPair<double, qsizetype>> scored;
    for (qsizetype i = 0; i < n; ++i) {
        // Each place in the list is worth 0.15 and the word at recent index 0 gains 0.5, so it can
        // climb three places (0.45) but not four (0.60). In a list of three, such a word in last
        // place scores 0.65 and passes the first word's 0.45.
        double score = double(n - i) * 0.15;
        if (const qsizetype j = recentPosition(words.at(i).toLower()); j >= 0)
            score += 0.5 * std::pow(0.85, double(j));
        scored.append({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& entry : scored)
        out.append(words.at(entry.second));
    return out;
}

PredictionEngine::Built PredictionEngine::buildNativeSuggestions(const TypingContext& context, bool isCompletionMode,
                                                                 const std::optional<QString>& spellPrefix)
{
    constexpr qsizetype limit = PredictionResult::limit;
    VocabularyStore& vocabulary = VocabularyStore::shared();

    if (!isCompletionMode) {
        // The vocabulary is asked with the whole sentence, the model only with the truncated
        // fragment.
        const QString sentence = TypingContext::snapToSentenceStart(context.precedingWindowAtCaret());
        const TypingContext fragmentContext = TypingContext::atEnd(truncateNextWordContext(sentence).fragment);
        QStringList out;
        QSet<QString> seen;
        // Shared by both sources, so a word from the second is dropped when the first already gave
        // it in any letter case. Phrases are skipped here, not cut to their first word.
        const auto appendWords = [&](const QStringList& words) {
            for (const QString& raw : words) {
                if (out.size() >= limit)
                    return;
                const QString word = raw.trimmed();
                if (word.isEmpty() || containsWhitespace(word))
                    continue;
                const QString lowered = word.toLower();
                if (seen.contains(lowered))
                    continue;
                seen.insert(lowered);
                out.append(word);
            }
        };
        const ContextScores scores = ModelFallback::contextScores(fragmentContext);
        // With no context scores an empty lookup is passed instead of one that answers zero for
        // every word. The lambda borrows the local scores, so it must not outlive this call.
        appendWords(vocabulary.nextWordMatchesScoredBy(
            sentence, scores.isEmpty() ? VocabularyStore::ContextScoreLookup()
                                       : [&scores](const QString& lowered) { return scores.value(lowered); }));
        // The model only fills places that the vocabulary left free.
        if (out.size() < limit)
            appendWords(ModelFallback::predict(fragmentContext).words);
        return {{recencyNudged(out)}, 0};
    }

    const QString prefix = effectiveSpellPrefix(spellPrefix, context);
    if (prefix.isEmpty())
        return {};
    const qsizetype plen = prefix.size();
    const QString lp = prefix.toLower();
    // Clamped so that a selection outside the text cannot give a caret beyond it.
    const qint64 caret = std::clamp<qint64>(context.selectedRange.location, 0, context.fullText.size());
    const TypingContext beforeContext{context.fullText, {std::max<qint64>(0, caret - plen), 0}};
    const QHash<QString, double> scores = ModelFallback::contextScores(beforeContext).withPrefix(lp);

    QStringList order;
    QHash<QString, QString> surface;
    QSet<QString> fromDictionary;
    // Collects candidates under their lowercase form. The first source to offer a word fixes its
    // place in order; a later one can change only its spelling, and only with replaceSurface. The
    // typed prefix itself and words that don't extend it are refused.
    const auto consider = [&](const QString& raw, bool replaceSurface, bool dictionary) {
        const QString word = normalised(raw);
        if (word.isEmpty())
            return;
        const QString l = word.toLower();
        if (l == lp || !l.startsWith(lp))
            return;
        if (!surface.contains(l)) {
            order.append(l);
            surface.insert(l, word);
        } else if (replaceSurface) {
            surface.insert(l, word);
        }
        if (dictionary)
            fromDictionary.insert(l);
    };
    // The order of these four sources matters, since an earlier place scores slightly higher. A
    // personal spelling replaces the vocabulary's, while the two later sources never change a
    // spelling already held.
    for (const QString& word : vocabulary.completionMatches(prefix))
        consider(word, true, true);
    for (const QString& word : ModelFallback::personalPrefixCompletions(prefix, 8, 2))
        consider(word, true, false);
    for (const QString& word : LocalCompletionService::complete(prefix, QStringLiteral("en")))
        consider(word, false, false);
    for (auto it = scores.cbegin(); it != scores.cend(); ++it)
        if (it.value() > 0 && it.key().startsWith(lp) && it.key() != lp)
            consider(ModelFallback::displayForm(it.key()), false, false);

    QStringList words;
    if (!order.isEmpty()) {
        static const double ln40 = std::log(40.0);
        const qsizetype n = order.size();
        QList<QPair<double, qsizetype>> scored;
        scored.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const QString& l = order.at(i);
            // Place counts for little: among five candidates the first gets 0.10 and the last
            // 0.02. Frequency, the vocabulary's flat 3.0, context, personal use and recency are
            // added on top.
            double score = double(n - i) * 0.02 + 2.0 * ModelFallback::englishFrequencyScore(l);
            if (fromDictionary.contains(l))
                score += 3.0;
            score += 2.2 * scores.value(l, 0.0);
            // Grows with the logarithm of the use count and is capped: one use adds about 0.26,
            // and 39 or more add the full 1.4.
            if (const qint64 f = ModelFallback::personalUnigramFrequency(l); f > 0)
                score += 1.4 * std::min(1.0, std::log(double(f) + 1.0) / ln40);
            // Index 0 adds 1.8 and index 4 about 0.94.
            if (const qsizetype j = recentPosition(l); j >= 0)
                score += 1.8 * std::pow(0.85, double(j));
            scored.append({score, i});
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (qsizetype i = 0; i < scored.size() && i < limit; ++i)
            words.append(surface.value(order.at(scored.at(i).second)));
    } else {
        // Reached only when no source offered a completion. The model predicts from the words
        // before the partial one, and only predictions that extend the prefix are kept.
        for (const QString& word : ModelFallback::predict(beforeContext).words) {
            const QString l = word.toLower();
            if (l.startsWith(lp) && l != lp)
                words.append(word);
            if (words.size() == limit)
                break;
        }
    }
    // The partial length is non-zero only together with words.
    return {{words}, words.isEmpty() ? 0 : plen};
}
