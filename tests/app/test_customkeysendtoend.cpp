// End to end on a private desktop: the real `murnavel` shows the user's custom keys (from a
// panels file in its data folder) under its keyboard and on a floating panel opened from the
// panels chip; XTest clicks on them type into, and scroll, another application's field. The
// keys are found by their accessible names, as a screen reader finds them.

#include "keyboardprocesstest.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

// The strip: "Say hi" types "hi ", "Scroll" pages down. A listed floating panel: "Greet"
// types "hello", "⇧1" presses Shift-1.
const QByteArray panelsFile = R"({"version": 3, "panels": [
  {"id": "00000000-0000-4000-8000-00000000F1E0", "kind": "keyboardStrip", "name": "Keyboard",
   "size": {"columns": 96, "rows": 4}, "showForApps": [], "showInList": true,
   "groups": [{"id": "B0000000-0000-4000-8000-000000000001", "name": "Mine", "colorHex": "#3A7BD5"}],
   "buttons": [
     {"id": "A0000000-0000-4000-8000-000000000001", "frame": {"x": 0, "y": 0, "width": 12, "height": 4},
      "groupID": "B0000000-0000-4000-8000-000000000001",
      "style": {"name": "Say hi", "fontSize": "medium", "textPosition": "center"},
      "action": {"type": "enterText", "text": "hi "}},
     {"id": "A0000000-0000-4000-8000-000000000002", "frame": {"x": 12, "y": 0, "width": 12, "height": 4},
      "groupID": "B0000000-0000-4000-8000-000000000001",
      "style": {"name": "Scroll", "fontSize": "medium", "textPosition": "center", "symbol": "arrow.down"},
      "action": {"type": "scroll", "direction": "down", "amount": "page"}}
   ]},
  {"id": "6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B", "kind": "floating", "name": "Greetings",
   "size": {"columns": 24, "rows": 12}, "showForApps": [], "showInList": true, "groups": [],
   "buttons": [
     {"id": "A0000000-0000-4000-8000-000000000003", "frame": {"x": 0, "y": 0, "width": 12, "height": 12},
      "style": {"name": "Greet", "fontSize": "large", "textPosition": "center"},
      "action": {"type": "enterText", "text": "hello"}},
     {"id": "A0000000-0000-4000-8000-000000000004", "frame": {"x": 12, "y": 0, "width": 12, "height": 12},
      "style": {"name": "⇧1", "fontSize": "large", "textPosition": "center", "buttonColorHex": "#F4D35E"},
      "action": {"type": "pressKeys", "chords": [{"keyCode": 18, "modifiers": 131072}]}}
   ]}
]})";

class CustomKeysEndToEnd : public KeyboardProcessTest
{
protected:
    // The panels file in the data folder and the panels chip switched on.
    void writeUserFiles()
    {
        ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("murnavel"))));
        QFile panels(m_home.filePath(QStringLiteral("murnavel/custom-panels.json")));
        ASSERT_TRUE(panels.open(QIODevice::WriteOnly));
        panels.write(panelsFile);
        QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"version": 1, "values": {"showPanelsButton": {"type": "boolean", "value": true}}})");
    }

    // The centre of the keyboard's node of that name, once it shows.
    std::optional<QPoint> waitForNode(const QString& name)
    {
        std::optional<QPoint> centre;
        waitUntil([&] {
            for (const Node& node : accessibleNodes(qint32(m_keyboard.processId())))
                if (node.name == name)
                    centre = node.extents.center();
            return centre.has_value();
        }, 30s);
        return centre;
    }

    void clickUntilField(const QString& key, const QString& expected)
    {
        const auto at = waitForNode(key);
        ASSERT_TRUE(at) << "no key " << key.toStdString() << " among "
                        << describe(accessibleNodes(qint32(m_keyboard.processId()))).toStdString()
                        << "\nkeyboard said:\n" << keyboardOutput().toStdString();
        click(*at);
        ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == expected; }, 10s))
            << "after " << key.toStdString() << " the field shows " << m_target->lastReportedText().toStdString()
            << "\nkeyboard said:\n" << keyboardOutput().toStdString();
    }
};

TEST_F(CustomKeysEndToEnd, StripKeyAndFloatingPanelKeysTypeIntoTheField)
{
    startTarget(QStringLiteral("line"), QString());
    writeUserFiles();
    startKeyboard();

    clickUntilField(QStringLiteral("Say hi"), QStringLiteral("hi "));

    // One listed panel: the chip opens it in place of the keys.
    const auto chip = waitForNode(QStringLiteral("panels"));
    ASSERT_TRUE(chip) << describe(accessibleNodes(qint32(m_keyboard.processId()))).toStdString();
    click(*chip);
    clickUntilField(QStringLiteral("Greet"), QStringLiteral("hi hello"));
    clickUntilField(QStringLiteral("⇧1"), QStringLiteral("hi hello!"));

    // Keyboard goes back to the keys and the strip.
    const auto back = waitForNode(QStringLiteral("Keyboard"));
    ASSERT_TRUE(back);
    click(*back);
    EXPECT_TRUE(waitForNode(QStringLiteral("Say hi")));
}

TEST_F(CustomKeysEndToEnd, ScrollKeyMovesTheFieldOfTheApplicationInFront)
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Line %1 of a long letter").arg(i);
    startTarget(QStringLiteral("long"), lines.join(u'\n'));
    writeUserFiles();
    startKeyboard();

    const auto scroll = waitForNode(QStringLiteral("Scroll"));
    ASSERT_TRUE(scroll) << describe(accessibleNodes(qint32(m_keyboard.processId()))).toStdString();
    click(*scroll);
    const auto moved = m_target->waitForLine("SCROLL:", 10s);
    ASSERT_TRUE(moved) << "the field did not scroll; keyboard said:\n" << keyboardOutput().toStdString();
    EXPECT_GT(moved->toInt(), 0);
    // Scrolling leaves the text alone.
    EXPECT_EQ(m_target->lastReportedText(), QString());
}

} // namespace
