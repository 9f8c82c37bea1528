/*
 * Drives the key catalog in both directions, from a catalog entry to the key code that types it
 * and from a key code back to an entry or a printed label. The layouts are hand-built tables, so
 * the results don't depend on the keyboard of the machine running the tests. The US table is built
 * from the ANSI codes, the German and French ones are edited copies of it, and the Cyrillic one
 * starts empty. A missing layout is passed as nullopt, which leaves the ANSI codes to answer.
 */
#include "panelstest.h"

#include "panels/keychord.h"
#include "panels/panelkeycatalog.h"

using namespace PanelKeyCatalog;

namespace {

// Each mask is a separate bit, so chords combine them with |. Control and command share the label
// Ctrl, which is printed once when both are set.
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 shift = 0x20000;
constexpr quint64 command = 0x100000;

// 26 letters, 10 digits and 11 punctuation marks make 47 characters, the same number as the
// character entries that open the catalog (indexes 0 to 46).
const QString catalogCharacters = u"abcdefghijklmnopqrstuvwxyz0123456789-=[]\\;',./`"_s;

Entry catalogEntry(const QString& id)
{
    for (const Entry& e : entries())
        if (e.id == id)
            return e;
    // ADD_FAILURE marks the test as failed but doesn't stop it, so the caller goes on with a
    // default Entry and its later comparisons may fail too.
    ADD_FAILURE() << "no entry " << id.toStdString();
    return {};
}

// The US layout as the system would report it: the catalog's characters on their ANSI codes,
// letters upper-cased with Shift.
LayoutTable usLayout()
{
    LayoutTable t;
    for (const QChar c : catalogCharacters) {
        // The result is dereferenced unchecked, so catalogCharacters may hold only characters that
        // ansiKeyCode knows.
        const quint16 code = *ansiKeyCode(c);
        t.unshifted.insert(code, c);
        if (c.isLetter())
            t.shifted.insert(code, c.toUpper());
    }
    // Space is a named key and not one of catalogCharacters, so the loop doesn't add it.
    t.unshifted.insert(49, u' ');
    return t;
}

LayoutTable qwertz()
{
    LayoutTable t = usLayout();
    // Code 6 is z on ANSI and 16 is y, so these four lines swap the two letters at both Shift
    // levels.
    t.unshifted[16] = u'z';
    t.shifted[16] = u'Z';
    t.unshifted[6] = u'y';
    t.shifted[6] = u'Y';
    t.unshifted[33] = u'ü';
    t.shifted[33] = u'Ü';
    return t;
}

// Digits only with Shift: the top row types "&é\"'(-è_çà" unshifted.
LayoutTable azerty()
{
    LayoutTable t = usLayout();
    const QString unshiftedTop = u"&é\"'(§è!çà"_s;
    const QString digits = u"1234567890"_s;
    for (int i = 0; i < 10; ++i) {
        // The two strings are matched by index: "1" has code 18, which then types & alone and 1
        // with Shift.
        const quint16 code = *ansiKeyCode(digits.at(i));
        t.unshifted[code] = unshiftedTop.at(i);
        t.shifted[code] = digits.at(i);
    }
    return t;
}

LayoutTable cyrillic()
{
    // Starting from an empty table leaves digits and space without any mapping, which the fallback
    // cases rely on.
    LayoutTable t;
    const QString russian = u"фисвуапршолдьтщзйкыегмцчня"_s;   // what a…z's keys type
    const QString latin = u"abcdefghijklmnopqrstuvwxyz"_s;
    for (int i = 0; i < 26; ++i) {
        const quint16 code = *ansiKeyCode(latin.at(i));
        t.unshifted.insert(code, russian.at(i));
        t.shifted.insert(code, russian.at(i).toUpper());
    }
    return t;
}

} // namespace

TEST(PanelKeyCatalog, CatalogListsItsKeysInOrder)
{
    ASSERT_EQ(entries().size(), 73);
    EXPECT_EQ(entries().at(0), (Entry{u"char-a"_s, u"A"_s, u"A"_s, Kind::ofCharacter(u'a')}));
    // Index 36 follows 26 letters and 10 digits, so it is the first punctuation mark; 46 is the
    // last character and 47 the first named key.
    EXPECT_EQ(entries().at(36).id, u"char--"_s);
    EXPECT_EQ(entries().at(46), (Entry{u"char-`"_s, u"`"_s, u"`"_s, Kind::ofCharacter(u'`')}));
    EXPECT_EQ(entries().at(47), (Entry{u"space"_s, u"Space"_s, u"Space"_s, Kind::named(49)}));
    EXPECT_EQ(catalogEntry(u"escape"_s), (Entry{u"escape"_s, u"Escape"_s, u"Esc"_s, Kind::named(53)}));
    EXPECT_EQ(catalogEntry(u"left"_s).menuLabel, u"← Left arrow"_s);
    EXPECT_EQ(entries().last(), (Entry{u"f12"_s, u"F12"_s, u"F12"_s, Kind::named(111)}));

    EXPECT_EQ(letterKeyCodes().size(), 26);
    EXPECT_TRUE(letterKeyCodes().contains(6));
    EXPECT_FALSE(letterKeyCodes().contains(18));   // the 1 key

    QStringList names;
    for (const ModifierName& m : modifierOrder())
        names << m.name;
    EXPECT_EQ(names, (QStringList{u"Ctrl"_s, u"Alt"_s, u"Shift"_s}));
    EXPECT_EQ(currentLayout(), std::nullopt);
}

TEST(PanelKeyCatalog, ChordLabels)
{
    // A code the layout maps is judged by the layout alone: 33 on QWERTZ gives ü and ends as "Key
    // 33". A code the layout lacks, such as 29 on the Cyrillic table, falls back to ANSI. On
    // AZERTY, 18 types & unshifted, which has no entry, so the shifted 1 supplies the label.
    const std::optional<LayoutTable> none;
    const struct
    {
        KeyChord chord;
        std::optional<LayoutTable> layout;
        QString label;
    } cases[] = {
        {{49, 0}, none, u"Space"_s},
        {{53, 0}, none, u"Esc"_s},
        {{123, 0}, none, u"←"_s},
        {{122, control | shift}, none, u"Ctrl+Shift+F1"_s},
        {{6, command | shift}, usLayout(), u"Ctrl+Shift+Z"_s},   // Command posts Control
        {{6, command | option | control | shift | 0x800000 | 0x1}, none, u"Ctrl+Alt+Shift+Z"_s},
        {{0, 0x800000}, none, u"A"_s},   // the function-key flag has no name
        {{200, 0}, none, u"Key 200"_s},
        {{200, 0}, usLayout(), u"Key 200"_s},
        {{16, 0}, qwertz(), u"Z"_s},
        {{33, 0}, qwertz(), u"Key 33"_s},   // ü is not in the catalog, though ANSI has [ there
        {{18, 0}, azerty(), u"1"_s},
        {{0, 0}, cyrillic(), u"Key 0"_s},
        {{29, 0}, cyrillic(), u"0"_s},   // the layout types nothing there: ANSI answers
        {{49, command}, cyrillic(), u"Ctrl+Space"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(c.chord.displayString(c.layout), c.label);
    }
}

TEST(PanelKeyCatalog, ResolveFollowsTheLayoutAndFallsBackToANSI)
{
    // Two keys now compete for q and for x. For q both are unshifted, so 5 wins over 12; for x the
    // unshifted 7 wins although the shifted 2 is the smaller code.
    LayoutTable doubled = usLayout();
    doubled.unshifted[5] = u'q';   // q on 5 as well as 12
    doubled.shifted[2] = u'x';     // x with Shift on 2, without on 7

    const Entry z = catalogEntry(u"char-z"_s);
    const Entry one = catalogEntry(u"char-1"_s);
    const Entry a = catalogEntry(u"char-a"_s);
    const Entry f1 = catalogEntry(u"f1"_s);
    const struct
    {
        const char* name;
        Entry entry;
        std::optional<LayoutTable> layout;
        // The second member tells whether Shift must be held with the code, as in {18, true} for 1
        // on AZERTY.
        Resolved expected;
    } cases[] = {
        {"z on QWERTZ", z, qwertz(), {16, false}},
        {"z without a layout", z, std::nullopt, {6, false}},
        {"1 on AZERTY needs Shift", one, azerty(), {18, true}},
        {"Latin letter on a Cyrillic layout", a, cyrillic(), {0, false}},
        {"the smaller code wins", catalogEntry(u"char-q"_s), doubled, {5, false}},
        {"unshifted beats shifted", catalogEntry(u"char-x"_s), doubled, {7, false}},
        {"named keys ignore the layout", f1, cyrillic(), {122, false}},
        {"a character outside the ANSI table", Entry{u"char-é"_s, u"É"_s, u"É"_s, Kind::ofCharacter(u'é')},
         std::nullopt, {49, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve(c.entry, c.layout), c.expected);
    }
    // The way back from code to entry: 16 under QWERTZ and 6 without a layout both lead to z, and
    // 49 is Space although the Cyrillic table doesn't map it.
    EXPECT_EQ(entry(16, qwertz()), z);
    EXPECT_EQ(entry(6, std::nullopt), z);
    EXPECT_EQ(entry(49, cyrillic()), catalogEntry(u"space"_s));
}
