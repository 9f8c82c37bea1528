// murnavel-replay: replays a plain-text file (one sentence per line) through the prediction
// engine (with hunspell's completions) as a user would type it, and prints keystroke savings
// and prediction latency.
//
//   murnavel-replay --seeds SEEDS.deflate --text TEXT.txt [--chips N] [--word-model-only]
//                   [--baseline-trigram TRAIN.txt] [--diagnose]
//
// The learned stores start empty and live in memory only: the replay never reads or writes the
// user's own settings.

#include "enginesuggester.h"
#include "replay.h"
#include "trigrambaseline.h"
#include "wordmodelsuggester.h"

#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakedefaultsstore.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {

// Returns the exit status, so main() can report and leave in one statement. Messages go to
// standard error, which leaves standard output to the summary line.
int fail(const QString& message)
{
    std::fprintf(stderr, "murnavel-replay: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Replays a text through the word model."));
    parser.addHelpOption();
    const QCommandLineOption seeds(QStringLiteral("seeds"), QStringLiteral("Seed n-gram resource (raw DEFLATE)."), QStringLiteral("file"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Text to type, one sentence per line."), QStringLiteral("file"));
    const QCommandLineOption chips(QStringLiteral("chips"), QStringLiteral("Suggestions looked at (default 5)."), QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption wordModelOnly(QStringLiteral("word-model-only"), QStringLiteral("Replay the word model alone instead of the prediction engine."));
    const QCommandLineOption baseline(QStringLiteral("baseline-trigram"), QStringLiteral("Replay a classic trigram predictor trained on this file instead."), QStringLiteral("file"));
    const QCommandLineOption diagnose(QStringLiteral("diagnose"), QStringLiteral("Also print where the keys go, word by word, to standard error."));
    parser.addOptions({seeds, text, chips, wordModelOnly, baseline, diagnose});
    parser.process(app);

    if (!parser.isSet(text))
        return fail(QStringLiteral("--text is required"));
    bool chipsOk = false;
    // A value that is not a number, or does not fit an int, clears chipsOk, while "0" parses and
    // is caught by the range check. Without the option the default "5" goes through the same path.
    const int chipCount = parser.value(chips).toInt(&chipsOk);
    if (!chipsOk || chipCount < 1)
        return fail(QStringLiteral("--chips must be a positive number"));
    QStringList lines;
    if (!readReplayLines(parser.value(text), lines))
        return fail(QStringLiteral("cannot read ") + parser.value(text));

    // These go in before any suggester is built: the EngineSuggester constructor fetches the
    // DefaultsStore service for its preferences and would otherwise not get this in-memory one.
    platform::install<DefaultsStore>(std::make_shared<FakeDefaultsStore>());
    platform::install<Clock>(std::make_shared<FakeClock>());

    std::unique_ptr<Suggester> suggester;
    // The baseline takes precedence: when it is set, --seeds is neither required nor read, and
    // --word-model-only has no effect.
    if (parser.isSet(baseline)) {
        QStringList training;
        if (!readReplayLines(parser.value(baseline), training))
            return fail(QStringLiteral("cannot read ") + parser.value(baseline));
        suggester = std::make_unique<TrigramBaseline>(training);
    } else {
        if (!parser.isSet(seeds))
            return fail(QStringLiteral("--seeds is required"));
        // Tested separately so that a wrong path gives a different message from a file that exists
        // but yields no n-grams, which is caught after loading.
        if (!QFile::exists(parser.value(seeds)))
            return fail(QStringLiteral("cannot read ") + parser.value(seeds));
        // The path has to be set before bundleNgrams() is first called below, and before a
        // suggester exists that could ask for the n-grams.
        ModelFallback::setSeedResourcePath(parser.value(seeds));
        ModelFallback::setLearningEnabled(false);
        QElapsedTimer load;
        load.start();
        // The first request for the n-grams falls inside the timed span, so the time printed below
        // covers the load, and the replay does not have to pay for it.
        const NgramSeeds& loaded = ModelFallback::bundleNgrams();
        if (loaded.isEmpty())
            return fail(QStringLiteral("not a seed resource: ") + parser.value(seeds));
        // The casts make each argument match %lld whatever integer type the getters return. The
        // heap size is divided as an integer, so 1535 bytes print as 1 KB.
        std::fprintf(stderr, "seeds loaded in %lld ms (%lld words, %lld bigram contexts, %lld trigram contexts, %lld KB of heap)\n",
            qint64(load.elapsed()), qint64(loaded.unigramCount()), qint64(loaded.bigramContextCount()),
            qint64(loaded.trigramContextCount()), qint64(loaded.heapBytes() / 1024));
        if (parser.isSet(wordModelOnly))
            suggester = std::make_unique<WordModelSuggester>();
        else
            suggester = std::make_unique<EngineSuggester>();
    }

    // Stays empty for the trigram baseline, which loads no seeds; the diagnosis then sees every
    // word as unknown.
    QSet<QString> known;
    if (!parser.isSet(baseline)) {
        const auto ranks = ModelFallback::bundleNgrams().unigramRankMap();
        for (auto it = ranks.cbegin(); it != ranks.cend(); ++it)
            known.insert(it.key());
    }
    // The lambda refers to the set instead of copying it, so known must be declared before
    // diagnosis and outlive it.
    ReplayDiagnosis diagnosis([&known](const QString& word) { return known.contains(word); });
    // The diagnosis object exists in either case, but replay() gets a null pointer unless
    // --diagnose was given.
    const ReplayResult result = replay(lines, *suggester, chipCount, parser.isSet(diagnose) ? &diagnosis : nullptr);
    // The report needs the character total from the result, so it can only be made after the
    // replay. It is passed through "%s" so that a percent sign in a replayed word is not read as a
    // format.
    if (parser.isSet(diagnose))
        std::fprintf(stderr, "%s", qPrintable(diagnosis.report(result.characters)));
    std::printf("%s\n", qPrintable(result.summaryLine()));
    return 0;
}
