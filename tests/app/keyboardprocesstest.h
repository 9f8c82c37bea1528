#pragma once

// The real `murnavel` executable on the private desktop of an AT-SPI end-to-end test, with
// XTest clicks at screen points.

#include "support/atspinodes.h"
#include "support/atspidesktoptest.h"

#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

class KeyboardProcessTest : public AtspiDesktopTest
{
protected:
    void TearDown() override
    {
        if (m_keyboard.state() != QProcess::NotRunning) {
            m_keyboard.terminate();
            if (!m_keyboard.waitForFinished(5000))
                m_keyboard.kill();
            m_keyboard.waitForFinished(3000);
        }
        if (m_display)
            XCloseDisplay(m_display);
        AtspiDesktopTest::TearDown();
    }

    // Starts the program on the private desktop, with `extra` added to its environment.
    void startKeyboard(const QProcessEnvironment& extra = {})
    {
        ASSERT_TRUE(m_home.isValid());
        QProcessEnvironment environment = m_environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("MURNAVEL_DEFAULTS_FILE"), m_home.filePath(QStringLiteral("defaults.json")));
        environment.insert(QStringLiteral("MURNAVEL_DATA_DIR"), m_home.filePath(QStringLiteral("murnavel")));
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        m_keyboard.setProcessEnvironment(environment);
        m_keyboard.setProcessChannelMode(QProcess::MergedChannels);
        // A quiet login launch: the hub would otherwise open and take the focus from the field.
        m_keyboard.start(m_program, {QStringLiteral("--login-item")});
        ASSERT_TRUE(m_keyboard.waitForStarted(10'000));
        m_display = XOpenDisplay(m_environment.value(QStringLiteral("DISPLAY")).toLocal8Bit().constData());
        ASSERT_NE(m_display, nullptr);
    }

    [[nodiscard]] QString keyboardOutput()
    {
        m_output += m_keyboard.readAll();
        return QString::fromUtf8(m_output);
    }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    // The program startKeyboard() runs.
    QString m_program = QStringLiteral(MURNAVEL_EXECUTABLE_PATH);
    QTemporaryDir m_home;
    QProcess m_keyboard;
    QByteArray m_output;
    Display* m_display = nullptr;
};
