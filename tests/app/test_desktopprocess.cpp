// The real `murnavel` on a private X server with a session bus but no accessibility bus, as on
// a desktop where assistive technologies were never switched on: it starts with a clear
// message or not at all, fits its keyboard on a small screen, types without the accessibility
// layer, keeps its files owner-only, and ends at once, saved, on SIGTERM or when the display
// goes away.

#include "support/processhelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>

using namespace std::chrono_literals;
using namespace testprocess;

namespace {

constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto everyBit = ownerOnlyFolder | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QProcessEnvironment keyboardEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.remove(QStringLiteral("MURNAVEL_DEFAULTS_FILE"));
    environment.remove(QStringLiteral("MURNAVEL_DATA_DIR"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    return environment;
}

TEST(MurnavelStart, WithoutADisplayItSaysSoAndExitsWithTwo)
{
    QTemporaryDir home;
    struct Case
    {
        const char* name;
        std::optional<QString> display;
        const char* says;
        bool waylandOnly = false;
    };
    const Case cases[] = {
        {"DISPLAY names no server", QStringLiteral(":4711"), "cannot open the display \":4711\""},
        {"DISPLAY unset", std::nullopt, "no display found"},
        // No platform chosen: Qt would pick its Wayland plugin, and abort without it.
        {"Wayland only", std::nullopt, "this session has only Wayland", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = keyboardEnvironment(home);
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.waylandOnly) {
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
            environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), *c.display);
        else
            environment.remove(QStringLiteral("DISPLAY"));
        QProcess murnavel;
        murnavel.setProcessEnvironment(environment);
        murnavel.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {});
        ASSERT_TRUE(murnavel.waitForFinished(30'000));
        const QString errors = QString::fromUtf8(murnavel.readAllStandardError());
        EXPECT_EQ(murnavel.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(murnavel.exitCode(), 2) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromUtf8(c.says))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(u"Reinstalling")) << errors.toStdString();
    }
}

// Xvfb of 800 x 600 and a session bus of its own, without an accessibility bus.
class DesktopProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), ownerOnlyFolder);
        m_environment = keyboardEnvironment(m_home);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_xvfb = std::make_unique<Helper>(m_environment);
        const auto display = startXvfb(*m_xvfb, QStringLiteral("800x600x24"));
        ASSERT_TRUE(display) << "Xvfb reported no display";
        m_environment.insert(QStringLiteral("DISPLAY"), *display);
        // A session bus that starts no services: the standard one would start the accessibility
        // bus on the first question.
        const QString config = m_runtime.filePath(QStringLiteral("session.conf"));
        {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)" + m_runtime.path().toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        }
        m_bus = std::make_unique<Helper>(m_environment);
        ASSERT_TRUE(m_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}));
        const auto address = m_bus->waitForLine("unix:");
        ASSERT_TRUE(address) << "dbus-daemon reported no address";
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:") + QString::fromUtf8(*address));
        m_display = XOpenDisplay(display->toLocal8Bit().constData());
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override
    {
        if (m_keyboard.state() != QProcess::NotRunning) {
            m_keyboard.kill();
            m_keyboard.waitForFinished(5000);
        }
        if (m_display)
            XCloseDisplay(m_display);
        m_target.reset();
        m_bus.reset();
        m_xvfb.reset();
    }

    QString configFolder() const { return m_home.filePath(QStringLiteral("config/Murnavel")); }
    QString dataFolder() const { return m_home.filePath(QStringLiteral("data/Murnavel")); }

    void startKeyboard()
    {
        m_keyboard.setProcessEnvironment(m_environment);
        m_keyboard.setProcessChannelMode(QProcess::MergedChannels);
        // A quiet login launch: the hub would otherwise open and take the focus from the field.
        m_keyboard.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
        ASSERT_TRUE(m_keyboard.waitForStarted(10'000));
        ASSERT_TRUE(waitUntil([&] { return output().contains(u"Murnavel started") && keyboardFrame(); }, 30s))
            << "the keyboard did not show; it said:\n" << output().toStdString();
    }

    QString output()
    {
        m_output += m_keyboard.readAll();
        return QString::fromUtf8(m_output);
    }

    // The largest viewable top-level window of the murnavel process, in screen coordinates.
    std::optional<QRect> keyboardFrame()
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<QRect> best;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return best;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            XClassHint hint{};
            if (!XGetClassHint(m_display, children[i], &hint))
                continue;
            const bool ours = QByteArray(hint.res_name).compare("murnavel", Qt::CaseInsensitive) == 0;
            XFree(hint.res_name);
            XFree(hint.res_class);
            const QRect frame(attributes.x, attributes.y, attributes.width, attributes.height);
            if (ours && frame.width() > 200 && (!best || frame.width() * frame.height() > best->width() * best->height()))
                best = frame;
        }
        if (children)
            XFree(children);
        return best;
    }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::unique_ptr<Helper> m_xvfb;
    std::unique_ptr<Helper> m_bus;
    std::unique_ptr<Helper> m_target;
    Display* m_display = nullptr;
    QProcess m_keyboard;
    QByteArray m_output;
};

TEST_F(DesktopProcessTest, TheKeyboardFitsASmallScreenAndTypesWithoutTheAccessibilityBus)
{
    QProcessEnvironment targetEnvironment = m_environment;
    m_target = std::make_unique<Helper>(targetEnvironment);
    ASSERT_TRUE(m_target->start(QStringLiteral(MURNAVEL_FIELDTARGET_PATH), {QStringLiteral("line"), QStringLiteral("go")}));
    ASSERT_TRUE(m_target->waitForLine("READY")) << "the target application did not get the focus";
    startKeyboard();

    const QRect frame = *keyboardFrame();
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                      << frame.height();
    // The space bar: the middle of the bottom row.
    click(QPoint(frame.x() + frame.width() * 47 / 100, frame.bottom() - frame.height() * 5 / 100));
    EXPECT_TRUE(waitUntil([&] { return m_target->lastReportedText() == u"go "; }, 10s))
        << "the field shows \"" << m_target->lastReportedText().toStdString() << "\"; the keyboard said:\n"
        << output().toStdString();
    EXPECT_FALSE(output().contains(u"Waiting on Accessibility access")) << output().toStdString();
}

TEST_F(DesktopProcessTest, SigtermEndsAtOnceWithEverythingSavedOwnerOnly)
{
    // What an older version left: folders and a settings file readable by everyone.
    const auto wideFolder = ownerOnlyFolder | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::ExeOther;
    ASSERT_TRUE(QDir().mkpath(configFolder()) && QDir().mkpath(dataFolder()));
    const QString defaults = configFolder() + QStringLiteral("/defaults.json");
    {
        QFile file(defaults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "values": {"keySoundVolume": {"type": "double", "value": 0.25}}})");
    }
    for (const QString& folder : {configFolder(), dataFolder()})
        QFile::setPermissions(folder, wideFolder);
    QFile::setPermissions(defaults, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    startKeyboard();
    ::kill(pid_t(m_keyboard.processId()), SIGTERM);
    ASSERT_TRUE(m_keyboard.waitForFinished(10'000)) << output().toStdString();
    EXPECT_EQ(m_keyboard.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_keyboard.exitCode(), 0);
    EXPECT_TRUE(output().contains(u"Murnavel stopped")) << output().toStdString();

    for (const QString& folder : {configFolder(), dataFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(QFile::permissions(folder) & everyBit, ownerOnlyFolder);
    }
    EXPECT_EQ(QFile::permissions(defaults) & everyBit, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile saved(defaults);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray contents = saved.readAll();
    // The user's value survived, and the settings the keyboard writes at start are there too.
    EXPECT_TRUE(contents.contains("keySoundVolume") && contents.contains("0.25")) << contents.toStdString();
    EXPECT_TRUE(contents.contains("keyboardPanelWidth")) << contents.toStdString();
}

// A checkout in a temporary folder (a clone under /tmp): the build tree's own program starts
// without the location alert, so its tests and a developer's run do not stop on it.
TEST_F(DesktopProcessTest, TheBuildTreesProgramStartsFromATemporaryFolder)
{
    m_environment.insert(QStringLiteral("TMPDIR"), QFileInfo(QStringLiteral(MURNAVEL_EXECUTABLE_PATH)).absolutePath());
    startKeyboard();
    EXPECT_FALSE(output().contains(u"running from a temporary folder")) << output().toStdString();
}

// A copy run from a temporary folder asks first whether to go on; SIGTERM while it asks ends
// the launch (the quit came before the event loop ran, and an exit then was forgotten).
TEST_F(DesktopProcessTest, SigtermWhileTheLaunchAsksEndsIt)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/murnavel-copy-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("murnavel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), copy));
    m_keyboard.setProcessEnvironment(m_environment);
    m_keyboard.setProcessChannelMode(QProcess::MergedChannels);
    m_keyboard.start(copy, {});
    ASSERT_TRUE(m_keyboard.waitForStarted(10'000));
    ASSERT_TRUE(waitUntil([&] { return output().contains(u"running from a temporary folder"); }, 30s))
        << output().toStdString();
    ::kill(pid_t(m_keyboard.processId()), SIGTERM);
    ASSERT_TRUE(m_keyboard.waitForFinished(10'000)) << output().toStdString();
    EXPECT_EQ(m_keyboard.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_keyboard.exitCode(), 0);
    EXPECT_FALSE(output().contains(u"Murnavel started")) << output().toStdString();
    EXPECT_TRUE(output().contains(u"Murnavel stopped")) << output().toStdString();
}

TEST_F(DesktopProcessTest, TheDisplayGoingAwayEndsItSaved)
{
    startKeyboard();
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_xvfb.reset();   // as at logout: the X server goes
    ASSERT_TRUE(m_keyboard.waitForFinished(10'000)) << output().toStdString();
    EXPECT_TRUE(output().contains(u"Murnavel stopped: the display went away")) << output().toStdString();
    EXPECT_TRUE(QFileInfo::exists(configFolder() + QStringLiteral("/defaults.json")));
}

// Without a session bus a lock file keeps a second Murnavel from running beside the first, where
// each would save over the other's learned words; a killed one leaves no lock that counts.
TEST_F(DesktopProcessTest, WithoutASessionBusASecondLaunchSaysSoAndEnds)
{
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_runtime.filePath(QStringLiteral("no-bus")));
    startKeyboard();

    QProcess second;
    second.setProcessEnvironment(m_environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {QStringLiteral("--login-item")});
    ASSERT_TRUE(second.waitForFinished(30'000));
    const QString said = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(u"Murnavel is already running")) << said.toStdString();
    EXPECT_FALSE(said.contains(u"Murnavel started")) << said.toStdString();
    EXPECT_EQ(m_keyboard.state(), QProcess::Running);

    m_keyboard.kill();
    ASSERT_TRUE(m_keyboard.waitForFinished(10'000));
    m_output.clear();
    startKeyboard();
}

} // namespace
