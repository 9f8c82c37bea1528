// murnavel-build-seeds: builds the English seed n-gram resource (a raw DEFLATE stream of
// {"unigrams": [...], "bigrams": {...}, "trigrams": {...}}) from the Brown corpus or from any
// plain-text file with one sentence per line. See README.md for the command we ship with.

#include "corpus.h"
#include "seedbuilder.h"

#include "prediction/ngramseeds.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>

namespace {

using namespace seedbuilder;

// Only prints and returns the exit code 1; the caller has to return it for the program to stop.
int fail(const QString& message)
{
    std::fprintf(stderr, "murnavel-build-seeds: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// Reads all sources, writes the optional text copies, counts, then builds, compresses and saves
// the resource. The resource comes last, so a failure on the way leaves an existing --out file
// alone, although the text copies may already be written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the English seed n-gram resource."));
    parser.addHelpOption();
    const QCommandLineOption brown(QStringLiteral("brown"), QStringLiteral("Folder of the tagged Brown corpus."), QStringLiteral("dir"));
    const QCommandLineOption categories(QStringLiteral("categories"), QStringLiteral("Brown categories to read (default abcdefghij)."), QStringLiteral("letters"), QStringLiteral("abcdefghij"));
    // The default of 0 holds nothing out, so all the chosen files are used for training.
    const QCommandLineOption holdOut(QStringLiteral("hold-out-every"), QStringLiteral("Keep Brown files whose number is a multiple of N out of training."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Plain-text training file, one sentence per line (repeatable)."), QStringLiteral("file"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The resource to write."), QStringLiteral("file"));
    const QCommandLineOption trainingText(QStringLiteral("write-training-text"), QStringLiteral("Also write the training sentences as plain text."), QStringLiteral("file"));
    const QCommandLineOption heldOutText(QStringLiteral("write-held-out-text"), QStringLiteral("Also write the held-out sentences as plain text."), QStringLiteral("file"));
    const QCommandLineOption unigrams(QStringLiteral("unigrams"), QStringLiteral("Words in the frequency list."), QStringLiteral("n"), QStringLiteral("60000"));
    const QCommandLineOption bigramContexts(QStringLiteral("bigram-contexts"), QStringLiteral("Bigram contexts."), QStringLiteral("n"), QStringLiteral("40000"));
    const QCommandLineOption trigramContexts(QStringLiteral("trigram-contexts"), QStringLiteral("Trigram contexts."), QStringLiteral("n"), QStringLiteral("15000"));
    const QCommandLineOption bigramNext(QStringLiteral("bigram-next-words"), QStringLiteral("Next words per bigram context."), QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption trigramNext(QStringLiteral("trigram-next-words"), QStringLiteral("Next words per trigram context."), QStringLiteral("n"), QStringLiteral("12"));
    const QCommandLineOption minCount(QStringLiteral("min-count"), QStringLiteral("Least count of a kept word pair."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption trigramMinCount(QStringLiteral("trigram-min-count"), QStringLiteral("Least count of a kept word triple."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption ranking(QStringLiteral("ranking"), QStringLiteral("Next-word order: counts or smoothed (default)."), QStringLiteral("how"), QStringLiteral("smoothed"));
    const QCommandLineOption unigramMinCount(QStringLiteral("unigram-min-count"), QStringLiteral("Least count of a listed word."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption spoken(QStringLiteral("spoken"), QStringLiteral("Spoken word-frequency list (JSON [{word, count}]) blended into the word ranks."), QStringLiteral("file"));
    const QCommandLineOption spokenWeight(QStringLiteral("spoken-weight"), QStringLiteral("Share of the spoken list in the word ranks (default 0.3)."), QStringLiteral("w"), QStringLiteral("0.3"));
    parser.addOptions({minCount, trigramMinCount, ranking, unigramMinCount, spoken, spokenWeight});
    parser.addOptions({brown, categories, holdOut, text, out, trainingText, heldOutText, unigrams, bigramContexts,
        trigramContexts, bigramNext, trigramNext});
    // Handles --help and ends the program itself on an unknown option or a missing value, so the
    // code below sees only a command line that parsed.
    parser.process(app);

    // Checked before any reading, so that a long run does not end without a place for its result.
    if (!parser.isSet(out))
        return fail(QStringLiteral("--out is required"));
    // Brown and plain-text sentences share the training list; only readBrown() adds to heldOut.
    QStringList training;
    QStringList heldOut;
    QString error;
    // Without --brown, the options for categories and hold-out have no effect. The letters are
    // lowered here because readBrown() refuses capitals, and a hold-out value that is not a number
    // becomes 0, which holds nothing out.
    if (parser.isSet(brown)
        && !corpus::readBrown(parser.value(brown), parser.value(categories).toLower(), parser.value(holdOut).toInt(),
            training, heldOut, error))
        return fail(error);
    // values() returns every --text given, in command-line order, and their sentences follow those
    // from Brown.
    for (const QString& path : parser.values(text)) {
        if (!corpus::readPlainText(path, training, error))
            return fail(error);
    }
    // Files can be read and still leave nothing to train on: --hold-out-every 1 sends every Brown
    // file to heldOut, so without --text the run stops here.
    if (training.isEmpty())
        return fail(QStringLiteral("no training text (use --brown or --text)"));
    // Saves exactly the sentences that are counted below, one per line, so the same text can be
    // used to train another predictor.
    if (parser.isSet(trainingText) && !corpus::writeLines(parser.value(trainingText), training, error))
        return fail(error);
    // If nothing was held out this still writes a file, which holds just a newline.
    if (parser.isSet(heldOutText) && !corpus::writeLines(parser.value(heldOutText), heldOut, error))
        return fail(error);

    // Only training sentences reach the model; the held-out ones appear in the text copy and the
    // final count, which keeps them usable for evaluation.
    Model model;
    for (const QString& sentence : std::as_const(training))
        model.add(sentence);
    // The spoken list goes into the same model, so it has to be read before build() runs.
    if (parser.isSet(spoken) && !readSpoken(parser.value(spoken), model, error))
        return fail(error);
    // Everything in Limits comes from the command line or the option defaults above. Qt's number
    // conversions give 0 for text that is not a number, so a mistyped value acts as 0 and does not
    // stop the run.
    Limits limits;
    limits.spokenWeight = parser.value(spokenWeight).toDouble();
    limits.unigrams = parser.value(unigrams).toLongLong();
    limits.bigramContexts = parser.value(bigramContexts).toLongLong();
    limits.trigramContexts = parser.value(trigramContexts).toLongLong();
    limits.minCount = parser.value(minCount).toLongLong();
    limits.trigramMinCount = parser.value(trigramMinCount).toLongLong();
    // The names are matched exactly, and any other value ends the run before the output file is
    // opened, instead of falling back to the default.
    if (parser.value(ranking) == u"counts")
        limits.ranking = Ranking::Counts;
    else if (parser.value(ranking) == u"smoothed")
        limits.ranking = Ranking::Smoothed;
    else
        return fail(QStringLiteral("--ranking is counts or smoothed"));
    limits.unigramMinCount = parser.value(unigramMinCount).toLongLong();
    limits.bigramNextWords = parser.value(bigramNext).toLongLong();
    limits.trigramNextWords = parser.value(trigramNext).toLongLong();
    const QJsonObject root = build(model, limits);
    // Compact form leaves out indentation and line breaks, which keeps the data to compress small.
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    const QByteArray deflated = NgramSeeds::deflateRaw(json);

    QSaveFile file(parser.value(out));
    // The three steps run in order and stop at the first failure. A short write therefore never
    // reaches commit(), and QSaveFile then drops its temporary file and keeps the previous
    // resource.
    if (!file.open(QIODevice::WriteOnly) || file.write(deflated) != deflated.size() || !file.commit())
        return fail(QStringLiteral("cannot write ") + parser.value(out));
    // The three n-gram numbers are read from the finished object, so they show what build() kept,
    // not what was seen in training. The casts to qint64 match %lld, as Qt's size type is narrower
    // on 32-bit platforms.
    std::printf("sentences=%lld held_out=%lld unigrams=%lld bigram_contexts=%lld trigram_contexts=%lld json_bytes=%lld deflate_bytes=%lld\n",
        qint64(training.size()), qint64(heldOut.size()), qint64(root.value(QStringLiteral("unigrams")).toArray().size()),
        qint64(root.value(QStringLiteral("bigrams")).toObject().size()),
        qint64(root.value(QStringLiteral("trigrams")).toObject().size()), qint64(json.size()), qint64(deflated.size()));
    return 0;
}
