// End to end on a private desktop: the real `murnavel` executable shows its keyboard beside
// another application whose field has the focus; XTest clicks on the keyboard's keys type into
// that field, and the chip row offers words for the partial word. The keys and chips are found
// the way a screen reader finds them, through the keyboard process's accessible tree.

#include "keyboardprocesstest.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace std::chrono_literals;
using namespace testprocess;
using namespace atspinodes;

namespace {

class KeyboardEndToEnd : public KeyboardProcessTest
{
};

TEST_F(KeyboardEndToEnd, ClickedKeysTypeIntoTheFocusedApplication)
{
    // Mid-sentence, so that no capital starts the word.
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startKeyboard();
    const qint32 keyboardPID = qint32(m_keyboard.processId());

    // The keys show capitals until the keyboard has read the field (mid-sentence: lower case),
    // which may answer after the first paint: wait for the keys to click as they read then.
    QHash<QString, QPoint> keys;
    ASSERT_TRUE(waitUntil([&] {
        keys = keyCentres(keyboardPID);
        return keyboardOutput().contains(u"Murnavel started")
            && containsAll(keys, {QStringLiteral("h"), QStringLiteral("e"), QStringLiteral("l"), QStringLiteral("o"),
                                  QStringLiteral("space")});
    }, 30s)) << "no keyboard keys found among " << describe(accessibleNodes(keyboardPID)).toStdString()
              << "; keyboard said:\n" << keyboardOutput().toStdString();

    const auto typeKey = [&](const QString& key, const QString& expected) {
        click(keys.value(key));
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
