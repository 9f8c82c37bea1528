// murnavel-build-seeds: builds the English seed n-gram resource (a raw DEFLATE stream of
// {"unigrams": [...], "bigrams": {...}, "trigrams": {...}}) from the Brown corpus or from any
// plain-text file with one sentence per line. See README.md for the command we ship with.

#include "corpus.h"

#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace {

using Counts = QHash<QString, qint64>;
using Contexts = QHash<QString, Counts>;

struct Limits
{
    qsizetype unigrams = 60000;
    qsizetype bigramContexts = 10000;
    qsizetype bigramNextWords = 100;
    qsizetype trigramContexts = 15000;
    qsizetype trigramNextWords = 12;
    qint64 minCount = 2;
    // Words seen once still belong in the word list: completing a rare word saves the most keys.
    qint64 unigramMinCount = 1;
    // The share of the spoken word list in the unigram ranks (0 = the training text alone).
    double spokenWeight = 0.5;
    qint64 spokenMinCount = 2;
};

bool hasLetter(const QString& token)
{
    return std::any_of(token.cbegin(), token.cend(), [](QChar c) { return c.isLetter(); });
}

// Words by count, highest first; equal counts in word order so the output is reproducible.
QList<QPair<QString, qint64>> ranked(const Counts& counts, qint64 minCount)
{
    QList<QPair<QString, qint64>> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= minCount)
            out.append({it.key(), it.value()});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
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

struct Model
{
    Counts unigrams;
    Counts spoken; // the spoken word list, when given
    Contexts bigrams;
    Contexts trigrams;

    void add(const QString& sentence)
    {
        QStringList tokens;
        for (const QString& t : ModelFallback::tokenize(sentence))
            tokens.append(t.toLower());
        for (qsizetype i = 0; i < tokens.size(); ++i) {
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
};

bool isWordToken(const QString& token)
{
    return !token.isEmpty() && token.at(0).isLetter()
        && std::all_of(token.cbegin(), token.cend(), [](QChar c) { return c.isLetter() || c == u'\''; });
}

// A spoken word-frequency list ([{"word": ..., "count": ...}, ...]) folded onto the training
// text's tokens. Subtitles were split at apostrophes: a stem whose contraction the training
// text uses more than the stem itself ("don" of "don't") counts for the contraction, and a
// clitic that mostly ends contractions there ("s", "t", "ll", "ve") is dropped.
bool readSpoken(const QString& path, const Counts& training, Counts& spoken, QString& error)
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
    Counts clitics; // "s" → how often the training text ends a token in "'s"
    for (auto it = training.cbegin(); it != training.cend(); ++it) {
        const qsizetype apostrophe = it.key().lastIndexOf(u'\'');
        if (apostrophe > 0 && apostrophe < it.key().size() - 1)
            clitics[it.key().mid(apostrophe + 1)] += it.value();
    }
    for (const QJsonValue& entry : document.array()) {
        QString word = entry.toObject().value(QLatin1String("word")).toString().toLower();
        const qint64 count = entry.toObject().value(QLatin1String("count")).toInteger();
        if (!isWordToken(word) || count <= 0)
            continue;
        const QString contraction = word + QStringLiteral("'t");
        if (training.value(contraction) > training.value(word))
            word = contraction;
        else if (clitics.value(word) > training.value(word))
            continue;
        spoken[word] += count;
    }
    return true;
}

// The word list, most frequent first: the training text's relative frequencies blended with
// the spoken list's, so that everyday words ("hello", "okay") rank as people use them.
QStringList rankedUnigrams(const Model& model, const Limits& limits)
{
    if (model.spoken.isEmpty() || limits.spokenWeight <= 0)
        return topWords(model.unigrams, limits.unigramMinCount, limits.unigrams);
    const double writtenTotal = double(std::max<qint64>(1, total(model.unigrams)));
    const double spokenTotal = double(std::max<qint64>(1, total(model.spoken)));
    QHash<QString, double> share;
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
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList out;
    for (const auto& [word, value] : std::as_const(ranked)) {
        if (out.size() >= limits.unigrams)
            break;
        out.append(word);
    }
    return out;
}

QJsonObject build(const Model& model, const Limits& limits)
{
    const QStringList unigrams = rankedUnigrams(model, limits);

    // Bigram contexts: the most frequent context words, each with its best next words.
    QList<QPair<QString, qint64>> contexts;
    for (auto it = model.bigrams.cbegin(); it != model.bigrams.cend(); ++it)
        contexts.append({it.key(), total(*it)});
    std::sort(contexts.begin(), contexts.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QJsonObject bigrams;
    QHash<QString, QStringList> bigramLists;
    for (const auto& [context, sum] : contexts) {
        if (bigrams.size() >= limits.bigramContexts)
            break;
        const QStringList next = topWords(model.bigrams.value(context), limits.minCount, limits.bigramNextWords);
        if (next.isEmpty())
            continue;
        bigramLists.insert(context, next);
        bigrams.insert(context, QJsonArray::fromStringList(next));
    }

    // Trigram contexts: kept by how much they add over the bigram list of their last word,
    // counted in the occurrences their list predicts that the bigram list misses or ranks lower.
    struct Useful
    {
        QString key;
        QStringList next;
        double gain;
    };
    QList<Useful> useful;
    for (auto it = model.trigrams.cbegin(); it != model.trigrams.cend(); ++it) {
        const QStringList next = topWords(*it, limits.minCount, limits.trigramNextWords);
        if (next.isEmpty())
            continue;
        const QString last = it.key().section(kTrigramKeySeparator, 1);
        const QStringList fallback = bigramLists.value(last);
        double gain = 0;
        for (qsizetype i = 0; i < next.size(); ++i) {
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
    std::sort(useful.begin(), useful.end(), [](const Useful& a, const Useful& b) {
        return a.gain != b.gain ? a.gain > b.gain : a.key < b.key;
    });
    QJsonObject trigrams;
    for (const Useful& u : useful) {
        if (trigrams.size() >= limits.trigramContexts)
            break;
        trigrams.insert(u.key, QJsonArray::fromStringList(u.next));
    }

    QJsonObject root;
    root.insert(QStringLiteral("unigrams"), QJsonArray::fromStringList(unigrams));
    root.insert(QStringLiteral("bigrams"), bigrams);
    root.insert(QStringLiteral("trigrams"), trigrams);
    return root;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "murnavel-build-seeds: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the English seed n-gram resource."));
    parser.addHelpOption();
    const QCommandLineOption brown(QStringLiteral("brown"), QStringLiteral("Folder of the tagged Brown corpus."), QStringLiteral("dir"));
    const QCommandLineOption categories(QStringLiteral("categories"), QStringLiteral("Brown categories to read (default abcdefghij)."), QStringLiteral("letters"), QStringLiteral("abcdefghij"));
    const QCommandLineOption holdOut(QStringLiteral("hold-out-every"), QStringLiteral("Keep Brown files whose number is a multiple of N out of training."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Plain-text training file, one sentence per line (repeatable)."), QStringLiteral("file"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The resource to write."), QStringLiteral("file"));
    const QCommandLineOption trainingText(QStringLiteral("write-training-text"), QStringLiteral("Also write the training sentences as plain text."), QStringLiteral("file"));
    const QCommandLineOption heldOutText(QStringLiteral("write-held-out-text"), QStringLiteral("Also write the held-out sentences as plain text."), QStringLiteral("file"));
    const QCommandLineOption unigrams(QStringLiteral("unigrams"), QStringLiteral("Words in the frequency list."), QStringLiteral("n"), QStringLiteral("60000"));
    const QCommandLineOption bigramContexts(QStringLiteral("bigram-contexts"), QStringLiteral("Bigram contexts."), QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption trigramContexts(QStringLiteral("trigram-contexts"), QStringLiteral("Trigram contexts."), QStringLiteral("n"), QStringLiteral("15000"));
    const QCommandLineOption bigramNext(QStringLiteral("bigram-next-words"), QStringLiteral("Next words per bigram context."), QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption trigramNext(QStringLiteral("trigram-next-words"), QStringLiteral("Next words per trigram context."), QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption minCount(QStringLiteral("min-count"), QStringLiteral("Least count of a kept word or pair."), QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption unigramMinCount(QStringLiteral("unigram-min-count"), QStringLiteral("Least count of a listed word."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption spoken(QStringLiteral("spoken"), QStringLiteral("Spoken word-frequency list (JSON [{word, count}]) blended into the word ranks."), QStringLiteral("file"));
    const QCommandLineOption spokenWeight(QStringLiteral("spoken-weight"), QStringLiteral("Share of the spoken list in the word ranks (default 0.5)."), QStringLiteral("w"), QStringLiteral("0.5"));
    parser.addOptions({minCount, unigramMinCount, spoken, spokenWeight});
    parser.addOptions({brown, categories, holdOut, text, out, trainingText, heldOutText, unigrams, bigramContexts,
        trigramContexts, bigramNext, trigramNext});
    parser.process(app);

    if (!parser.isSet(out))
        return fail(QStringLiteral("--out is required"));
    QStringList training;
    QStringList heldOut;
    QString error;
    if (parser.isSet(brown)
        && !corpus::readBrown(parser.value(brown), parser.value(categories).toLower(), parser.value(holdOut).toInt(),
            training, heldOut, error))
        return fail(error);
    for (const QString& path : parser.values(text)) {
        if (!corpus::readPlainText(path, training, error))
            return fail(error);
    }
    if (training.isEmpty())
        return fail(QStringLiteral("no training text (use --brown or --text)"));
    if (parser.isSet(trainingText) && !corpus::writeLines(parser.value(trainingText), training, error))
        return fail(error);
    if (parser.isSet(heldOutText) && !corpus::writeLines(parser.value(heldOutText), heldOut, error))
        return fail(error);

    Model model;
    for (const QString& sentence : std::as_const(training))
        model.add(sentence);
    if (parser.isSet(spoken) && !readSpoken(parser.value(spoken), model.unigrams, model.spoken, error))
        return fail(error);
    Limits limits;
    limits.spokenWeight = parser.value(spokenWeight).toDouble();
    limits.unigrams = parser.value(unigrams).toLongLong();
    limits.bigramContexts = parser.value(bigramContexts).toLongLong();
    limits.trigramContexts = parser.value(trigramContexts).toLongLong();
    limits.minCount = parser.value(minCount).toLongLong();
    limits.unigramMinCount = parser.value(unigramMinCount).toLongLong();
    limits.bigramNextWords = parser.value(bigramNext).toLongLong();
    limits.trigramNextWords = parser.value(trigramNext).toLongLong();
    const QJsonObject root = build(model, limits);
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    const QByteArray deflated = NgramSeeds::deflateRaw(json);

    QSaveFile file(parser.value(out));
    if (!file.open(QIODevice::WriteOnly) || file.write(deflated) != deflated.size() || !file.commit())
        return fail(QStringLiteral("cannot write ") + parser.value(out));
    std::printf("sentences=%lld held_out=%lld unigrams=%lld bigram_contexts=%lld trigram_contexts=%lld json_bytes=%lld deflate_bytes=%lld\n",
        qint64(training.size()), qint64(heldOut.size()), qint64(root.value(QStringLiteral("unigrams")).toArray().size()),
        qint64(root.value(QStringLiteral("bigrams")).toObject().size()),
        qint64(root.value(QStringLiteral("trigrams")).toObject().size()), qint64(json.size()), qint64(deflated.size()));
    return 0;
}
