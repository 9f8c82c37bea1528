// Per-call cost of the word model with the bundled seeds: loading them, next-word prediction,
// scoring a sentence tail, and one suggestion of the replay (prediction or completion).

#include "wordmodelsuggester.h"

#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakedefaultsstore.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"

#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Every text a replay of the everyday sentences asks about: each line cut before each character.
const QStringList& samplePrefixes()
{
    // The lambda runs once, at the first benchmark that asks; later ones share the same list. A
    // file that cannot be opened ends the process, as no figure would mean anything without the
    // texts.
    static const QStringList prefixes = [] {
        QStringList out;
        QFile file(QStringLiteral(MURNAVEL_EVERYDAY_TEXT));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the sample text");
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            // A line of n characters gives n + 1 texts, from the empty one to the full line: "at"
            // gives "", "a" and "at".
            for (qsizetype i = 0; i <= text.size(); ++i)
                out.append(text.left(i));
        }
        return out;
    }();
    return prefixes;
}

void BM_LoadBundledSeeds(benchmark::State& state)
{
    for (auto _ : state) {
        // The seeds are a local of the loop body, so releasing them at the end of each iteration
        // is timed along with the load.
        NgramSeeds seeds = ModelFallback::loadBundledNgramSeeds();
        benchmark::DoNotOptimize(seeds);
    }
}
// The count is fixed at five loads instead of being left to the library, which would otherwise
// repeat the load until it had run long enough.
BENCHMARK(BM_LoadBundledSeeds)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PredictNextWord(benchmark::State& state)
{
    // The texts and the seeds are both asked for ahead of the loop, so that first-use work falls
    // outside the timing.
    const QStringList& prefixes = samplePrefixes();
    (void)ModelFallback::bundleNgrams();
    qsizetype i = 0;
    for (auto _ : state) {
        auto result = ModelFallback::predict(TypingContext::atEnd(prefixes[i++ % prefixes.size()]));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PredictNextWord)->Unit(benchmark::kMicrosecond);

void BM_ContextualScoresUncached(benchmark::State& state)
{
    const QStringList& prefixes = samplePrefixes();
    (void)ModelFallback::bundleNgrams();
    qsizetype i = 0;
    for (auto _ : state) {
        // Within a line each text is one character longer than the one before, so remembering only
        // the last text asked would not answer the next.
        auto scores = ModelFallback::contextualNextWordScores(TypingContext::atEnd(prefixes[i++ % prefixes.size()]));
        benchmark::DoNotOptimize(scores);
    }
}
BENCHMARK(BM_ContextualScoresUncached)->Unit(benchmark::kMicrosecond);

void BM_ReplaySuggestion(benchmark::State& state)
{
    const QStringList& prefixes = samplePrefixes();
    // One suggester serves all iterations: its construction is not timed, and whatever it keeps
    // between calls carries over, as in a replay.
    WordModelSuggester suggester;
    qsizetype i = 0;
    for (auto _ : state) {
        auto words = suggester.suggest(prefixes[i++ % prefixes.size()], 5);
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_ReplaySuggestion)->Unit(benchmark::kMicrosecond);

// The four tails come round again from the fifth iteration on, so nearly all calls learn a tail
// already learned. It is registered last, and benchmarks run in order of registration by default,
// so what it stores cannot colour the figures above.
void BM_LearnCompletedTail(benchmark::State& state)
{
    const QStringList tails{QStringLiteral("see you tomorrow"), QStringLiteral("at the office"),
        QStringLiteral("thanks for your"), QStringLiteral("I will call")};
    qsizetype i = 0;
    for (auto _ : state)
        ModelFallback::learn(tails[i++ % tails.size()]);
}
BENCHMARK(BM_LearnCompletedTail)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // In-memory settings: the benchmark never touches the user's learned words.
    platform::install<DefaultsStore>(std::make_shared<FakeDefaultsStore>());
    // Both fakes go in before any benchmark runs, because the benchmark functions install no
    // services themselves.
    platform::install<Clock>(std::make_shared<FakeClock>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
