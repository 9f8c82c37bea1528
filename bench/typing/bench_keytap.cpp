// One on-screen key tap through MurnavelController on the fake desktop: latches, the rules,
// the field reads of the focused-field reader, the post, the usage count, the mirror and the
// paint-at-once refresh, which here runs the word model's prediction synchronously (the
// engine itself returns at once).
// Reports the median and the 99th percentile of single taps as counters.
#include "support/fakes/platform/fakeclock.h"
#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "keys/keyinjector.h"
#include "typing/desktoptypingtarget.h"
#include "settings/physicalkeycode.h"
#include "support/fakes/platform/fakedefaultsstore.h"
#include "support/fakes/platform/fakeenvironment.h"
#include "support/fakes/platform/fakepasteboard.h"
#include "support/fakes/platform/fakespellchecker.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/appdatadirectory.h"
#include "typing/murnavelcontroller.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Predicts inside refresh() itself, so the model's cost lands in the tap that asked for it. The
// result is kept in `last`, where words() finds it as soon as refresh() returns. It emits no
// change signal of its own; changeSource() only gives the controller an object to connect to.
class WordModelRefresh : public QObject, public PredictionService
{
public:
    QStringList last;
    void refresh(const TypingContext& context, const PredictionCompositionSnapshot&) override
    {
        last = ModelFallback::predict(context).words;
    }
    // Nothing is remembered between refreshes, so there is no memo to drop.
    void clearMemoForForcedRefresh() override {}
    QString contextTail() const override { return {}; }
    bool lastIsMidWord() const override { return false; }
    QStringList words() const override { return last; }
    QObject* changeSource() override { return this; }
};

// Builds the key a tap on the panel would carry: 't' becomes id "q.t" with "t" and "T" as its two
// texts, and a space becomes the space key. A character without a physical code gets code 0.
KeyboardKey keyFor(QChar c)
{
    KeyboardKey k;
    if (c == u' ') {
        k.id = QStringLiteral("b.space");
        k.kind = KeyKind::space();
    } else {
        k.id = QStringLiteral("q.") + c;
        k.kind = KeyKind::virtualKey(PhysicalKeyCode::codeForCharacter(c).value_or(0), QString(c), QString(c).toUpper());
    }
    return k;
}

// The services are installed before the reader, injector and controller are built, so that these
// find the fakes. Locals go in reverse order, so the controller is destroyed before the reader and
// injector its target was given, and the temporary directory goes last.
void BM_KeyTap(benchmark::State& state)
{
    QTemporaryDir dir;
    auto env = std::make_shared<FakeEnvironment>(dir.filePath(QStringLiteral("home")), dir.filePath(QStringLiteral("tmp")));
    env->set(QStringLiteral("MURNAVEL_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    platform::install<Environment>(env);
    auto clock = std::make_shared<FakeClock>();
    platform::install<Clock>(clock);
    platform::install<DefaultsStore>(std::make_shared<FakeDefaultsStore>());
    platform::install<Pasteboard>(std::make_shared<FakePasteboard>());
    platform::install<SpellChecker>(std::make_shared<FakeSpellChecker>());
    AppDataDirectory::resetForTesting();
    (void)ModelFallback::bundleNgrams();

    // One object stands behind accessibility, workspace and key posting, so a tap's field reads
    // and its posted keys meet in the same fake state.
    auto desktop = std::make_shared<FakeDesktop>(100);
    platform::install<Accessibility>(desktop);
    platform::install<Workspace>(desktop);
    platform::install<KeyEventPoster>(desktop);
    auto app = desktop->addApplication(501, QStringLiteral("com.apple.TextEdit"), QStringLiteral("TextEdit"));
    auto field = desktop->addTextField(desktop->addWindow(app, QStringLiteral("Untitled")), {.multiLine = true});
    desktop->focus(field);
    FocusedAppReader reader;
    KeyInjector injector;

    MurnavelController::Services services;
    services.target = std::make_shared<DesktopTypingTarget>(reader, injector);
    services.predictions = std::make_shared<WordModelRefresh>();
    // Waits the controller asks for return at once, so the figures hold work only.
    services.pause = [](std::chrono::milliseconds) {};
    MurnavelController controller(std::move(services));

    // 64 characters ending in a space, so the wrap from "home " to "the" still falls between
    // words.
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog and then we go home ");
    std::vector<double> micros;
    qsizetype i = 0;
    for (auto _ : state) {
        const KeyboardKey key = keyFor(text.at(i++ % text.size()));
        // Only handleKeyTap lies between the two clock reads. Building the key, advancing the
        // clock and any timers that fires count in the library's own time column but not in the
        // two counters.
        const auto start = std::chrono::steady_clock::now();
        controller.handleKeyTap(key);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        clock->advance(std::chrono::milliseconds(120));   // typing pace: timers fire between taps
        if (field->text().size() > 4000)
            field->setText(QString());
    }
    // Sorted so that an index is a percentile: with 3000 samples the median is at 1500 and the
    // 99th percentile at 2970, leaving 29 slower taps above it.
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
// The fixed count gives the percentiles a known number of samples, never zero, which the indexing
// above needs.
BENCHMARK(BM_KeyTap)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
