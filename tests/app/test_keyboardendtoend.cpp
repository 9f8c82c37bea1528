// End to end on a private desktop: the real `murnavel` executable shows its keyboard beside
// another application whose field has the focus; XTest clicks on the keyboard's keys type into
// that field, and the chip row offers words for the partial word. The keys and chips are found
// the way a screen reader finds them, through the keyboard process's accessible tree.

#include "support/atspidesktoptest.h"
#include "support/atspinodes.h"

#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace std::chrono_literals;
using namespace testprocess;
using atspinodes::Node;
using atspinodes::accessibleNodes;
using atspinodes::describe;

namespace {

class KeyboardEndToEnd : public AtspiDesktopTest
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

    void startKeyboard()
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
        m_keyboard.setProcessEnvironment(environment);
        m_keyboard.setProcessChannelMode(QProcess::MergedChannels);
        m_keyboard.start(QStringLiteral(MURNAVEL_EXECUTABLE_PATH), {});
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

    QTemporaryDir m_home;
    QProcess m_keyboard;
    QByteArray m_output;
    Display* m_display = nullptr;
};

TEST_F(KeyboardEndToEnd, ClickedKeysTypeIntoTheFocusedApplication)
{
    // Mid-sentence, so that no capital starts the word.
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startKeyboard();
    const qint32 keyboardPID = qint32(m_keyboard.processId());

    // The keyboard is on screen once its keys can be found; it has read the field by then.
    QHash<QString, QPoint> keyCentres;
    ASSERT_TRUE(waitUntil([&] {
        keyCentres.clear();
        for (const Node& node : accessibleNodes(keyboardPID))
            if (node.name.size() == 1 || node.name == u"space")
                keyCentres.insert(node.name, node.extents.center());
        return keyboardOutput().contains(u"Murnavel started") && keyCentres.contains(QStringLiteral("h"))
            && keyCentres.contains(QStringLiteral("space"));
    }, 30s)) << "no keyboard keys found among " << describe(accessibleNodes(keyboardPID)).toStdString()
              << "; keyboard said:\n" << keyboardOutput().toStdString();

    const auto typeKey = [&](const QString& key, const QString& expected) {
        click(keyCentres.value(key));
        return waitUntil([&] { return m_target->lastReportedText() == expected; }, 10s);
    };
    for (const auto& [key, expected] : {std::pair{u"h", u"Then say h"}, {u"e", u"Then say he"}, {u"l", u"Then say hel"}})
        ASSERT_TRUE(typeKey(QString::fromUtf16(key), QString::fromUtf16(expected)))
            << "after " << QString::fromUtf16(key).toStdString() << " the field shows "
            << m_target->lastReportedText().toStdString() << "\nkeyboard said:\n" << keyboardOutput().toStdString();

    // The chip row offers whole words for "hel".
    QStringList chips;
    EXPECT_TRUE(waitUntil([&] {
        chips.clear();
        for (const Node& node : accessibleNodes(keyboardPID))
            if (node.name.size() > 3 && node.name.startsWith(u"hel", Qt::CaseInsensitive))
                chips << node.name;
        return !chips.isEmpty();
    }, 10s)) << "no word chips for \"hel\"";
    std::cout << "chips for \"hel\": " << chips.join(u", ").toStdString() << std::endl;

    for (const auto& [key, expected] :
         {std::pair{u"l", u"Then say hell"}, {u"o", u"Then say hello"}, {u"space", u"Then say hello "}})
        ASSERT_TRUE(typeKey(QString::fromUtf16(key), QString::fromUtf16(expected)))
            << "after " << QString::fromUtf16(key).toStdString() << " the field shows "
            << m_target->lastReportedText().toStdString() << "\nkeyboard said:\n" << keyboardOutput().toStdString();
    EXPECT_EQ(m_target->lastReportedText(), QStringLiteral("Then say hello "));
}

} // namespace
