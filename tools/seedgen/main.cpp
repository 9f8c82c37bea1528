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
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace {

using Counts = QHash<QString, qint64>;
using Contexts = QHash<QString, Counts>;

struct Limits
{
    qsizetype unigrams = 40000;
    qsizetype bigramContexts = 10000;
    qsizetype bigramNextWords = 100;
    qsizetype trigramContexts = 15000;
    qsizetype trigramNextWords = 12;
    qint64 minCount = 2;
    // Words seen once still belong in the word list: completing a rare word saves the most keys.
    qint64 unigramMinCount = 1;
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

QJsonObject build(const Model& model, const Limits& limits)
{
    const QStringList unigrams = topWords(model.unigrams, limits.unigramMinCount, limits.unigrams);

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
    const QCommandLineOption unigrams(QStringLiteral("unigrams"), QStringLiteral("Words in the frequency list."), QStringLiteral("n"), QStringLiteral("40000"));
    const QCommandLineOption bigramContexts(QStringLiteral("bigram-contexts"), QStringLiteral("Bigram contexts."), QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption trigramContexts(QStringLiteral("trigram-contexts"), QStringLiteral("Trigram contexts."), QStringLiteral("n"), QStringLiteral("15000"));
    const QCommandLineOption bigramNext(QStringLiteral("bigram-next-words"), QStringLiteral("Next words per bigram context."), QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption trigramNext(QStringLiteral("trigram-next-words"), QStringLiteral("Next words per trigram context."), QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption minCount(QStringLiteral("min-count"), QStringLiteral("Least count of a kept word or pair."), QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption unigramMinCount(QStringLiteral("unigram-min-count"), QStringLiteral("Least count of a listed word."), QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({minCount, unigramMinCount});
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
    Limits limits;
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
