/*
 * Drives KeyInjector through a FakeEventPoster that forwards its key events to a FakeDesktop, then
 * checks the text and selection left in the focused field. The steps build on each other: the
 * contents and caret that one call leaves are what the next call edits, so their order matters.
 */
#include "support/fakes/platform/fakedesktop.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "keys/keyinjector.h"
#include "settings/keyboardkey.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 shift = 0x20000;
constexpr quint64 command = 0x100000;

KeyboardKey key(const QString& id, KeyKind kind)
{
    KeyboardKey k;
    k.id = id;
    k.label = id;
    k.kind = std::move(kind);
    return k;
}

} // namespace

// What KeyInjector posts really edits the fake desktop's focused field, and every event is
// recorded on its way there.
TEST(KeyInjectorOnFakeDesktop, TypingEditsTheFocusedField)
{
    FakeDesktop desktop;
    const auto editor = desktop.addApplication(501, u"com.apple.TextEdit"_s, u"TextEdit"_s);
    const auto field = desktop.addTextField(desktop.addWindow(editor, u"Untitled"_s));
    desktop.focus(field);
    FakeEventPoster poster;
    poster.forwardKeysTo(&desktop);
    KeyInjector injector(&poster, &poster);

    EXPECT_TRUE(injector.typeUnicodeText(u"Hello, wörld 1"_s, 0));
    EXPECT_EQ(field->text(), u"Hello, wörld 1"_s);
    // The field's text alone cannot show which route a character took, so the log is searched for
    // key code 43 with no flags.
    EXPECT_TRUE(poster.keyLog().contains(u"down 43 0x0"_s)) << "the comma went by its key";

    EXPECT_TRUE(injector.tapKey(key(u"a.a"_s, KeyKind::virtualKey(0, u"a"_s)), command));
    EXPECT_EQ(field->selection().length, field->text().size()) << "Command-A selects all";
    EXPECT_TRUE(injector.tapKey(key(u"b.delete"_s, KeyKind::deleteKey()), 0));
    EXPECT_EQ(field->text(), QString());

    EXPECT_TRUE(injector.typeText(u"ac"_s, 0));
    // After ac the caret stands at the end; one step left puts it between a and c, so the shifted
    // 1 lands there and gives a!c.
    EXPECT_TRUE(injector.tapKey(key(u"x.left"_s, KeyKind::arrow(ArrowDirection::left)), 0));
    EXPECT_TRUE(injector.tapKey(key(u"n.1"_s, KeyKind::character(u"1"_s, u"!"_s)), shift));
    EXPECT_EQ(field->text(), u"a!c"_s);

    // A posted event that could not be created types nothing and is reported.
    poster.failNextPosts(2);
    EXPECT_FALSE(injector.typeText(u"z"_s, 0));
    EXPECT_EQ(field->text(), u"a!c"_s);
}
