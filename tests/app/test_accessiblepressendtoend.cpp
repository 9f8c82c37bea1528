// End to end on a private desktop: an assistive tool finds the real keyboard's keys, an AI chip,
// a header button and the puck as push buttons by their names over AT-SPI, and their "Press"
// action does what a click does: the key types into the focused application (Qt and GTK), the
// chip opens the emoji picker, the header button minimizes the keyboard and the puck brings it
// back.

#include "keyboardprocesstest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class AccessiblePressEndToEnd : public KeyboardProcessTest
{
protected:
    [[nodiscard]] qint32 pid() const { return qint32(m_keyboard.processId()); }

    [[nodiscard]] bool shows(const QString& name)
    {
        for (const Node& node : accessibleNodes(pid()))
            if (node.name == name)
                return true;
        return false;
    }

    void waitForKeys()
    {
        ASSERT_TRUE(waitUntil([&] {
            return keyboardOutput().contains(u"Murnavel started")
                && containsAll(keyCentres(pid()), {QStringLiteral("h"), QStringLiteral("i")});
        }, 30s)) << "no keyboard keys found among " << describe(accessibleNodes(pid())).toStdString();
    }

    // Presses the keys "h" and "i" as an assistive tool, each typed into the field after `start`.
    void pressHi(const QString& start)
    {
        QString expected = start;
        for (const QString key : {QStringLiteral("h"), QStringLiteral("i")}) {
            expected += key;
            ASSERT_TRUE(pressButton(pid(), key)) << roles(key);
            ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == expected; }, 10s))
                << "after pressing " << key.toStdString() << " the field shows "
                << m_target->lastReportedText().toStdString();
        }
    }

    [[nodiscard]] std::string roles(const QString& name)
    {
        return (name + QStringLiteral(" has the roles: ") + rolesNamed(pid(), name).join(u", ")
                + QStringLiteral("\nkeyboard said:\n") + keyboardOutput())
            .toStdString();
    }
};

TEST_F(AccessiblePressEndToEnd, KeysChipsHeaderButtonsAndThePuckArePressedLikeClicks)
{
    // Mid-sentence, so that no capital starts the word.
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startKeyboard();
    ASSERT_NO_FATAL_FAILURE(waitForKeys());
    ASSERT_NO_FATAL_FAILURE(pressHi(QStringLiteral("Then say ")));

    // An AI chip: the emoji chip opens the picker with its search field.
    ASSERT_TRUE(pressButton(pid(), QStringLiteral("emoji"))) << roles(QStringLiteral("emoji"));
    EXPECT_TRUE(waitUntil([&] { return shows(QStringLiteral("Search Emoji")); }, 10s)) << "the emoji picker did not open";

    // A header button minimizes the keyboard to the puck, whose press brings it back.
    ASSERT_TRUE(pressButton(pid(), QStringLiteral("Minimize"))) << roles(QStringLiteral("Minimize"));
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("Show keyboard")) && !keyCentres(pid()).contains(u"h"_qs); }, 10s))
        << "the keyboard was not minimized: " << describe(accessibleNodes(pid())).toStdString() << "\nkeyboard said:\n"
        << keyboardOutput().toStdString() << "\nrunning: " << (m_keyboard.state() == QProcess::Running) << " exit " << m_keyboard.exitStatus() << "/" << m_keyboard.exitCode();
    ASSERT_TRUE(pressButton(pid(), QStringLiteral("Show keyboard"))) << roles(QStringLiteral("Show keyboard"));
    EXPECT_TRUE(waitUntil([&] { return keyCentres(pid()).contains(u"h"_qs); }, 10s)) << "the keyboard did not come back";
}

TEST_F(AccessiblePressEndToEnd, PressedKeysTypeIntoAGtkField)
{
    startWindowManager();
    startGtkTarget(QStringLiteral("Say "));
    startKeyboard();
    ASSERT_NO_FATAL_FAILURE(waitForKeys());
    ASSERT_NO_FATAL_FAILURE(pressHi(QStringLiteral("Say ")));
}

} // namespace
