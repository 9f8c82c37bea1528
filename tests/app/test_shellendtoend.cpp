// End to end on a private desktop (Xvfb, session bus, accessibility bus): the real `murnavel`
// with its tray item published to a watcher this test plays, "Settings…" clicked over the
// item's menu, keys clicked into another application, and every way out (the tray's Quit,
// SIGTERM, a later launch's `--action quit`) leaving the last keys in the files. A second launch
// hands over to the first and ends; a "murnavel:" link reaches the first's sign-in.

#include "support/atspinodes.h"
#include "support/loopbackserver.h"
#include "statusnotifierwatcher.h"
#include "support/atspidesktoptest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class ShellEndToEnd : public AtspiDesktopTest
{
protected:
    void SetUp() override
    {
        AtspiDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid());
        m_proxy.answerAll(200, "{}");
    }

    void TearDown() override
    {
        if (m_murnavel.state() != QProcess::NotRunning) {
            m_murnavel.kill();
            m_murnavel.waitForFinished(3000);
        }
        if (m_display)
            XCloseDisplay(m_display);
        m_watcher.reset();
        AtspiDesktopTest::TearDown();
    }

    [[nodiscard]] QProcessEnvironment murnavelEnvironment() const
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("MURNAVEL_DEFAULTS_FILE"), defaultsPath());
        environment.insert(QStringLiteral("MURNAVEL_DATA_DIR"), dataPath());
        environment.insert(QStringLiteral("MURNAVEL_PROXY_BASE_URL"), m_proxy.baseURL().toString());
        return environment;
    }
    [[nodiscard]] QString defaultsPath() const { return m_home.filePath(QStringLiteral("defaults.json")); }
    [[nodiscard]] QString dataPath() const { return m_home.filePath(QStringLiteral("murnavel")); }

    // Plays the tray host: Qt decides at start-up whether a tray is there.
    void startTrayHost()
    {
        m_watcher = std::make_unique<StatusNotifierWatcher>(QDBusConnection::sessionBus());
        ASSERT_TRUE(m_watcher->publish()) << "could not publish the StatusNotifierWatcher";
    }

    // Starts murnavel quietly (as at login: the hub would take the focus from the field).
    void startMurnavel()
    {
        m_murnavel.setProcessEnvironment(murnavelEnvironment());
        m_murnavel.setProcessChannelMode(QProcess::MergedChannels);
        m_murnavel.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
        ASSERT_TRUE(m_murnavel.waitForStarted(10'000));
        m_display = XOpenDisplay(m_environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData());
        ASSERT_NE(m_display, nullptr);
        // Letters show capitals until the field is read (mid-sentence: lower case).
        ASSERT_TRUE(waitUntil([&] {
            m_keys = keyCentres(pid());
            return output().contains(u"Murnavel started")
                && containsAll(m_keys, {QStringLiteral("h"), QStringLiteral("e"), QStringLiteral("l"), QStringLiteral("o"),
                                        QStringLiteral("space")});
        }, 30s)) << "no keyboard keys; murnavel said:\n" << output().toStdString();
    }

    // Runs a later launch with `arguments` to its end; its exit code.
    int launchAgain(const QStringList& arguments)
    {
        QProcess again;
        again.setProcessEnvironment(murnavelEnvironment());
        again.setProcessChannelMode(QProcess::MergedChannels);
        again.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), arguments);
        if (!again.waitForStarted(10'000))
            return -1;
        waitUntil([&] { return again.state() == QProcess::NotRunning; }, 20s);
        m_secondOutput = QString::fromUtf8(again.readAll());
        return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
    }

    [[nodiscard]] qint32 pid() const { return qint32(m_murnavel.processId()); }
    [[nodiscard]] QString output()
    {
        m_output += m_murnavel.readAll();
        return QString::fromUtf8(m_output);
    }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    // Clicks "hello " into the target field, which starts with "Then say ".
    void typeHello()
    {
        QString expected = QStringLiteral("Then say ");
        for (const QString key : {u"h"_qs, u"e"_qs, u"l"_qs, u"l"_qs, u"o"_qs, u"space"_qs}) {
            expected += key == u"space" ? u" "_qs : key;
            click(m_keys.value(key));
            ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == expected; }, 10s))
                << "after " << key.toStdString() << " the field shows " << m_target->lastReportedText().toStdString()
                << "\nmurnavel said:\n" << output().toStdString();
        }
    }

    [[nodiscard]] bool hubShown()
    {
        for (const Node& node : accessibleNodes(pid()))
            if (node.name == u"Murnavel" && node.extents.width() >= 1000)
                return true;
        return false;
    }

    void expectExitedCleanly()
    {
        ASSERT_TRUE(waitUntil([&] { return m_murnavel.state() == QProcess::NotRunning; }, 20s))
            << "murnavel is still running; it said:\n" << output().toStdString();
        EXPECT_EQ(m_murnavel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_murnavel.exitCode(), 0) << output().toStdString();
    }

    // The files hold the last keys: usage counts them, the mirror ends with them, the word
    // model learned the word.
    void expectLastKeysSaved()
    {
        QFile usage(QDir(dataPath()).filePath(QStringLiteral("usage.json")));
        ASSERT_TRUE(usage.open(QIODevice::ReadOnly)) << "no usage.json";
        EXPECT_FALSE(usage.readAll().isEmpty());
        QFile defaults(defaultsPath());
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly)) << "no defaults file";
        const QByteArray json = defaults.readAll();
        const QString text = QString::fromUtf8(json);
        EXPECT_TRUE(text.contains(u"murnavel.typingMirrorTail")) << "no mirror tail saved";
        EXPECT_TRUE(QJsonDocument::fromJson(json).toJson().contains("hello ")) << "the mirror lacks the last word";
        EXPECT_TRUE(text.contains(u"murnavel.fallbackUnigrams")) << "the learned words were not written";
    }

    QTemporaryDir m_home;
    LoopbackServer m_proxy;
    std::unique_ptr<StatusNotifierWatcher> m_watcher;
    QProcess m_murnavel;
    QByteArray m_output;
    QString m_secondOutput;
    QHash<QString, QPoint> m_keys;
    Display* m_display = nullptr;
};

TEST_F(ShellEndToEnd, TraySettingsThenTypingThenQuitKeepsTheLastKeys)
{
    startTrayHost();
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startMurnavel();
    ASSERT_TRUE(waitUntil([&] { return !m_watcher->items().isEmpty(); }, 20s))
        << "no tray item was registered; murnavel said:\n" << output().toStdString();
    DBusMenuClient menu(QDBusConnection::sessionBus(), m_watcher->items().first());
    const auto entry = [&](const QString& label) -> std::optional<DBusMenuEntry> {
        for (const DBusMenuEntry& e : menu.entries())
            if (e.label == label)
                return e;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return entry(QStringLiteral("Settings…")).has_value(); }, 10s));
    QStringList labels;
    for (const DBusMenuEntry& e : menu.entries())
        labels << e.label;
    EXPECT_TRUE(labels.contains(u"Accessibility: enabled")) << labels.join(u" | ").toStdString();
    EXPECT_TRUE(labels.contains(u"Quit Murnavel"));

    EXPECT_FALSE(hubShown()) << "a quiet login launch opened the hub";
    // Typed before the hub opens: the hub takes the focus from the field.
    typeHello();
    ASSERT_TRUE(menu.click(entry(QStringLiteral("Settings…"))->id));
    ASSERT_TRUE(waitUntil([&] { return hubShown(); }, 10s)) << "the hub did not show; murnavel said:\n"
                                                            << output().toStdString();
    ASSERT_TRUE(menu.click(entry(QStringLiteral("Quit Murnavel"))->id));
    expectExitedCleanly();
    expectLastKeysSaved();
}

TEST_F(ShellEndToEnd, SecondLaunchAndLinksReachTheFirstAndSigtermKeepsTheLastKeys)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startMurnavel();
    typeHello();

    // A second launch hands over and ends; the first shows the hub.
    EXPECT_EQ(launchAgain({}), 0) << m_secondOutput.toStdString();
    ASSERT_TRUE(waitUntil([&] { return hubShown(); }, 10s)) << "the first instance did not show the hub";

    // A sign-in link goes to the first instance's sign-in, which reports it to the proxy.
    EXPECT_EQ(launchAgain({QStringLiteral("murnavel://auth?oobCode=code-1&mode=signIn")}), 0) << m_secondOutput.toStdString();
    ASSERT_TRUE(waitUntil([&] {
        for (const HttpRequest& request : m_proxy.requests())
            if (request.path() == u"/v1/funnel" && request.body.contains("email_link_opened"))
                return true;
        return false;
    }, 10s)) << "no funnel post; murnavel said:\n" << output().toStdString();
    EXPECT_FALSE(output().contains(u"code-1")) << "a sign-in link reached the log in the clear";

    ::kill(pid_t(m_murnavel.processId()), SIGTERM);
    expectExitedCleanly();
    expectLastKeysSaved();
}

TEST_F(ShellEndToEnd, TraylessActionQuitSavesTheLastKeys)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startMurnavel();
    typeHello();
    EXPECT_EQ(launchAgain({QStringLiteral("--action"), QStringLiteral("quit")}), 0) << m_secondOutput.toStdString();
    expectExitedCleanly();
    expectLastKeysSaved();
}

} // namespace
