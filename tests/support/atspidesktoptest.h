#pragma once

// A private desktop for end-to-end tests: its own Xvfb, session bus and accessibility bus, with
// this process's Accessibility and Workspace services on them, and a target application in
// another process (murnavel_fieldtarget) whose one field has the focus. Tests that include this
// link murnavel_desktopsession.

#include "platform/linux/atspiaccessibility.h"
#include "platform/linux/x11workspace.h"
#include "platform/service.h"
#include "support/processhelper.h"
#include "support/windowmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

inline const QString atspiBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

class AtspiDesktopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The sanitizer pass leaves them out: they spend their time in other processes, and
        // the instrumented build's slowness would press on their bounded accessibility calls.
        if (qEnvironmentVariableIsSet("MURNAVEL_SKIP_DESKTOP_TESTS"))
            GTEST_SKIP() << "desktop end-to-end tests are left out of this run (MURNAVEL_SKIP_DESKTOP_TESTS)";
        for (const char* tool : {"Xvfb", "dbus-daemon", "dbus-send"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        if (!QFileInfo(atspiBusLauncher).isExecutable())
            GTEST_SKIP() << "at-spi-bus-launcher is not installed (package at-spi2-core)";
        // The AT-SPI library binds to one accessibility bus for the life of the process.
        static bool busUsed = false;
        if (busUsed)
            GTEST_SKIP() << "AT-SPI serves one bus per process: run each end-to-end test on its own (ctest does)";
        busUsed = true;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A private runtime folder: the accessibility bus puts its socket there.
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_xvfb = std::make_unique<testprocess::Helper>(environment);
        const auto display = testprocess::startXvfb(*m_xvfb, m_screenSize);
        ASSERT_TRUE(display) << "Xvfb reported no display";
        environment.insert(QStringLiteral("DISPLAY"), *display);

        m_bus = std::make_unique<testprocess::Helper>(environment);
        ASSERT_TRUE(m_bus->start(QStringLiteral("dbus-daemon"),
                                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}));
        const auto address = m_bus->waitForLine("unix:");
        ASSERT_TRUE(address) << "dbus-daemon reported no address";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:") + QString::fromUtf8(*address));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));

        // This process talks to the same buses and X server.
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
            qputenv(name, environment.value(QString::fromLatin1(name)).toUtf8());
        qunsetenv("AT_SPI_BUS_ADDRESS");

        m_launcher = std::make_unique<testprocess::Helper>(environment);
        ASSERT_TRUE(m_launcher->start(atspiBusLauncher, {QStringLiteral("--launch-immediately")}));
        ASSERT_TRUE(testprocess::waitUntil([&] {
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                                      QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.a11y.Bus.GetAddress")});
            return probe.waitForFinished(2000) && probe.exitCode() == 0;
        })) << "the accessibility bus did not come up";

        m_ax = std::make_shared<AtspiAccessibility>();
        m_workspace = std::make_shared<X11Workspace>();
        platform::install<Accessibility>(m_ax);
        platform::install<Workspace>(m_workspace);
        // What an assistive technology does: switch the desktop's accessibility on.
        ASSERT_TRUE(m_ax->requestTrustWithPrompt());
        m_environment = environment;
    }

    void TearDown() override
    {
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        m_workspace.reset();   // closes its X connection before the server goes
        m_ax.reset();
        m_target.reset();
        m_windowManager.reset();
        m_launcher.reset();
        m_bus.reset();
        m_xvfb.reset();
    }

    // Starts the target application with one focused field and waits until it is readable;
    // `selection` ("start,length") selects part of a line field's text.
    void startTarget(const QString& kind, const QString& text, const QString& selection = {})
    {
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_target = std::make_unique<testprocess::Helper>(environment);
        ASSERT_TRUE(m_target->start(QStringLiteral(MURNAVEL_FIELDTARGET_PATH),
                                    selection.isEmpty() ? QStringList{kind, text} : QStringList{kind, text, selection}));
        ASSERT_TRUE(m_target->waitForLine("READY")) << "the target application did not get the focus";
    }

    // The same with the GTK application (murnavel_gtktarget entry): GTK takes synthetic keys
    // differently from Qt under grabs and held modifiers.
    // `kind` "webentry" answers assistive tools as a web engine's field does.
    void startGtkTarget(const QString& text, const QString& kind = QStringLiteral("entry"))
    {
        m_target = std::make_unique<testprocess::Helper>(m_environment);
        ASSERT_TRUE(m_target->start(QStringLiteral(MURNAVEL_GTKTARGET_PATH), {kind, text}));
        ASSERT_TRUE(m_target->waitForLine("READY")) << "the GTK target did not get the focus";
    }

    // Starts openbox, as many Linux desktops run: it frames managed windows, which changes where
    // clicks land and how windows are placed. Returns once it manages the screen.
    void startWindowManager()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is not installed";
        m_windowManager = std::make_unique<testprocess::Helper>(m_environment);
        ASSERT_TRUE(m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}));
        ASSERT_TRUE(testprocess::waitForWindowManager(m_environment.value(QStringLiteral("DISPLAY"))))
            << "openbox did not take the screen";
    }

    // The virtual screen, "width x height x depth"; a test sets it before SetUp.
    QString m_screenSize = QStringLiteral("1024x768x24");
    std::shared_ptr<AtspiAccessibility> m_ax;
    std::shared_ptr<X11Workspace> m_workspace;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::unique_ptr<testprocess::Helper> m_xvfb;
    std::unique_ptr<testprocess::Helper> m_bus;
    std::unique_ptr<testprocess::Helper> m_launcher;
    std::unique_ptr<testprocess::Helper> m_windowManager;
    std::unique_ptr<testprocess::Helper> m_target;
};
