// One key tap through the prediction engine, and its parts, with the shipped seeds and
// hunspell's en_US dictionary. Every text of the everyday sentences, cut before each
// character, is asked in turn, as typing them would.

#include "enginesuggester.h"

#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakedefaultsstore.h"
#include "platform/service.h"
#include "platform/spellchecker.h"
#include "prediction/localcompletionservice.h"
#include "prediction/modelfallback.h"
#include "prediction/predictionengine.h"
#include "prediction/spellcorrectionservice.h"
#include "vocabulary/vocabularystore.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and kept for the whole run. The benchmarks call it before their loops,
// so reading and cutting the file stays out of the measured time.
const QStringList& samplePrefixes()
{
    static const QStringList prefixes = [] {
        QStringList out;
        QFile file(QStringLiteral(MURNAVEL_EVERYDAY_TEXT));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the sample text");
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            // Running to text.size() inclusive adds the whole line as well: "hi" gives "", "h" and
            // "hi". A blank line still gives one empty prefix, so the list is never empty and the
            // modulo in the loops below cannot divide by zero.
            for (qsizetype i = 0; i <= text.size(); ++i)
                out.append(text.left(i));
        }
        return out;
    }();
    return prefixes;
}

// Set-up shared by the benchmarks here; those that don't need the engine itself still call it,
// before timing. The fakes and the seed path must be in place before bundleNgrams() and the
// engine's constructor run, as either may ask for them.
EngineSuggester& suggester()
{
    // Held by a pointer that is never deleted, so no engine destructor runs during static
    // destruction, after main's application object has gone.
    static EngineSuggester* const instance = [] {
        platform::install<DefaultsStore>(std::make_shared<FakeDefaultsStore>());
        platform::install<Clock>(std::make_shared<FakeClock>());
        ModelFallback::setSeedResourcePath(QStringLiteral(MURNAVEL_SEEDS));
        ModelFallback::setLearningEnabled(false);
        (void)ModelFallback::bundleNgrams();
        return new EngineSuggester;
    }();
    return *instance;
}

// A key tap: refresh, then the painted (fused) list. The worker's correction guesses are
// not waited for.
void BM_KeyTap(benchmark::State& state)
{
    EngineSuggester& engine = suggester();
    const QStringList& prefixes = samplePrefixes();
    qsizetype i = 0;
    for (auto _ : state) {
        // Neighbouring iterations ask texts one character apart within a line, and past the last
        // prefix the index wraps to the first. The reported time is therefore a mean over short
        // and long texts.
        auto words = engine.suggest(prefixes[i++ % prefixes.size()], 5);
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_KeyTap)->Unit(benchmark::kMicrosecond);

void BM_BuildNativeSuggestions(benchmark::State& state)
{
    (void)suggester();
    const QStringList& prefixes = samplePrefixes();
    qsizetype i = 0;
    for (auto _ : state) {
        const TypingContext context = TypingContext::atEnd(prefixes[i++ % prefixes.size()]);
        // The decision whether to offer completions is part of the timed work, since its answer
        // steers the build on the next line.
        const bool completion = PredictionEngine::shouldOfferCompletions(context, {});
        auto built = PredictionEngine::buildNativeSuggestions(context, completion, std::nullopt);
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_BuildNativeSuggestions)->Unit(benchmark::kMicrosecond);

void BM_LocalCompletions(benchmark::State& state)
{
    (void)suggester();
    // One figure covers all five lengths; the sixth iteration is back at "t".
    const QStringList prefixes{QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("the"),
                               QStringLiteral("sch"), QStringLiteral("wonderf")};
    qsizetype i = 0;
    for (auto _ : state) {
        auto words = LocalCompletionService::complete(prefixes[i++ % prefixes.size()], QStringLiteral("en"));
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_LocalCompletions)->Unit(benchmark::kMicrosecond);

void BM_VocabularyMatches(benchmark::State& state)
{
    (void)suggester();
    for (auto _ : state) {
        // Both lookups run in each iteration, so the reported time is their sum.
        auto a = VocabularyStore::shared().completionMatches(QStringLiteral("th"));
        auto b = VocabularyStore::shared().nextWordMatches(QStringLiteral("see you at the"), {});
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_VocabularyMatches)->Unit(benchmark::kMicrosecond);

void BM_SpellCheckOfPartialWord(benchmark::State& state)
{
    (void)suggester();
    // Fetched once before the loop, which leaves the service lookup out of the figure.
    SpellChecker& checker = platform::service<SpellChecker>();
    for (auto _ : state) {
        auto misspelled = checker.firstMisspelling(QStringLiteral("thoug"), 0);
        benchmark::DoNotOptimize(misspelled);
    }
}
BENCHMARK(BM_SpellCheckOfPartialWord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Lives until the benchmarks have ended; the engine is first built inside
    // RunSpecifiedBenchmarks, so it finds an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
