// Key click to character in another process's field, as a user feels it.
//
// On a private Xvfb with a session bus and an accessibility bus, murnavel_fieldtarget holds the
// focus and prints its text after every change. Two roads type the same letters into it:
//   floor: an XTest key press of the letter sent straight to the field;
//   road:  an XTest click on murnavel's key for the letter (found over AT-SPI, as a screen
//          reader finds it), through the whole keyboard.
// Each key's time runs from the moment its event is flushed to the X server until the field
// reports the new text. Keys are paced at 20 a second. The road's CPU per key is the murnavel
// process's user+system time over the typed keys.
//
//   build/bench/keylatency/bench_keylatency [keys=120]

#include "support/atspinodes.h"
#include "support/processhelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;
using namespace testprocess;

namespace {

// Two passages of ordinary text, lower case: the floor types one and the road the other, so the
// road meets words the keyboard has not seen yet (new predictions and spelling guesses), as
// real typing does. Runs longer than a passage go round it again.
const QString floorText = QStringLiteral(
    "many people would rather write short notes than long letters because writing takes time and patience "
    "while speaking comes naturally to most of us every single day of the week and the words simply flow ");
const QString roadText = QStringLiteral(
    "after the storm passed we walked along the river to see how high the water had risen and found the old "
    "bridge still standing although the path beside it was covered in mud and fallen branches from the trees ");

// A process that prints "TEXT:<percent-encoded text>" lines: waits for its text to change and
// reports how long it took from `since`.
class Field
{
public:
    explicit Field(QProcess& process) : m_process(process) {}

    // Until the text differs from `before` (the keyboard may case or space a key its own way).
    std::optional<double> waitForChange(const QString& before, const QElapsedTimer& since,
                                        std::chrono::milliseconds timeout = 5s)
    {
        while (since.elapsed() < timeout.count()) {
            m_process.waitForReadyRead(1);
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end = 0;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                if (line.startsWith("TEXT:"))
                    m_text = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
            }
            if (m_text != before)
                return double(since.nsecsElapsed()) / 1e6;
        }
        return std::nullopt;
    }
    const QString& text() const { return m_text; }

private:
    QProcess& m_process;
    QByteArray m_buffer;
    QString m_text;
};

double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line: 12 and 13 after the name.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Figures
{
    double p50 = 0, p90 = 0, worst = 0;
};

Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.isEmpty())
        return {};
    const auto at = [&](double q) { return times.at(std::min(times.size() - 1, qsizetype(q * double(times.size())))); };
    return {at(0.5), at(0.9), times.last()};
}

void pace(const QElapsedTimer& since)
{
    const qint64 left = 50 - since.elapsed();
    if (left > 0)
        QThread::msleep(quint64(left));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QByteArray(argv[1]).toInt() : 120;
    for (const char* tool : {"Xvfb", "dbus-daemon", "/usr/libexec/at-spi-bus-launcher"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() && !QFile::exists(QString::fromLatin1(tool))) {
            std::fprintf(stderr, "%s is not installed\n", tool);
            return 1;
        }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    Helper xvfb(environment);
    const auto display = startXvfb(xvfb);
    if (!display)
        return 1;
    environment.insert(QStringLiteral("DISPLAY"), *display);
    Helper bus(environment);
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    const auto address = bus.waitForLine("unix:");
    if (!address)
        return 1;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:") + QString::fromUtf8(*address));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
    Helper launcher(environment);
    launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    waitUntil([&] {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                  QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                  QStringLiteral("org.a11y.Bus.GetAddress")});
        return probe.waitForFinished(2000) && probe.exitCode() == 0;
    });
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    QProcess target;
    target.setProcessEnvironment(environment);
    target.start(QStringLiteral(MURNAVEL_FIELDTARGET_PATH), {QStringLiteral("line"), QString()});
    target.waitForStarted();
    Field field(target);
    {
        QByteArray seen;
        QElapsedTimer started;
        started.start();
        while (!seen.contains("READY") && started.elapsed() < 20000) {
            target.waitForReadyRead(50);
            seen += target.readAllStandardOutput();
        }
    }

    QProcessEnvironment keyboardEnvironment = environment;
    keyboardEnvironment.insert(QStringLiteral("HOME"), home.path());
    keyboardEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    keyboardEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    keyboardEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    QProcess keyboard;
    keyboard.setProcessEnvironment(keyboardEnvironment);
    keyboard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A quiet login launch: the hub would otherwise open and take the focus from the field.
    keyboard.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
    keyboard.waitForStarted();
    QHash<QString, QPoint> keyCentres;
    waitUntil([&] {
        keyCentres.clear();
        for (const atspinodes::Node& node : atspinodes::accessibleNodes(qint32(keyboard.processId())))
            // Letter keys show capitals at a sentence start: look them up in lower case.
            if (node.name.size() == 1 || node.name == u"space")
                keyCentres.insert(node.name.toLower(), node.extents.center());
        return keyCentres.contains(QStringLiteral("q")) && keyCentres.contains(QStringLiteral("space"));
    }, 30s);
    if (!keyCentres.contains(QStringLiteral("space"))) {
        std::fprintf(stderr, "no keys found on the keyboard\n");
        return 1;
    }
    QThread::msleep(1000);   // let the start-up work settle
    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
        for (auto it = keyCentres.cbegin(); it != keyCentres.cend(); ++it)
            std::printf("key %s at %d,%d\n", qPrintable(it.key()), it.value().x(), it.value().y());

    Display* x = XOpenDisplay(display->toLocal8Bit().constData());
    const auto keyName = [](QChar c) { return c == u' ' ? QStringLiteral("space") : QString(c); };

    // The floor: the same letters pressed straight into the field.
    QList<double> floorTimes;
    const double targetCpuBefore = cpuMs(target.processId());
    for (int i = 0; i < keys; ++i) {
        const QChar c = floorText.at(i % floorText.size());
        const KeyCode code = XKeysymToKeycode(x, c == u' ' ? XK_space : KeySym(c.unicode()));
        const QString before = field.text();
        QElapsedTimer since;
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XFlush(x);
        since.start();
        if (const auto ms = field.waitForChange(before, since))
            floorTimes.append(*ms);
        pace(since);
    }

    const double targetCpuPerKey = (cpuMs(target.processId()) - targetCpuBefore) / double(keys);

    // The road: clicks on murnavel's keys. Its prediction refreshes follow each key; the
    // pacing leaves them their time as a user's would.
    QList<double> roadTimes;
    if (qEnvironmentVariableIsSet("BENCH_DEBUG")) {
        std::printf("road starts: murnavel %lld\n", qlonglong(keyboard.processId()));
        std::fflush(stdout);
    }
    const double cpuBefore = cpuMs(keyboard.processId());
    for (int i = 0; i < keys; ++i) {
        const QChar c = roadText.at(i % roadText.size());
        const QPoint at = keyCentres.value(keyName(c));
        const QString before = field.text();
        XTestFakeMotionEvent(x, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        QElapsedTimer since;
        XFlush(x);
        since.start();
        if (const auto ms = field.waitForChange(before, since))
            roadTimes.append(*ms);
        pace(since);
    }
    // Work left after the last key: the second that starts 1 s after it must be idle.
    QThread::msleep(1000);
    const double cpuAfterOneSecond = cpuMs(keyboard.processId());
    QThread::msleep(1000);
    const double cpuAfterTwoSeconds = cpuMs(keyboard.processId());
    std::printf("field: \"%s\"\n", qPrintable(field.text()));
    const double cpuPerKey = (cpuAfterOneSecond - cpuBefore) / double(keys);

    const Figures floor = figures(floorTimes);
    const Figures road = figures(roadTimes);
    std::printf("keys: %d (floor %lld arrived, road %lld arrived)\n", keys, qlonglong(floorTimes.size()),
                qlonglong(roadTimes.size()));
    std::printf("%-6s %8s %8s %8s\n", "", "p50 ms", "p90 ms", "max ms");
    std::printf("%-6s %8.2f %8.2f %8.2f\n", "floor", floor.p50, floor.p90, floor.worst);
    std::printf("%-6s %8.2f %8.2f %8.2f\n", "road", road.p50, road.p90, road.worst);
    std::printf("road CPU per key: %.2f ms (murnavel user+system, incl. 1 s after the last key)\n", cpuPerKey);
    std::printf("field application's CPU per key of the floor: %.2f ms (for scale)\n", targetCpuPerKey);
    std::printf("CPU from 1 s to 2 s after the last key: %.0f ms (idle: a few ms at most)\n",
                cpuAfterTwoSeconds - cpuAfterOneSecond);

    XCloseDisplay(x);
    QElapsedTimer stopping;
    stopping.start();
    keyboard.terminate();
    keyboard.waitForFinished(5000);
    std::printf("SIGTERM to exit: %lld ms\n", qlonglong(stopping.elapsed()));
    target.kill();
    target.waitForFinished(2000);
    return 0;
}
