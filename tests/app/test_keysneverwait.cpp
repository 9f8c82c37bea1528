// End to end on a private desktop: a clicked key goes out at once whatever the focused field's
// application is doing. The field belongs to an application that stopped answering (SIGSTOP), or
// to our own hub, whose accessibility tree is served by the very thread that posts keys. Keys are
// clicked at 50 ms; the X server's record of key presses tells when each one was posted.

#include "keyboardprocesstest.h"
#include "support/keypressrecorder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <iostream>
#include <vector>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class KeysNeverWait : public KeyboardProcessTest
{
protected:
    // The letter keys' centres, once the keyboard shows them.
    QList<QPoint> letterKeys()
    {
        const qint32 pid = qint32(m_keyboard.processId());
        QHash<QString, QPoint> keys;
        const QStringList letters{u"e"_qs, u"t"_qs, u"a"_qs, u"o"_qs, u"n"_qs, u"s"_qs, u"r"_qs, u"i"_qs};
        EXPECT_TRUE(waitUntil([&] {
            keys = keyCentres(pid);
            int found = 0;
            for (const QString& letter : letters)
                found += keys.contains(letter) || keys.contains(letter.toUpper());
            return keyboardOutput().contains(u"Murnavel started") && found == letters.size();
        }, 30s)) << "no letter keys among " << describe(accessibleNodes(pid)).toStdString();
        QList<QPoint> centres;
        for (const QString& letter : letters)
            centres << keys.value(keys.contains(letter) ? letter : letter.toUpper());
        return centres;
    }

    // Clicks 80 letters at 50 ms and expects each to be posted within 20 ms of its click, then
    // SIGTERM to end the process within a second.
    void expectKeysGoOutAtOnce(const QList<QPoint>& keys)
    {
        KeyPressRecorder recorder(m_environment.value(u"DISPLAY"_qs).toLocal8Bit());
        ASSERT_TRUE(recorder.ready()) << "the X server offers no RECORD extension";
        constexpr int clicks = 80;
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> clicked;
        for (int i = 0; i < clicks; ++i) {
            clicked.push_back(clock.elapsed());
            click(keys.at(i % keys.size()));
            recorder.pumpUntil(qint64(i + 1) * 50, clock);
        }
        recorder.pumpUntil(clock.elapsed() + 3000, clock);   // room for late keys to show up
        const auto& posted = recorder.presses();
        ASSERT_EQ(posted.size(), size_t(clicks)) << "keys posted: " << posted.size();
        std::vector<qint64> delays;
        for (int i = 0; i < clicks; ++i)
            delays.push_back(posted.at(size_t(i)) - clicked.at(size_t(i)));
        std::sort(delays.begin(), delays.end());
        const qint64 worst = delays.back();
        std::cout << "click to key posted: p50 " << delays.at(delays.size() / 2) << " ms, p90 "
                  << delays.at(delays.size() * 9 / 10) << " ms, worst " << worst << " ms" << std::endl;
        // What this guards against is a wait on another application: hundreds of milliseconds
        // (the accessibility calls' time-outs). A shared machine's scheduling adds a few.
        EXPECT_LE(delays.at(delays.size() * 9 / 10), 20);
        EXPECT_LE(worst, 60) << "the slowest key went out " << worst << " ms after its click";

        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(m_keyboard.processId()), SIGTERM);
        EXPECT_TRUE(m_keyboard.waitForFinished(1000)) << "SIGTERM was not served within a second";
        EXPECT_LE(ending.elapsed(), 1000);
    }
};

TEST_F(KeysNeverWait, WhileTheFieldsApplicationIsStopped)
{
    startWindowManager();
    startGtkTarget(QString());
    startKeyboard();
    const QList<QPoint> keys = letterKeys();
    ASSERT_FALSE(keys.isEmpty());
    // The field's application stops answering after the keyboard has seen it focused.
    ASSERT_TRUE(waitUntil([&] { return keyboardOutput().contains(u"Murnavel started"); }, 10s));
    const pid_t target = pid_t(m_target->processID());
    ASSERT_EQ(::kill(target, SIGSTOP), 0);
    expectKeysGoOutAtOnce(keys);
    ::kill(target, SIGCONT);
}

TEST_F(KeysNeverWait, WhileOurOwnHubHasTheFocus)
{
    startWindowManager();
    startGtkTarget(QString());
    {   // The privacy card, which covers the hub at its first opening, was seen before.
        QFile defaults(m_home.filePath(u"defaults.json"_qs));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"version": 1, "values": {"hasSeenPrivacyOnboarding": {"type": "boolean", "value": true}}})");
    }
    startKeyboard();
    ASSERT_FALSE(letterKeys().isEmpty());

    // A second launch shows the hub; its Dictionary page has a field to type into.
    QProcess second;
    QProcessEnvironment environment = m_keyboard.processEnvironment();
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20'000));
    const qint32 pid = qint32(m_keyboard.processId());
    QPoint dictionary;
    ASSERT_TRUE(waitUntil([&] {
        for (const Node& node : accessibleNodes(pid))
            if (node.name == u"Dictionary")
                dictionary = node.extents.center();
        return !dictionary.isNull();
    }, 20s)) << "the hub shows no Dictionary row: " << describe(accessibleNodes(pid)).toStdString();
    click(dictionary);
    // Its search field.
    QPoint field;
    ASSERT_TRUE(waitUntil([&] {
        for (const Node& node : accessibleNodes(pid))
            if (node.name == u"Search")
                field = node.extents.center();
        return !field.isNull();
    }, 20s)) << "the Dictionary page shows no search field: " << describe(accessibleNodes(pid)).toStdString();
    click(field);
    // The keyboard may have moved aside for the hub.
    expectKeysGoOutAtOnce(letterKeys());
}

} // namespace
