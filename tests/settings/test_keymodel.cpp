/*
 * Checks the keyboard key model: what text a key emits under modifiers, which physical code it
 * stands for, and how keys compare and hash. Keys come from KeyboardLayout by identifier, or are
 * built by hand for shapes such as Dvorak and Colemak cells. The identifier matters in two ways,
 * as it selects the Option glyphs and its last piece can supply a letter when the key's text gives
 * no code. Absent results are std::nullopt, which the tables keep apart from empty strings and
 * from code 0.
 */
#include "settings/keyboardlayout.h"
#include "settings/keyboardoptionglyphs.h"
#include "settings/physicalkeycode.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

constexpr quint64 shift = EventFlags::maskShift;
constexpr quint64 option = EventFlags::maskAlternate;

// Returns a copy of the first key with this identifier. An unknown identifier records a failure
// and yields a default key, so the test carries on; the fatal ASSERT macros cannot be used in a
// function that returns a value.
KeyboardKey keyById(const QString& id)
{
    for (const KeyRow& row : KeyboardLayout::rows())
        for (const KeyboardKey& key : row)
            if (key.id == id)
                return key;
    ADD_FAILURE() << "no key " << id.toStdString();
    return {};
}

// Leaving out shiftText means the key has no shifted text, which is a different input from an
// empty one; the emitted glyph table tests both.
KeyboardKey characterKey(const QString& id, const QString& text, std::optional<QString> shiftText = std::nullopt)
{
    KeyboardKey k;
    k.id = id;
    k.label = text;
    k.kind = KeyKind::character(text, std::move(shiftText));
    return k;
}

} // namespace

TEST(KeyModel, LetterSuffix)
{
    // The last non-empty piece between periods counts, and only if it is a single ASCII letter,
    // returned in lower case. So "x.Q" gives q, while "dvorak.r1.3" ends in a digit and "b.space"
    // in a word, and both give nothing.
    const struct { QString id; std::optional<QChar> suffix; } cases[] = {
        {u"q.q"_s, u'q'},
        {u"z.."_s, u'z'},          // empty pieces after the periods are dropped
        {u"b.space"_s, std::nullopt},
        {u"dvorak.r1.3"_s, std::nullopt},
        {u"colemak.r1.2"_s, std::nullopt},
        {u"x.Q"_s, u'q'},
        {u"k"_s, u'k'},            // no period: the whole identifier is the piece
        {u"ab"_s, std::nullopt},
        {u"x.\u00e9"_s, std::nullopt}, // a letter, but not ASCII
        {u"..."_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(physicalLetterSuffix(c.id), c.suffix);
    }
}

TEST(KeyModel, OptionGlyphs)
{
    const auto q = KeyboardOptionGlyphs::glyphs(keyById(u"q.q"_s));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->option, u"\u0153"_s);
    EXPECT_EQ(q->optionShift, u"\u0152"_s);
    EXPECT_FALSE(q->isDeadKey);

    EXPECT_TRUE(KeyboardOptionGlyphs::glyphs(keyById(u"q.e"_s))->isDeadKey);
    // The identifier table wins over the suffix: "z.." has suffix "z" but its own row.
    EXPECT_EQ(KeyboardOptionGlyphs::glyphs(keyById(u"z.."_s))->option, u"\u2265"_s);
    EXPECT_EQ(KeyboardOptionGlyphs::glyphs(keyById(u"q.\\"_s))->option, u"\u00ab"_s);
    EXPECT_TRUE(KeyboardOptionGlyphs::glyphs(keyById(u"q.p"_s)));
    // This key types p, yet it has no Option glyphs although "q.p" has. The lookup goes by
    // identifier, not by the text of the key.
    EXPECT_FALSE(KeyboardOptionGlyphs::glyphs(characterKey(u"dvorak.r1.3"_s, u"p"_s)));
    EXPECT_FALSE(KeyboardOptionGlyphs::glyphs(characterKey(u"colemak.r1.2"_s, u"f"_s)));
    EXPECT_FALSE(KeyboardOptionGlyphs::glyphs(keyById(u"b.space"_s)));
}

TEST(KeyModel, EmittedGlyph)
{
    // The new identifier has no letter suffix, so no Option glyph can come from it, and the shift
    // label is present but empty.
    KeyboardKey emptyShiftVirtual = keyById(u"q.q"_s);
    emptyShiftVirtual.id = u"x.virt1"_s;
    emptyShiftVirtual.kind = KeyKind::virtualKey(12, u"v"_s, u""_s);

    // Option glyphs come first, with Shift choosing the second of the pair; a dead key emits
    // nothing by itself. If Option finds no glyph, the Dvorak key falls back to its shifted text,
    // P. Empty shift text differs by kind: a virtual key emits the empty string, whereas a
    // character key falls back to its plain text, c.
    const struct { const char* name; KeyboardKey key; quint64 flags; std::optional<QString> text; } cases[] = {
        {"virtual plain", keyById(u"q.q"_s), 0, u"q"_s},
        {"virtual shift", keyById(u"q.q"_s), shift, u"Q"_s},
        {"option letter", keyById(u"q.q"_s), option, u"\u0153"_s},
        {"option shift letter", keyById(u"q.q"_s), option | shift, u"\u0152"_s},
        {"dead key", keyById(u"q.e"_s), option, std::nullopt},
        {"dead key with shift", keyById(u"q.e"_s), option | shift, std::nullopt},
        {"option digit", keyById(u"n.2"_s), option, u"\u2122"_s},
        {"option shift digit", keyById(u"n.2"_s), option | shift, u"\u20ac"_s},
        {"character plain", keyById(u"n.2"_s), 0, u"2"_s},
        {"character shift", keyById(u"n.2"_s), shift, u"@"_s},
        {"space with option", keyById(u"b.space"_s), option, std::nullopt},
        {"modifier", keyById(u"z.shift"_s), 0, std::nullopt},
        {"arrow", KeyboardLayout::arrowLeft(), 0, std::nullopt},
        {"virtual empty shift label", emptyShiftVirtual, shift, u""_s},
        {"character empty shift text", characterKey(u"x.c"_s, u"c"_s, u""_s), shift, u"c"_s},
        {"character without shift text", characterKey(u"x.c"_s, u"c"_s), shift, u"c"_s},
        {"option on key without glyphs", characterKey(u"dvorak.r1.3"_s, u"p"_s, u"P"_s), option | shift, u"P"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyboardOptionGlyphs::emittedGlyph(c.key, c.flags), c.text);
    }
}

// Every dead key of the Option layer composes with the letters it has precomposed forms for,
// upper case too; anything else does not combine.
TEST(KeyModel, DeadKeysComposeIntoPrecomposedLetters)
{
    // Composition takes exactly one plain letter that has a precomposed form with the accent. A
    // letter without one (x), a digit, a space, two letters, or a letter that already carries an
    // accent all give nothing.
    const struct { const char* deadKey; const char16_t* next; std::optional<QString> composed; } cases[] = {
        {"q.e", u"e", u"\u00E9"_s},  {"q.e", u"E", u"\u00C9"_s}, {"q.u", u"u", u"\u00FC"_s},
        {"q.i", u"a", u"\u00E2"_s},  {"z.n", u"n", u"\u00F1"_s}, {"a.k", u"a", u"\u00E5"_s},
        {"a.h", u"z", u"\u017C"_s},  {"q.e", u"x", std::nullopt}, {"q.e", u"1", std::nullopt},
        {"q.e", u" ", std::nullopt},  {"q.e", u"ee", std::nullopt}, {"q.u", u"\u00E9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.deadKey) + " then " + QString::fromUtf16(c.next).toStdString());
        const auto glyphs = KeyboardOptionGlyphs::glyphs(keyById(QString::fromLatin1(c.deadKey)));
        // Fatal on purpose, because the next line dereferences the optional.
        ASSERT_TRUE(glyphs && glyphs->isDeadKey);
        EXPECT_EQ(KeyboardOptionGlyphs::composedWithDeadKey(glyphs->option, QString::fromUtf16(c.next)), c.composed);
    }
    EXPECT_EQ(KeyboardOptionGlyphs::composedWithDeadKey(u"\u00E5"_s, u"e"_s), std::nullopt) << "not an accent";
}

TEST(KeyModel, PhysicalKeyCodes)
{
    // code() goes by the key's kind and text, so the Colemak cell typing f gives 3 whatever its
    // position. codeForInjection() adds a fallback to the letter suffix: "x.s" with the text "ab"
    // has no code but injects 1, the code of s, and "x.q" with empty text injects 12. Code 0 is
    // valid, as for a, so callers must test the optional rather than compare with zero.
    const struct { const char* name; KeyboardKey key; std::optional<quint16> code; std::optional<quint16> injection; } cases[] = {
        {"virtual letter", keyById(u"a.a"_s), 0, 0},
        {"virtual F-key", keyById(u"m.f3"_s), 99, 99},
        {"digit", keyById(u"n.1"_s), 18, 18},
        {"grave", characterKey(u"x.grave"_s, u"`"_s), 50, 50},
        {"backslash", keyById(u"q.\\"_s), 42, 42},
        {"colemak cell", characterKey(u"colemak.r1.2"_s, u"f"_s), 3, 3},
        {"dvorak letter", characterKey(u"dvorak.r1.3"_s, u"p"_s), 35, 35},
        {"upper-case character is not in the map", characterKey(u"x.1"_s, u"Q"_s), std::nullopt, std::nullopt},
        {"two characters, letter suffix", characterKey(u"x.s"_s, u"ab"_s), std::nullopt, 1},
        {"two characters, no suffix", characterKey(u"x.two"_s, u"ab"_s), std::nullopt, std::nullopt},
        {"space", keyById(u"b.space"_s), std::nullopt, std::nullopt},
        {"modifier", keyById(u"z.shift"_s), std::nullopt, std::nullopt},
        {"arrow", KeyboardLayout::arrowUp(), std::nullopt, std::nullopt},
        {"empty character", characterKey(u"x.q"_s, u""_s), std::nullopt, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhysicalKeyCode::code(c.key), c.code);
        EXPECT_EQ(PhysicalKeyCode::codeForInjection(c.key), c.injection);
    }
}

TEST(KeyModel, EqualityAndHashCoverEveryField)
{
    const KeyboardKey base = keyById(u"q.q"_s);
    KeyboardKey copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(qHash(copy), qHash(base));

    // Each change alters one field of a copy of base. The three kind changes cover a missing shift
    // label, another code, and the same texts held by a character key instead of a virtual one. A
    // field added to KeyboardKey needs an entry here too.
    const std::function<void(KeyboardKey&)> changes[] = {
        [](KeyboardKey& k) { k.id = u"q.w"_s; },
        [](KeyboardKey& k) { k.label = u"Q"_s; },
        [](KeyboardKey& k) { k.shiftLabel = u""_s; },
        [](KeyboardKey& k) { k.width = 1.5; },
        [](KeyboardKey& k) { k.kind = KeyKind::virtualKey(12, u"q"_s); },            // payload shift label
        [](KeyboardKey& k) { k.kind = KeyKind::virtualKey(13, u"q"_s, u"Q"_s); },    // payload code
        [](KeyboardKey& k) { k.kind = KeyKind::character(u"q"_s, u"Q"_s); },         // case
        [](KeyboardKey& k) { k.sfSymbol = u"q"_s; },
        [](KeyboardKey& k) { k.useAccentTypography = true; },
    };
    // Base and the nine changes give at most ten distinct hashes. Requiring more than eight
    // tolerates a single collision.
    QSet<size_t> hashes{qHash(base)};
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        KeyboardKey changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
        hashes.insert(qHash(changed));
    }
    EXPECT_GT(hashes.size(), 8);   // collisions are allowed, but not wholesale
    // Modifier kinds must compare by their role as well, not just by being modifiers.
    EXPECT_EQ(KeyKind::modifier(ModifierRole::shift), KeyKind::modifier(ModifierRole::shift));
    EXPECT_NE(KeyKind::modifier(ModifierRole::shift), KeyKind::modifier(ModifierRole::option));
    EXPECT_NE(KeyKind::space(), KeyKind::tab());
}

TEST(KeyModel, EnumerationsByRawValue)
{
    // The counts pin the enumerations, so adding a case means updating the number here.
    EXPECT_EQ(allCases<ModifierRole>().size(), 5u);
    EXPECT_EQ(allCases<ArrowDirection>().size(), 4u);
    EXPECT_EQ(allCases<MediaKey>().size(), 8u);
    // Each media key must survive the trip to its raw string and back, which fails if two of them
    // share a string.
    for (const auto m : allCases<MediaKey>())
        EXPECT_EQ(fromRaw<MediaKey>(toRaw(m)), m);
    EXPECT_EQ(fromRaw<ModifierRole>(u"capsLock"), ModifierRole::capsLock);
    // Raw strings match by exact case, so "capslock" names no role.
    EXPECT_EQ(fromRaw<ModifierRole>(u"capslock"), std::nullopt);
    EXPECT_EQ(toRaw(MediaKey::playPause), u"playPause"_s);
}
