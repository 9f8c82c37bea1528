// End to end on a private desktop: the real `murnavel` executable shows its keyboard beside
// another application whose field has the focus; XTest clicks on the keyboard's keys type into
// that field, and the chip row offers words for the partial word. The keys and chips are found
// the way a screen reader finds them, through the keyboard process's accessible tree.

#include "keyboardprocesstest.h"

#include <QFile>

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

// A password typed by clicking the keys into a window that shows nothing to assistive tools (a
// GTK entry with its accessibility bridge off, as `NO_AT_BRIDGE=1 zenity --password`) never
// reaches the files: nothing tells what kind of field it is, and the field another window's
// focus event named earlier is not the one the keys reach.
TEST_F(KeyboardEndToEnd, TextTypedWhereNoFieldIsKnownStaysOffTheDisk)
{
    startWindowManager();
    if (IsSkipped())
        return;
    startTarget(QStringLiteral("line"), QStringLiteral("Then say "));
    startKeyboard();
    const qint32 keyboardPID = qint32(m_keyboard.processId());
    const QString secret = QStringLiteral("plumtreevault plumtreevault ");
    QHash<QString, QPoint> keys;
    QStringList needed{QStringLiteral("space"), QStringLiteral("h")};
    for (const QChar c : secret)
        if (c != u' ' && !needed.contains(QString(c)))
            needed << QString(c);
    ASSERT_TRUE(waitUntil([&] {
        keys = keyCentres(keyboardPID);
        return keyboardOutput().contains(u"Murnavel started") && containsAll(keys, needed);
    }, 30s)) << "no keyboard keys found; keyboard said:\n" << keyboardOutput().toStdString();
    // The keyboard hears the plain field's focus and types into it.
    click(keys.value(QStringLiteral("h")));
    ASSERT_TRUE(waitUntil([&] { return m_target->lastReportedText() == u"Then say h"; }, 10s))
        << "the field shows " << m_target->lastReportedText().toStdString();

    QProcessEnvironment silent = m_environment;
    silent.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    testprocess::Helper dialog(silent);
    ASSERT_TRUE(dialog.start(QStringLiteral(MURNAVEL_GTKTARGET_PATH), {QStringLiteral("entry")}));
    ASSERT_TRUE(dialog.waitForLine("READY")) << "the window without accessibility did not get the focus";
    QString typed;
    for (const QChar c : secret) {
        typed += c;
        click(keys.value(c == u' ' ? QStringLiteral("space") : QString(c)));
        ASSERT_TRUE(waitUntil([&] { return dialog.lastReportedText().compare(typed, Qt::CaseInsensitive) == 0; }, 10s))
            << "the dialog shows " << dialog.lastReportedText().toStdString() << " after " << typed.toStdString()
            << "\nkeyboard said:\n" << keyboardOutput().toStdString();
    }

    // Quit as at a log-out: what is kept is written now.
    m_keyboard.terminate();
    ASSERT_TRUE(m_keyboard.waitForFinished(15'000));
    QFile defaults(m_home.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly)) << "no defaults file";
    const QByteArray stored = defaults.readAll().toLower();
    EXPECT_FALSE(stored.contains("plumtree")) << "the password reached the disk:\n" << stored.toStdString();
    EXPECT_FALSE(stored.contains("vault")) << "the password reached the disk:\n" << stored.toStdString();
}

} // namespace
