/*
 * Turns sentences into word, word-pair and word-triple counts, and turns those counts into the
 * JSON lists of likely next words. Model::add fills the counts one sentence at a time, readSpoken
 * then folds a second word list onto them, and build reads the finished model. The order matters,
 * because readSpoken compares each spoken word with the training counts gathered so far. Both
 * ranking paths settle the bigram lists first, since a trigram context earns its place only by
 * what it adds over the bigram list of its last word.
 */
#include "seedbuilder.h"

#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace seedbuilder {

namespace {

bool hasLetter(const QString& token)
{
    return std::any_of(token.cbegin(), token.cend(), [](QChar c) { return c.isLetter(); });
}

// Narrower than hasLetter: the token must start with a letter and hold only letters and
// apostrophes. The empty check comes first because at(0) needs a character.
bool isWordToken(const QString& token)
{
    return !token.isEmpty() && token.at(0).isLetter()
        && std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.isLetter() || c == u'\''; });
}

template <typename Value>
void sortBestFirst(QList<QPair<QString, Value>>& list)
{
    // Equal values in word order, so the output is reproducible.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
}

// Words by count, highest first.
QList<QPair<QString, qint64>> ranked(const Counts& counts, qint64 minCount)
{
    // The hash yields its entries in no fixed order, so the order of the result comes from the
    // sort alone.
    QList<QPair<QString, qint64>> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= minCount)
            out.append({it.key(), it.value()});
    }
    sortBestFirst(out);
    return out;
}

QStringList topWords(const Counts& counts, qint64 minCount, qsizetype limit)
{
    QStringList out;
    for (const auto& [word, count] : ranked(counts, minCount)) {
        if (out.size() >= limit)
            break;
        out.append(word);
    }
    return out;
}

qint64 total(const Counts& counts)
{
    qint64 sum = 0;
    for (const qint64 c : counts)
        sum += c;
    return sum;
}

// Takes everything after the first separator of a trigram key, which is the word that also serves
// as the bigram context.
QString lastWord(const QString& trigramContext)
{
    return trigramContext.section(kTrigramKeySeparator, 1);
}

// The word list, most frequent first: the training text's relative frequencies blended with
// the spoken list's, so that everyday words ("hello", "okay") rank as people use them.
QStringList rankedUnigrams(const Model& model, const Limits& limits)
{
    if (model.spoken.isEmpty() || limits.spokenWeight <= 0)
        return topWords(model.unigrams, limits.unigramMinCount, limits.unigrams);
    // The floor of 1 avoids a division by zero when a list is empty. Words later dropped by a
    // minimum count still belong to these totals.
    const double writtenTotal = double(std::max<qint64>(1, total(model.unigrams)));
    const double spokenTotal = double(std::max<qint64>(1, total(model.spoken)));
    QHash<QString, double> share;
    // With a weight of 0.5, a word making up 30 of 1000 written and 10 of 100 spoken occurrences
    // scores 0.5 * 0.03 + 0.5 * 0.1 = 0.065. A word found in one list gets that list's part only.
    for (auto it = model.unigrams.cbegin(); it != model.unigrams.cend(); ++it)
        if (it.value() >= limits.unigramMinCount && hasLetter(it.key()))
            share[it.key()] += (1 - limits.spokenWeight) * double(it.value()) / writtenTotal;
    for (auto it = model.spoken.cbegin(); it != model.spoken.cend(); ++it)
        if (it.value() >= limits.spokenMinCount)
            share[it.key()] += limits.spokenWeight * double(it.value()) / spokenTotal;
    QList<QPair<QString, double>> ranked;
    ranked.reserve(share.size());
    for (auto it = share.cbegin(); it != share.cend(); ++it)
        ranked.append({it.key(), it.value()});
    sortBestFirst(ranked);
    QStringList out;
    for (const auto& [word, value] : std::as_const(ranked)) {
        if (out.size() >= limits.unigrams)
            break;
        out.append(word);
    }
    return out;
}

// The bigram contexts to keep: the most frequent context words.
QStringList bigramContexts(const Model& model)
{
    QList<QPair<QString, qint64>> contexts;
    // A context weighs as much as all its followers together. The whole list is returned uncut:
    // callers stop at their own limit, so a context left without any next word uses up no place.
    for (auto it = model.bigrams.cbegin(); it != model.bigrams.cend(); ++it)
        contexts.append({it.key(), total(*it)});
    sortBestFirst(contexts);
    QStringList out;
    for (const auto& [context, sum] : std::as_const(contexts))
        out.append(context);
    return out;
}

// Interpolated Kneser-Ney estimates over the bigram and trigram counts. Each order's discount
// comes from its counts of counts (n1 / (n1 + 2 n2)); the bigram level interpolates with the
// continuation probability of a word (how many different words it follows).
class KneserNey
{
    // How many n-grams were seen once and twice.
    struct CountsOfCounts
    {
        qint64 once = 0;
        qint64 twice = 0;

        void add(qint64 count)
        {
            once += count == 1 ? 1 : 0;
            twice += count == 2 ? 1 : 0;
        }
        [[nodiscard]] double discount() const
        {
            // With 6 n-grams seen once and 2 seen twice this gives 6 / (6 + 4) = 0.6. The result
            // stays between 0 and 1, so no seen count is pushed below zero; 0.75 stands in when
            // there is nothing to estimate from.
            return once + twice > 0 ? double(once) / double(once + 2 * twice) : 0.75;
        }
    };

public:
    // Keeps a reference to the model and summaries of its counts, so the model must outlive this
    // object and stay unchanged while it is in use.
    explicit KneserNey(const Model& model)
        : m_model(model)
    {
        CountsOfCounts ofCounts2;
        for (auto context = model.bigrams.cbegin(); context != model.bigrams.cend(); ++context) {
            Summary& s = m_bigram[context.key()];
            for (auto it = context->cbegin(); it != context->cend(); ++it) {
                s.total += it.value();
                ++s.types;
                // Goes up by one per context, however often the pair occurred: this measures how
                // many different words come before it.
                ++m_continuation[it.key()];
                ofCounts2.add(it.value());
            }
            // The sum over contexts is the number of different bigrams, the denominator that makes
            // the continuation probabilities add up to 1.
            m_bigramTypes += s.types;
        }
        CountsOfCounts ofCounts3;
        for (auto context = model.trigrams.cbegin(); context != model.trigrams.cend(); ++context) {
            Summary& s = m_trigram[context.key()];
            for (auto it = context->cbegin(); it != context->cend(); ++it) {
                s.total += it.value();
                ++s.types;
                ofCounts3.add(it.value());
            }
        }
        m_discount2 = ofCounts2.discount();
        m_discount3 = ofCounts3.discount();
    }

    // A word that follows 3 different contexts among 12 different bigrams gets 0.25; an unknown
    // word gets 0.
    [[nodiscard]] double continuation(const QString& word) const
    {
        return m_bigramTypes > 0 ? double(m_continuation.value(word)) / double(m_bigramTypes) : 0;
    }

    // Takes the discount off the pair's count and hands the freed mass, discount times types, out
    // by continuation probability. With count 3, total 10, 4 types, discount 0.5 and continuation
    // 0.1: (2.5 + 0.5 * 4 * 0.1) / 10 = 0.27. An unseen context falls back to the continuation
    // alone.
    [[nodiscard]] double bigram(const QString& prior, const QString& word) const
    {
        const auto s = m_bigram.constFind(prior);
        if (s == m_bigram.cend() || s->total == 0)
            return continuation(word);
        const qint64 c = m_model.bigrams.value(prior).value(word);
        return (std::max(double(c) - m_discount2, 0.0) + m_discount2 * double(s->types) * continuation(word))
            / double(s->total);
    }

    // The same step one order up, with the bigram estimate as the lower level. Count 2, total 4, 2
    // types, discount 0.5 and a bigram estimate of 0.27 give (1.5 + 0.5 * 2 * 0.27) / 4 = 0.4425.
    [[nodiscard]] double trigram(const QString& key, const QString& word) const
    {
        const QString prior = lastWord(key);
        const auto s = m_trigram.constFind(key);
        if (s == m_trigram.cend() || s->total == 0)
            return bigram(prior, word);
        const qint64 c = m_model.trigrams.value(key).value(word);
        return (std::max(double(c) - m_discount3, 0.0) + m_discount3 * double(s->types) * bigram(prior, word))
            / double(s->total);
    }

    [[nodiscard]] qint64 trigramContextTotal(const QString& key) const { return m_trigram.value(key).total; }

private:
    // For one context: the occurrences of all its followers, and how many different followers
    // there are.
    struct Summary
    {
        qint64 total = 0;
        qint64 types = 0;
    };


    const Model& m_model;
    QHash<QString, Summary> m_bigram;
    QHash<QString, Summary> m_trigram;
    Counts m_continuation;
    qint64 m_bigramTypes = 0;
    double m_discount2 = 0.75;
    double m_discount3 = 0.75;
};

struct TrigramList
{
    QString key;
    QStringList next;
    double gain;
};

// Ties are broken by key, so which contexts survive the cut does not depend on hash order.
void keepBest(QList<TrigramList>& lists, qsizetype limit)
{
    std::sort(lists.begin(), lists.end(), [](const TrigramList& a, const TrigramList& b) {
        return a.gain != b.gain ? a.gain > b.gain : a.key < b.key;
    });
    if (lists.size() > limit)
        lists.resize(limit);
}

// Raw counts; trigram contexts kept by how much they add over the bigram list of their last
// word, counted in the occurrences their list predicts that the bigram list misses or ranks lower.
void chooseByCounts(const Model& model, const Limits& limits, QJsonObject& bigrams, QJsonObject& trigrams)
{
    // Holds the same lists as the JSON object, so that trigram contexts are measured against what
    // is really written out.
    QHash<QString, QStringList> bigramLists;
    for (const QString& context : bigramContexts(model)) {
        if (bigrams.size() >= limits.bigramContexts)
            break;
        const QStringList next = topWords(model.bigrams.value(context), limits.minCount, limits.bigramNextWords);
        if (next.isEmpty())
            continue;
        bigramLists.insert(context, next);
        bigrams.insert(context, QJsonArray::fromStringList(next));
    }

    QList<TrigramList> useful;
    for (auto it = model.trigrams.cbegin(); it != model.trigrams.cend(); ++it) {
        const QStringList next = topWords(*it, limits.trigramMinCount, limits.trigramNextWords);
        if (next.isEmpty())
            continue;
        // Empty when the last word has no kept bigram list; every word of the trigram list then
        // counts as missed.
        const QStringList fallback = bigramLists.value(lastWord(it.key()));
        double gain = 0;
        for (qsizetype i = 0; i < next.size(); ++i) {
            // For next words a (8), b (4), c (2) against a bigram list b, x, a: a sits lower there
            // and adds 0.25 * 8 = 2, b sits higher and adds nothing, c is missing and adds 2, so
            // the gain is 4.
            const qsizetype there = fallback.indexOf(next[i]);
            const qint64 c = it->value(next[i]);
            if (there < 0)
                gain += double(c);
            else if (there > i)
                gain += 0.25 * double(c);
        }
        if (gain > 0)
            useful.append({it.key(), next, gain});
    }
    keepBest(useful, limits.trigramContexts);
    for (const TrigramList& u : std::as_const(useful))
        trigrams.insert(u.key, QJsonArray::fromStringList(u.next));
}

// The words a user would be shown after a space: `own` first, then `fallback`, never `prior`.
QStringList shown(const QStringList& own, const QStringList& fallback, const QString& prior, qsizetype count)
{
    QStringList out;
    for (const QStringList* list : {&own, &fallback}) {
        for (const QString& word : *list) {
            // Checked before each append, so a count of 0 yields an empty list.
            if (out.size() >= count)
                return out;
            if (word != prior && !out.contains(word))
                out.append(word);
        }
    }
    return out;
}

// Interpolated Kneser-Ney order. A trigram context is kept by the share of its occurrences
// that its own first words are expected to predict beyond what its last word's bigram list
// alone would show, estimated by the smoothed trigram probability.
void chooseBySmoothedEstimate(const Model& model, const Limits& limits, QJsonObject& bigrams, QJsonObject& trigrams)
{
    const KneserNey kn(model);
    QHash<QString, QStringList> bigramLists;
    for (const QString& context : bigramContexts(model)) {
        if (bigrams.size() >= limits.bigramContexts)
            break;
        QList<QPair<QString, double>> scored;
        // Indexing a const QHash returns a value, and binding it to a const reference keeps that
        // value alive for the loop.
        const Counts& next = model.bigrams[context];
        // The minimum count only limits which words are listed; the estimates still rest on all
        // counts. A context is never offered as its own next word.
        for (auto it = next.cbegin(); it != next.cend(); ++it)
            if (it.value() >= limits.minCount && it.key() != context)
                scored.append({it.key(), kn.bigram(context, it.key())});
        if (scored.isEmpty())
            continue;
        sortBestFirst(scored);
        QStringList list;
        for (qsizetype i = 0; i < scored.size() && i < limits.bigramNextWords; ++i)
            list.append(scored[i].first);
        bigramLists.insert(context, list);
        bigrams.insert(context, QJsonArray::fromStringList(list));
    }

    QList<TrigramList> useful;
    for (auto it = model.trigrams.cbegin(); it != model.trigrams.cend(); ++it) {
        const QString prior = lastWord(it.key());
        const QStringList fallback = bigramLists.value(prior);
        QSet<QString> candidates;
        for (auto w = it->cbegin(); w != it->cend(); ++w)
            if (w.value() >= limits.trigramMinCount && w.key() != prior)
                candidates.insert(w.key());
        // At least one word must reach trigramMinCount after this pair; bigram words alone do not
        // make a trigram list.
        if (candidates.isEmpty())
            continue;
        // Unseen after both words, the bigram order holds: only its first words can compete.
        qsizetype unseen = 0;
        // For unseen words the trigram estimate is a constant times the bigram one, so those past
        // the first trigramNextWords could not enter the list. Words seen after the pair, even
        // below the minimum count, join without using up that allowance.
        for (const QString& word : fallback) {
            if (unseen >= limits.trigramNextWords)
                break;
            if (!it->contains(word))
                ++unseen;
            if (word != prior)
                candidates.insert(word);
        }
        QList<QPair<QString, double>> scored;
        for (const QString& word : std::as_const(candidates))
            scored.append({word, kn.trigram(it.key(), word)});
        sortBestFirst(scored);
        QStringList next;
        for (qsizetype i = 0; i < scored.size() && i < limits.trigramNextWords; ++i)
            next.append(scored[i].first);

        // The probability of the words shown with this list, less that of the words shown without
        // it, times the context's occurrences. Swapping a word of 0.05 for one of 0.3 in a context
        // seen 40 times gains 0.25 * 40 = 10.
        double gain = 0;
        for (const QString& word : shown(next, fallback, prior, limits.shownNextWords))
            gain += kn.trigram(it.key(), word);
        for (const QString& word : shown({}, fallback, prior, limits.shownNextWords))
            gain -= kn.trigram(it.key(), word);
        gain *= double(kn.trigramContextTotal(it.key()));
        // Merely reordering the same shown words changes nothing but the order of summation, so
        // the threshold discards what rounding leaves over.
        if (gain > 1e-9)
            useful.append({it.key(), next, gain});
    }
    keepBest(useful, limits.trigramContexts);
    for (const TrigramList& u : std::as_const(useful))
        trigrams.insert(u.key, QJsonArray::fromStringList(u.next));
}

} // namespace

// Each call stands alone, so no pair or triple spans two sentences. Counts accumulate over calls.
void Model::add(const QString& sentence)
{
    QStringList tokens;
    for (const QString& t : ModelFallback::tokenize(sentence))
        tokens.append(t.toLower());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // Letterless tokens are not counted but keep their position, so they break the chain: for
        // the tokens "in", "1984", "we", no pair "in we" arises.
        if (!hasLetter(tokens[i]))
            continue;
        ++unigrams[tokens[i]];
        if (i >= 1 && hasLetter(tokens[i - 1])) {
            ++bigrams[tokens[i - 1]][tokens[i]];
            if (i >= 2 && hasLetter(tokens[i - 2]))
                ++trigrams[trigramKey(tokens[i - 2], tokens[i - 1])][tokens[i]];
        }
    }
}

// Subtitles were split at apostrophes: a stem whose contraction the training text uses more
// than the stem itself ("don" of "don't") counts for the contraction, and a clitic that mostly
// ends contractions there ("s", "t", "ll", "ve") is dropped.
bool readSpoken(const QString& path, Model& model, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        error = path + QStringLiteral(" is not a list of {word, count}");
        return false;
    }
    // The training counts must be complete by now, as they decide how each spoken word is folded.
    const Counts& training = model.unigrams;
    Counts clitics; // "s" → how often the training text ends a token in "'s"
    for (auto it = training.cbegin(); it != training.cend(); ++it) {
        const qsizetype apostrophe = it.key().lastIndexOf(u'\'');
        // Needs text on both sides of the last apostrophe, so a leading or trailing one yields no
        // clitic.
        if (apostrophe > 0 && apostrophe < it.key().size() - 1)
            clitics[it.key().mid(apostrophe + 1)] += it.value();
    }
    for (const QJsonValue& entry : document.array()) {
        QString word = entry.toObject().value(QLatin1String("word")).toString().toLower();
        const qint64 count = entry.toObject().value(QLatin1String("count")).toInteger();
        // An entry that is no object or lacks a field reads as an empty word or a zero count, and
        // is skipped here rather than failing the whole list.
        if (!isWordToken(word) || count <= 0)
            continue;
        const QString contraction = word + QStringLiteral("'t");
        // Both comparisons are strict, so a word the training text does not know in any form is
        // kept as it stands.
        if (training.value(contraction) > training.value(word))
            word = contraction;
        else if (clitics.value(word) > training.value(word))
            continue;
        // Adds rather than assigns, because entries can meet in one word: "don" with 50 folded
        // onto "don't" with 20 makes 70.
        model.spoken[word] += count;
    }
    return true;
}

QJsonObject build(const Model& model, const Limits& limits)
{
    // Both objects must be filled before they are inserted below, since insertion stores their
    // value at that moment.
    QJsonObject bigrams;
    QJsonObject trigrams;
    if (limits.ranking == Ranking::Smoothed)
        chooseBySmoothedEstimate(model, limits, bigrams, trigrams);
    else
        chooseByCounts(model, limits, bigrams, trigrams);
    QJsonObject root;
    // The spoken list affects only this ranking; the bigram and trigram lists rest on the training
    // text alone.
    root.insert(QStringLiteral("unigrams"), QJsonArray::fromStringList(rankedUnigrams(model, limits)));
    root.insert(QStringLiteral("bigrams"), bigrams);
    root.insert(QStringLiteral("trigrams"), trigrams);
    return root;
}

} // namespace seedbuilder
