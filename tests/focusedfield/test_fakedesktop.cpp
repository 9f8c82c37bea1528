#include "desktopfixture.h"

// The fake desktop applies key events the way a user's typing would change a field.
using FakeDesktopKeys = DesktopTest;

namespace {

constexpr quint64 shift = KeyEventPoster::shiftFlag;
constexpr quint64 command = KeyEventPoster::commandFlag;

struct Key
{
    quint16 code;
    quint64 flags = 0;
};

} // namespace

TEST_F(FakeDesktopKeys, EditingTable)
{
    struct Case
    {
        const char* name;
        QString text;
        TextRange selection;
        QList<Key> keys;
        QString expectedText;
        TextRange expectedSelection;
        bool multiLine = false;
    };
    const QString emoji = QStringLiteral("a\U0001F600");
    const Case cases[] = {
        {"letters and shifted digits", QString(), {0, 0}, {{4, shift}, {34}, {18, shift}}, QStringLiteral("Hi!"), {3, 0}},
        {"delete removes a whole emoji", emoji, {3, 0}, {{51}}, QStringLiteral("a"), {1, 0}},
        {"delete removes a letter with its combining mark", QStringLiteral("cafe\u0301"), {5, 0}, {{51}},
         QStringLiteral("caf"), {3, 0}},
        {"forward delete", QStringLiteral("abc"), {0, 0}, {{117}}, QStringLiteral("bc"), {0, 0}},
        {"arrows step over an emoji", emoji, {3, 0}, {{123}, {123}, {124}}, emoji, {1, 0}},
        {"shift-arrows select", QStringLiteral("abcd"), {4, 0}, {{123, shift}, {123, shift}}, QStringLiteral("abcd"), {2, 2}},
        {"typing replaces the selection", QStringLiteral("abcd"), {1, 2}, {{7}}, QStringLiteral("axd"), {2, 0}},
        {"command-A then delete", QStringLiteral("all of it"), {3, 0}, {{0, command}, {51}}, QString(), {0, 0}},
        {"return does nothing in a single line", QStringLiteral("a"), {1, 0}, {{36}}, QStringLiteral("a"), {1, 0}},
        {"return breaks a multi-line field", QStringLiteral("a"), {1, 0}, {{36}, {11}}, QStringLiteral("a\nb"), {3, 0}, true},
        {"up and down keep the column", QStringLiteral("abc\ndef"), {6, 0}, {{126}}, QStringLiteral("abc\ndef"), {2, 0}, true},
        {"command-left goes to the line start", QStringLiteral("abc"), {2, 0}, {{123, command}}, QStringLiteral("abc"), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop = std::make_shared<FakeDesktop>(ownPID);
        auto field = focusedField(c.text, {.multiLine = c.multiLine});
        field->setSelection(c.selection);
        for (const auto& key : c.keys)
            desktop->applyKeyEvent(key.code, key.flags);
        EXPECT_EQ(field->text(), c.expectedText);
        EXPECT_EQ(field->selection(), c.expectedSelection);
    }
}

TEST_F(FakeDesktopKeys, CutCopyPasteGoThroughThePasteboard)
{
    auto field = focusedField(QStringLiteral("cut me"));
    field->setSelection({0, 4});
    desktop->applyKeyEvent(7, command);   // Command-X
    EXPECT_EQ(field->text(), QStringLiteral("me"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("cut "));
    desktop->applyKeyEvent(124, command);
    desktop->applyKeyEvent(9, command);   // Command-V at the end
    EXPECT_EQ(field->text(), QStringLiteral("mecut "));
    desktop->applyKeyEvent(0, command);
    desktop->applyKeyEvent(8, command);   // Command-C
    EXPECT_EQ(pasteboard->string(), QStringLiteral("mecut "));
}

TEST_F(FakeDesktopKeys, SecureAndReadOnlyFields)
{
    auto secret = focusedField(QStringLiteral("pw"), {.secure = true});
    desktop->applyKeyEvent(0, command);
    desktop->applyKeyEvent(8, command);
    EXPECT_EQ(pasteboard->string(), std::nullopt);   // a password is never copied
    EXPECT_EQ(secret->value(), std::nullopt);
    EXPECT_EQ(secret->stringForRange({0, 2}), std::nullopt);

    auto fixed = desktop->addTextField(window, {.readOnly = true}, QStringLiteral("fixed"));
    desktop->focus(fixed);
    desktop->applyUnicodeText(QStringLiteral("x"));
    desktop->applyKeyEvent(51);
    EXPECT_EQ(fixed->text(), QStringLiteral("fixed"));
    EXPECT_EQ(fixed->setSelectedText(QStringLiteral("y")), AXError::cannotComplete);
}

TEST_F(FakeDesktopKeys, PostedEventsReachOnlyTheTargetInFront)
{
    auto field = focusedField(QString());
    desktop->postUnicodeText(QStringLiteral("hi \U0001F600"), 0, true, std::nullopt);
    desktop->postUnicodeText(QStringLiteral("ignored"), 0, false, std::nullopt);   // key-up
    desktop->postKeyCode(4, 0, true, 999);   // another process, not in front
    EXPECT_EQ(field->text(), QStringLiteral("hi \U0001F600"));
    EXPECT_EQ(desktop->postedKeys(), (QStringList{QStringLiteral("hi \U0001F600"), QStringLiteral("4/0")}));
}
