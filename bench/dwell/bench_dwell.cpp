// What one dwell pointer sample costs.
//
// BM_SettledSampleOverKeys: the real keyboard panel (QWERTY, a row of suggestion chips, the dwell
// toolbar) in a window named as the keyboard's, the application-wide target tracker and the
// dwell controller on the fake desktop (the window stack and pointer are fakes, so this is our
// own work only). The pointer rests on a key past the settle time, so every sample resolves the
// hit: the window walk, the live frames of every marked widget clipped to what it shows, and the
// resolver. The engine fires once early on and then waits for a move, as it does on a real rest.
//
// BM_WindowsAt30: X11EventTaps::windowsAt on a private Xvfb holding 30 mapped top-level windows,
// with the dwell controller's walk limit; the argument is how many of them lie under the point
// (0: the walk looks at all 30 and finds none; 30: the topmost, another application's, ends it).
//
//   build/bench/dwell/bench_dwell [--benchmark_filter=...]

#include "dwell/dwellcontroller.h"
#include "keyboard/dwell/dwellmenuviews.h"
#include "keyboard/dwell/dwelltargettracker.h"
#include "keyboard/keyboardpanelview.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "support/fakes/platform/fakescreens.h"
#include "platform/linux/x11eventtaps.h"
#include "platform/service.h"
#include "recordingsession.h"
#include "support/processhelper.h"
#include "support/testplatform.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

using namespace std::chrono_literals;

namespace {

void BM_SettledSampleOverKeys(benchmark::State& state)
{
    testplatform::reset();
    auto taps = std::make_shared<FakeEventTaps>();
    auto screens = std::make_shared<FakeScreens>();
    screens->list = {{QGuiApplication::primaryScreen()->geometry(), QGuiApplication::primaryScreen()->geometry()}};
    platform::install<EventTaps>(taps);
    platform::install<InputEventPoster>(std::make_shared<FakeEventPoster>());
    platform::install<Screens>(screens);

    RecordingSession session;
    session.prefs->setDwellEnabled(true);
    session.prefs->setDwellShowToolbar(true);
    session.offer.words = {QStringLiteral("hello"), QStringLiteral("help"), QStringLiteral("helmet")};
    DwellController dwell(*session.prefs);
    DwellTargetTracker tracker(dwell);

    QWidget window;
    window.setObjectName(DwellWindowID::keyboard);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new KeyboardPanelView(session);
    view->setDwellToolbar(new DwellToolbarView(dwell, *session.prefs));
    layout->addWidget(view);
    window.setGeometry(10, 200, 780, 390);
    window.show();
    session.publishSuggestions();
    QCoreApplication::processEvents();
    tracker.registerShownTargets();
    taps->addWindow(window.frameGeometry(), {true, DwellWindowID::keyboard, false});

    const QWidget* key = view->findChild<QWidget*>(QStringLiteral("key-a.g"));
    if (!key) {
        state.SkipWithError("no key g on the panel");
        return;
    }
    taps->pointer = key->mapToGlobal(key->rect().center());
    for (int i = 0; i < 40; ++i) { // past the settle time and the fire: a resting pointer
        testplatform::clock().advance(DwellController::tickInterval);
        dwell.sampleNow();
    }
    const qsizetype frames = tracker.liveFrames(DwellWindowID::keyboard).size();
    for (auto _ : state) {
        testplatform::clock().advance(DwellController::tickInterval);
        dwell.sampleNow();
    }
    state.counters["targets"] = double(frames);
    state.counters["taps"] = double(session.calls.count(QStringLiteral("tap:a.g")));
    platform::install<EventTaps>(nullptr);
    platform::install<InputEventPoster>(nullptr);
    platform::install<Screens>(nullptr);
}
BENCHMARK(BM_SettledSampleOverKeys)->Unit(benchmark::kMicrosecond);

// A private X server for the window walk, started once.
std::optional<QString> privateDisplay()
{
    static testprocess::Helper xvfb(QProcessEnvironment::systemEnvironment());
    static const std::optional<QString> display = testprocess::startXvfb(xvfb);
    return display;
}

void BM_WindowsAt30(benchmark::State& state)
{
    const auto name = privateDisplay();
    Display* display = name ? XOpenDisplay(name->toLocal8Bit().constData()) : nullptr;
    if (!display) {
        state.SkipWithError("no private X server (Xvfb)");
        return;
    }
    const QPoint point(500, 400);
    const int under = int(state.range(0));
    QList<Window> windows;
    for (int i = 0; i < 30; ++i) {
        // The first `under` windows hold the point; the others sit in a strip to its left.
        const bool holds = i < under;
        const int x = holds ? 300 + i * 5 : 10 + (i % 10) * 20;
        const int y = holds ? 250 + i * 3 : 10 + (i / 10) * 20;
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 260, 200, 0, 0, 0xffffff);
        XMapWindow(display, w);
        windows.append(w);
    }
    XSync(display, False);

    X11EventTaps taps(name->toLocal8Bit());
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<StackedWindow> stack = taps.windowsAt(point, DwellController::windowWalkLimit);
        found = stack.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    for (const Window w : windows)
        XDestroyWindow(display, w);
    XCloseDisplay(display);
}
BENCHMARK(BM_WindowsAt30)->Arg(0)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
