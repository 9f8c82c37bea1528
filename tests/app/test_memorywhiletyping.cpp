// End to end on a private desktop: the keyboard's resident memory stays flat over thousands of
// clicked keys, with the accessibility bus (the field is read after every key) and without it
// (the keys go out blind). The X server's record of key presses says when the keyboard has
// caught up with the clicks.

#include "keyboardprocesstest.h"
#include "support/keypressrecorder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <X11/keysym.h>


#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

// One "<name>: <n> kB" line of the process's status, in megabytes; -1 when it is missing.
double statusMegabytes(qint64 pid, QByteArrayView name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name) && line.at(name.size()) == ':')
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// What a leak grows: the resident anonymous memory (heap, stacks). The whole resident size
// also counts the pages of mapped files (libraries, fonts, the dictionaries), which the kernel
// drops when other processes want memory (as under a parallel test run) and reads back at the
// next use, and which grow as code and dictionary pages are first touched: neither is memory
// the keyboard keeps.
double anonymousMegabytes(qint64 pid)
{
    return statusMegabytes(pid, "RssAnon");
}

// Plain prose of lower-case words: new words keep coming for a while, as in real typing.
constexpr const char* passage =
    "after the storm passed we walked along the river to see how high the water had risen and the "
    "old bridge was still standing though the fields on the far side lay under a brown lake where "
    "cows had grazed the day before a farmer told us the last flood like this came when his father "
    "was young and nobody expected to see another one so soon we stayed until the light began to fade "
    "then turned back toward the village where the baker was handing out bread to anyone who needed it ";

class MemoryWhileTyping : public KeyboardProcessTest
{
protected:
    // The keyboard shown over the field, its keys found; the hub stays closed and the privacy card
    // was seen, so that keys reach the field.
    QHash<QChar, QPoint> startOverTheField()
    {
        startWindowManager();
        startGtkTarget(QString());
        QFile defaults(m_home.filePath(u"defaults.json"_qs));
        if (!defaults.open(QIODevice::WriteOnly))
            return {};
        defaults.write(R"({"version": 1, "values": {"hasSeenPrivacyOnboarding": {"type": "boolean", "value": true}}})");
        defaults.close();
        startKeyboard();
        return typingKeys();
    }


    // Every letter key and the space bar, under lower-case names, once the keyboard shows them.
    QHash<QChar, QPoint> typingKeys()
    {
        const qint32 pid = qint32(m_keyboard.processId());
        QHash<QChar, QPoint> keys;
        EXPECT_TRUE(waitUntil([&] {
            keys.clear();
            const QHash<QString, QPoint> found = keyCentres(pid);
            for (auto it = found.cbegin(); it != found.cend(); ++it) {
                if (it.key() == u"space")
                    keys.insert(u' ', it.value());
                else if (it.key().size() == 1 && it.key().at(0).isLetter())
                    keys.insert(it.key().at(0).toLower(), it.value());
            }
            return keyboardOutput().contains(u"Murnavel started") && keys.size() == 27;
        }, 30s)) << "keys found: " << describe(accessibleNodes(pid)).toStdString();
        return keys;
    }

    // Ctrl+A, BackSpace straight to the field, as a user starts over: a field that only grows
    // would make every read of it longer.
    void clearField()
    {
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode a = XKeysymToKeycode(m_display, XK_a);
        const KeyCode backSpace = XKeysymToKeycode(m_display, XK_BackSpace);
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        XTestFakeKeyEvent(m_display, a, True, CurrentTime);
        XTestFakeKeyEvent(m_display, a, False, CurrentTime);
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XTestFakeKeyEvent(m_display, backSpace, True, CurrentTime);
        XTestFakeKeyEvent(m_display, backSpace, False, CurrentTime);
        XFlush(m_display);
    }

    // Clicks `count` keys of the passage, each once the keyboard has posted the last, and gives
    // the resident anonymous memory after every 500.
    QList<double> typeAndMeasure(const QHash<QChar, QPoint>& keys, int count)
    {
        KeyPressRecorder recorder(m_environment.value(u"DISPLAY"_qs).toLocal8Bit());
        EXPECT_TRUE(recorder.ready()) << "the X server offers no RECORD extension";
        QElapsedTimer clock;
        clock.start();
        const QString text = QString::fromLatin1(passage);
        const qint64 pid = m_keyboard.processId();
        QList<double> samples;
        qint64 ownKeys = 0;   // the presses of the field's clearing
        for (int i = 0; i < count; ++i) {
            click(keys.value(text.at(i % text.size())));
            m_target->drainOutput();
            // The next click waits for this one's key, as a hand that clicks at its own pace. A
            // completion or correction may add keys of its own, so at least one per click.
            if (!recorder.waitForPresses(size_t(i + 1 + ownKeys), 30'000, clock)) {
                ADD_FAILURE() << "the keyboard posted " << qint64(recorder.presses().size()) - ownKeys << " keys for "
                              << i + 1 << " clicks";
                return {};
            }
            if ((i + 1) % sampleEvery == 0) {
                samples.append(anonymousMegabytes(pid));
                if (i + 1 < count) {
                    clearField();
                    ownKeys += 2;
                }
            }
        }
        std::cout << "after every " << sampleEvery << " keys (MB):";
        for (const double sample : samples)
            std::cout << ' ' << sample;
        std::cout << " in " << clock.elapsed() / 1000 << " s" << std::endl;
        return samples;
    }

    static constexpr int sampleEvery = 500;
};

constexpr int keysTyped = 6000;
constexpr double allowedGrowthMb = 5.0;

// A leak grows with every key, in the first half of the run as in the second. A one-off step
// (a cache filling, the allocator opening another arena when threads meet under load) falls
// in one half only. So the growth is the slower half's pace over the whole run after the
// first 500 keys: a steady leak of the allowance fails as before, a single step does not.
double steadyGrowthMb(const QList<double>& samples)
{
    if (samples.size() < 3)
        return std::numeric_limits<double>::infinity();
    const qsizetype middle = samples.size() / 2 - 1;
    const double firstHalf = (samples[middle] - samples.first()) / double(middle);
    const double secondHalf = (samples.last() - samples[middle]) / double(samples.size() - 1 - middle);
    return std::min(firstHalf, secondHalf) * double(samples.size() - 1);
}

TEST_F(MemoryWhileTyping, StaysFlatWithTheAccessibilityBus)
{
    const QHash<QChar, QPoint> keys = startOverTheField();
    ASSERT_EQ(keys.size(), 27);
    const QList<double> samples = typeAndMeasure(keys, keysTyped);
    ASSERT_EQ(samples.size(), keysTyped / 500);
    ASSERT_GT(samples.first(), 0);
    // The field got the keys, not some other window.
    EXPECT_GT(m_target->lastReportedText().size(), 400) << m_target->lastReportedText().toStdString();
    EXPECT_LE(steadyGrowthMb(samples), allowedGrowthMb);
}

TEST_F(MemoryWhileTyping, StaysFlatWithoutIt)
{
    const QHash<QChar, QPoint> keys = startOverTheField();
    ASSERT_EQ(keys.size(), 27);
    // The same keyboard, where it was, started again with no session bus and so no accessibility:
    // its keys go out blind.
    m_keyboard.terminate();
    ASSERT_TRUE(m_keyboard.waitForFinished(10'000));
    m_output.clear();
    XCloseDisplay(m_display);
    m_display = nullptr;
    QTemporaryDir emptyRuntime;
    const QString nowhere = u"unix:path="_qs + emptyRuntime.filePath(u"none"_qs);
    QProcessEnvironment noBus;
    noBus.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, nowhere);
    noBus.insert(u"AT_SPI_BUS_ADDRESS"_qs, nowhere);
    noBus.insert(u"XDG_RUNTIME_DIR"_qs, emptyRuntime.path());
    noBus.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_qs, u"0"_qs);
    startKeyboard(noBus);
    ASSERT_TRUE(waitUntil([&] { return keyboardOutput().contains(u"Murnavel started"); }, 30s))
        << keyboardOutput().toStdString();
    const QList<double> samples = typeAndMeasure(keys, keysTyped);
    ASSERT_EQ(samples.size(), keysTyped / 500);
    ASSERT_GT(samples.first(), 0);
    EXPECT_GT(m_target->lastReportedText().size(), 400) << m_target->lastReportedText().toStdString();
    EXPECT_LE(steadyGrowthMb(samples), allowedGrowthMb);
}

} // namespace
