/*
 * Compares the log of a FakeEventPoster with the sequence of events KeyInjector should post for
 * on-screen keys and for strings. A character goes out either as a key code with flags or as
 * Unicode text, and much of the testing is about which of the two is chosen. Strings pass through
 * a character table and, for typeUnicodeText, a plan of chunks and single keys. The posting calls
 * return whether their events could be created, which the last test checks by making the poster
 * fail.
 */
#include "support/fakes/platform/fakeeventposter.h"
#include "keys/keyinjector.h"
#include "settings/keyboardkey.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 shift = 0x20000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;

KeyboardKey key(const QString& id, KeyKind kind)
{
    KeyboardKey k;
    k.id = id;
    k.label = id;
    k.kind = std::move(kind);
    return k;
}

QString joined(const QStringList& lines) { return lines.join(u" | "_s); }

} // namespace

// What one on-screen key posts, by kind, flags and layout-independent routing.
TEST(KeyInjector, TapKeyPostsWhatTheKeyEmits)
{
    struct Row
    {
        const char* name;
        KeyboardKey key;
        quint64 flags;
        // Log lines in posting order: down or up with a key code, or text down and text up with
        // the characters, followed by the flags in hex.
        QString expected;
    };
    // For the digit and virtual keys, Option alone or with Shift is spent on choosing the
    // character, so the text goes out with flags 0x0. Adding Command makes it a chord, which keeps
    // key code 0 and the joined flags 0x80000 | 0x100000 = 0x180000. Shift on a Colemak letter
    // picks F but stays in the flags. If the shifted text is empty, the key posts nothing rather
    // than falling back to its plain text.
    const QList<Row> rows{
        {"digit with Shift types the shifted symbol by key code", key(u"n.1"_s, KeyKind::character(u"1"_s, u"!"_s)), shift,
         u"down 18 0x20000 | up 18 0x20000"_s},
        {"digit without Shift", key(u"n.1"_s, KeyKind::character(u"1"_s, u"!"_s)), 0, u"down 18 0x0 | up 18 0x0"_s},
        {"Option types the Option layer as text", key(u"n.2"_s, KeyKind::character(u"2"_s, u"@"_s)), option,
         u"text down \u2122 0x0 | text up \u2122 0x0"_s},
        {"Option letter as text", key(u"a.a"_s, KeyKind::virtualKey(0, u"a"_s, u"A"_s)), option,
         u"text down \u00e5 0x0 | text up \u00e5 0x0"_s},
        {"Option-Shift letter as text", key(u"a.a"_s, KeyKind::virtualKey(0, u"a"_s, u"A"_s)), option | shift,
         u"text down \u00c5 0x0 | text up \u00c5 0x0"_s},
        {"a lone dead key types its accent", key(u"q.e"_s, KeyKind::virtualKey(14, u"e"_s, u"E"_s)), option,
         u"text down \u00b4 0x0 | text up \u00b4 0x0"_s},
        {"Option with Command stays a chord", key(u"a.a"_s, KeyKind::virtualKey(0, u"a"_s, u"A"_s)), option | command,
         u"down 0 0x180000 | up 0 0x180000"_s},
        {"Colemak letter as text", key(u"colemak.r1.2"_s, KeyKind::character(u"f"_s, u"F"_s)), 0,
         u"text down f 0x0 | text up f 0x0"_s},
        {"Colemak letter with Option by its key", key(u"colemak.r1.2"_s, KeyKind::character(u"f"_s, u"F"_s)), option,
         u"down 3 0x80000 | up 3 0x80000"_s},
        {"Shift picks the shift text", key(u"colemak.r1.2"_s, KeyKind::character(u"f"_s, u"F"_s)), shift,
         u"text down F 0x20000 | text up F 0x20000"_s},
        {"empty shift text is still picked", key(u"x.dead"_s, KeyKind::character(u"´"_s, u""_s)), shift, u""_s},
        {"virtual letter keeps its code and flags", key(u"a.a"_s, KeyKind::virtualKey(0, u"a"_s)), command,
         u"down 0 0x100000 | up 0 0x100000"_s},
        {"space is text", key(u"b.space"_s, KeyKind::space()), 0, u"text down   0x0 | text up   0x0"_s},
        {"delete", key(u"b.delete"_s, KeyKind::deleteKey()), 0, u"down 51 0x0 | up 51 0x0"_s},
        {"return", key(u"b.return"_s, KeyKind::returnKey()), 0, u"down 36 0x0 | up 36 0x0"_s},
        {"tab", key(u"b.tab"_s, KeyKind::tab()), 0, u"down 48 0x0 | up 48 0x0"_s},
        {"escape", key(u"f.esc"_s, KeyKind::escape()), 0, u"down 53 0x0 | up 53 0x0"_s},
        {"arrow up", key(u"x.up"_s, KeyKind::arrow(ArrowDirection::up)), shift, u"down 126 0x20000 | up 126 0x20000"_s},
        {"arrow down", key(u"x.down"_s, KeyKind::arrow(ArrowDirection::down)), 0, u"down 125 0x0 | up 125 0x0"_s},
        {"caps posts nothing", key(u"a.caps"_s, KeyKind::modifier(ModifierRole::capsLock)), 0, u""_s},
        {"fn posts nothing", key(u"b.fn"_s, KeyKind::functionLayerToggle()), 0, u""_s},
        {"arrow cluster posts nothing", key(u"b.arrows"_s, KeyKind::arrowCluster()), 0, u""_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeEventPoster poster;
        KeyInjector injector(&poster, &poster);
        // Posting nothing is not a failure: the rows with an empty log return true as well.
        EXPECT_TRUE(injector.tapKey(row.key, row.flags));
        EXPECT_EQ(joined(poster.keyLog()), row.expected);
    }
}

TEST(KeyInjector, MediaKeysPostSystemDefinedPressAndRelease)
{
    FakeEventPoster poster;
    KeyInjector injector(&poster, &poster);
    EXPECT_TRUE(injector.tapKey(key(u"m.v+"_s, KeyKind::media(MediaKey::volumeUp)), command));
    ASSERT_EQ(poster.events().size(), 2);
    EXPECT_EQ(poster.events()[0].kind, FakeEventPoster::Event::Kind::media);
    EXPECT_EQ(poster.events()[0].mediaKeyType, 0);
    EXPECT_TRUE(poster.events()[0].keyDown);
    EXPECT_FALSE(poster.events()[1].keyDown);
    // Command was passed in, but the release does not carry it.
    EXPECT_EQ(poster.events()[1].flags, 0u);
    poster.clear();
    injector.tapKey(key(u"m.prev"_s, KeyKind::media(MediaKey::previous)), 0);
    EXPECT_EQ(poster.events()[0].mediaKeyType, 18);
}

TEST(KeyInjector, TextOperationsRouteDigitsAndPunctuationByKeyCode)
{
    struct Row
    {
        const char* name;
        int operation; // 0 typeText, 1 typeUnicodeText, 2 typeTextPaced
        QString text;
        quint64 flags;
        QString expected;
    };
    // The same character can take different routes: a line feed is text in typeText but the return
    // key, code 36, in typeUnicodeText. For ? the table gives code 44 with Shift, which is added
    // to the caller's Command: 0x100000 | 0x20000 = 0x120000. CR LF counts as one character, so it
    // does not match the lone CR that the paced call sends as return.
    const QList<Row> rows{
        {"letter then digit", 0, u"a1"_s, 0, u"text down a 0x0 | text up a 0x0 | down 18 0x0 | up 18 0x0"_s},
        {"line feed goes as text", 0, u"\n"_s, 0, u"text down \n 0x0 | text up \n 0x0"_s},
        {"empty", 0, u""_s, 0, u""_s},
        {"shifted symbol adds Shift to the flags", 0, u"?"_s, command,
         u"down 44 0x120000 | up 44 0x120000"_s},
        {"apostrophe is not routed", 0, u"'"_s, 0, u"text down ' 0x0 | text up ' 0x0"_s},
        {"unicode plan: chunks, keys, tab and return", 1, u"Hi!\tX\n"_s, 0,
         u"text down Hi 0x0 | text up Hi 0x0 | down 18 0x20000 | up 18 0x20000 | down 48 0x0 | up 48 0x0"
         u" | text down X 0x0 | text up X 0x0 | down 36 0x0 | up 36 0x0"_s},
        {"unicode empty", 1, u""_s, 0, u""_s},
        {"paced: return and tab by key code", 2, u"a\r\t"_s, 0,
         u"text down a 0x0 | text up a 0x0 | down 36 0x0 | up 36 0x0 | down 48 0x0 | up 48 0x0"_s},
        {"paced: CR LF is one character sent as text", 2, u"\r\n"_s, 0, u"text down \r\n 0x0 | text up \r\n 0x0"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeEventPoster poster;
        KeyInjector injector(&poster, &poster);
        const bool ok = row.operation == 0 ? injector.typeText(row.text, row.flags)
                        : row.operation == 1 ? injector.typeUnicodeText(row.text, row.flags)
                                             : injector.typeTextPaced(row.text, row.flags, 0);
        EXPECT_TRUE(ok);
        EXPECT_EQ(joined(poster.keyLog()), row.expected);
    }
}

TEST(KeyInjector, UnicodeTypingPlan)
{
    using Step = UnicodeTypingStep;
    // Knows the comma alone, so the expected plans depend on this function and not on the
    // injector's own table.
    const auto lookup = [](const QString& c) -> std::optional<KeyInjector::KeyCodeAndShift> {
        if (c == u",")
            return KeyInjector::KeyCodeAndShift{43, false};
        return std::nullopt;
    };
    // The comma ends the chunk before it and becomes a key step; the space after it opens the next
    // chunk. The final line feed becomes return, with no empty chunk beside it.
    EXPECT_EQ(KeyInjector::unicodeTypingPlan(u"hello, world\n"_s, lookup),
              (QList<Step>{Step::unicode(u"hello"_s), Step::key(43, false), Step::unicode(u" world"_s), Step::returnKey()}));
    // 45 units split at the limit of 20 per chunk: 20 + 20 + 5.
    EXPECT_EQ(KeyInjector::unicodeTypingPlan(QString(45, u'x'), lookup),
              (QList<Step>{Step::unicode(QString(20, u'x')), Step::unicode(QString(20, u'x')), Step::unicode(QString(5, u'x'))}));
    EXPECT_EQ(KeyInjector::unicodeTypingPlan(u"a\r\nb\tc"_s, lookup),
              (QList<Step>{Step::unicode(u"a\r\nb"_s), Step::tab(), Step::unicode(u"c"_s)}));
    // 19 units then a two-unit emoji: the emoji starts a new chunk rather than being split.
    const QString nineteen(19, u'y');
    EXPECT_EQ(KeyInjector::unicodeTypingPlan(nineteen + u"😀"_s, lookup),
              (QList<Step>{Step::unicode(nineteen), Step::unicode(u"😀"_s)}));
    // A family emoji longer than 20 units stays whole.
    const QString family = u"👨‍👩‍👧‍👦👨‍👩‍👧‍👦"_s;
    // The string is two family emoji of 11 units each: four people of 2 units and three joiners.
    // Both together need 22, so the break falls between them at 11 and not at 20, inside the
    // second.
    EXPECT_EQ(KeyInjector::unicodeTypingPlan(family, lookup),
              (QList<Step>{Step::unicode(family.left(11)), Step::unicode(family.mid(11))}));
}

TEST(KeyInjector, RoutedCharacterTable)
{
    // Pins the table's size, so a character added to it or dropped from it needs this number
    // changed too.
    EXPECT_EQ(KeyInjector::ansiFallbackMap().size(), 40);
    struct Row { QString c; quint16 code; bool shift; };
    for (const Row& row : QList<Row>{{u"@"_s, 19, true}, {u"|"_s, 42, true}, {u"\\"_s, 42, false}, {u"~"_s, 50, true},
                                     {u"5"_s, 23, false}, {u"("_s, 25, true}, {u"{"_s, 33, true}}) {
        SCOPED_TRACE(row.c.toStdString());
        // The lookup posts nothing, so the injector needs no posters here.
        KeyInjector injector(nullptr, nullptr);
        const auto hit = injector.keyCodeAndShift(row.c);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->keyCode, row.code);
        EXPECT_EQ(hit->shift, row.shift);
    }
    // The double quote is left out along with the apostrophe, though other shifted punctuation is
    // routed.
    for (const QString& c : {u"a"_s, u"'"_s, u"\""_s, u" "_s, u"\t"_s, u"é"_s})
        EXPECT_FALSE(KeyInjector::isKeycodeRouted(c)) << c.toStdString();
}

TEST(KeyInjector, SingleKeysAndStringsGoToTheTargetProcess)
{
    FakeEventPoster poster;
    KeyInjector injector(&poster, &poster);
    // The cast picks the overload that takes a bare key code; the last argument is the target
    // process.
    EXPECT_TRUE(injector.tapKey(quint16(51), 0, 4242));
    EXPECT_TRUE(injector.postUnicodeString(u"  "_s, shift, 4242));
    EXPECT_TRUE(injector.postUnicodeString(u""_s, 0));
    // Two events for the key and two for the spaces, which travel as one string. The empty string
    // adds none and still succeeds.
    ASSERT_EQ(poster.events().size(), 4);
    for (const auto& e : poster.events())
        EXPECT_EQ(e.targetProcessID, 4242);
    EXPECT_EQ(poster.events()[2].text, u"  "_s);
    EXPECT_EQ(poster.events()[2].flags, shift);
}

// An event that cannot be created is reported, not counted as typed; a key that went down
// still gets its key-up.
TEST(KeyInjector, EventsThatCannotBeCreatedAreReportedAsFailed)
{
    FakeEventPoster poster;
    KeyInjector injector(&poster, &poster);

    poster.failNextPosts(1);
    // The single failure is used up by the key-down, and the key-up is posted regardless.
    EXPECT_FALSE(injector.tapKey(quint16(51), 0));
    EXPECT_EQ(joined(poster.keyLog()), u"up 51 0x0"_s);

    poster.clear();
    poster.failNextPosts(1);
    // A failure on the first character does not stop the rest: b is typed, and the result is still
    // false.
    EXPECT_FALSE(injector.typeText(u"ab"_s, 0));
    EXPECT_EQ(joined(poster.keyLog()), u"text down b 0x0 | text up b 0x0"_s) << "a failed Unicode key-down posts no key-up";

    poster.clear();
    poster.failNextPosts(2);
    EXPECT_FALSE(injector.tapKey(key(u"m.mute"_s, KeyKind::media(MediaKey::mute)), 0));

    poster.clear();
    poster.failNextPosts(1);
    EXPECT_FALSE(injector.typeUnicodeText(u"x1"_s, 0));
    // The failure was used up by the call before, so the same text now succeeds; an earlier error
    // does not stick to the injector.
    EXPECT_TRUE(injector.typeUnicodeText(u"x1"_s, 0));

    KeyInjector withoutMedia(&poster, nullptr);
    EXPECT_FALSE(withoutMedia.tapKey(key(u"m.mute"_s, KeyKind::media(MediaKey::mute)), 0));
}
