/*
 * Checks the key tables behind the on-screen keyboard: how many keys a row has, how wide it is,
 * which identifiers it uses and what chosen keys send. The first three tests read the shared rows
 * of KeyboardLayout. EveryLayoutsRows then asks KeyboardLayoutProvider for each listed layout and
 * expects the media, number and bottom rows to be those same shared rows, with just the three
 * letter rows differing. The last test takes the letter rows straight from
 * AlternativeKeyboardLayouts. Positions count from zero, so index 1 of a letter row is the key
 * after the tab, caps or shift key.
 */
#include "settings/alternativekeyboardlayouts.h"
#include "settings/keyboardlayout.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/keyboardoptionglyphs.h"

#include <QSet>

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace Qt::StringLiterals;

// The start value has to be 0.0: std::accumulate sums in the type of its start value, so a plain 0
// would cut each partial sum down to an int.
double width(const KeyRow& row)
{
    return std::accumulate(row.begin(), row.end(), 0.0, [](double sum, const KeyboardKey& k) { return sum + k.width; });
}

// Keeps the row's order, so that a slice by position can be compared with a list written out in
// full.
QStringList ids(const KeyRow& row)
{
    QStringList out;
    for (const auto& k : row)
        out.append(k.id);
    return out;
}

} // namespace

TEST(Layouts, QwertyRowsLengthsAndWidths)
{
    // Count and width are pinned separately because neither gives the other. The 14 keys of
    // qwerty1 add up to 14.35, so at least one of them is wider than 1, and the 8 keys of the
    // bottom row still span 14.05.
    const struct { const char* name; const KeyRow& row; qsizetype keys; double width; } rows[] = {
        {"media", KeyboardLayout::mediaRow(), 11, 11.0},
        {"function", KeyboardLayout::functionKeyRow(), 11, 11.0},
        {"number", KeyboardLayout::numberRow(), 14, 14.45},
        {"qwerty1", KeyboardLayout::qwertyRow1(), 14, 14.35},
        {"qwerty2", KeyboardLayout::qwertyRow2(), 13, 14.2},
        {"qwerty3", KeyboardLayout::qwertyRow3(), 12, 13.8},
        {"bottom", KeyboardLayout::bottomRow(), 8, 14.05},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.row.size(), r.keys);
        // The widths are fractions that a double cannot hold exactly, so the sum is compared with
        // a tolerance.
        EXPECT_NEAR(width(r.row), r.width, 1e-9);
        for (const auto& k : r.row)
            EXPECT_FALSE(k.useAccentTypography) << k.id.toStdString();
    }
    const auto& all = KeyboardLayout::rows();
    // An assertion that stops the test, because the next lines index up to row 5.
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[0], KeyboardLayout::mediaRow());
    EXPECT_EQ(all[5], KeyboardLayout::bottomRow());

    // Every identifier of the keyboard is unique.
    QSet<QString> seen;
    // One set spans all six rows, so an identifier repeated in a different row is caught as well
    // as one repeated within a row.
    for (const auto& row : all) {
        for (const auto& k : row) {
            EXPECT_FALSE(seen.contains(k.id)) << k.id.toStdString();
            seen.insert(k.id);
        }
    }
}

TEST(Layouts, RepresentativeQwertyKeys)
{
    const auto& row1 = KeyboardLayout::qwertyRow1();
    // A letter is a virtualKey with a key code and both of its cases, but its shiftLabel stays
    // unset. The backslash at index 13 is a character kind instead, and does carry its shifted
    // text as shiftLabel.
    EXPECT_EQ(row1[1].kind, KeyKind::virtualKey(12, u"q"_s, u"Q"_s));
    EXPECT_EQ(row1[1].shiftLabel, std::nullopt);
    EXPECT_EQ(row1[5].id, u"q.t"_s);
    EXPECT_EQ(row1[5].kind.asVirtual()->keyCode, 17);
    EXPECT_EQ(row1[13].id, u"q.\\"_s);
    EXPECT_EQ(row1[13].kind, KeyKind::character(u"\\"_s, u"|"_s));
    EXPECT_EQ(row1[13].shiftLabel, u"|"_s);
    EXPECT_EQ(KeyboardLayout::qwertyRow2()[11].kind, KeyKind::character(u"'"_s, u"\""_s));
    EXPECT_EQ(KeyboardLayout::numberRow()[2].shiftLabel, u"@"_s);
    EXPECT_EQ(KeyboardLayout::numberRow()[13].sfSymbol, u"delete.left"_s);
    EXPECT_EQ(KeyboardLayout::bottomRow()[4].label, u""_s);
    // The arrows take one position in the row, as a cluster. The single arrow keys, such as
    // arrowDown() below, come from accessors of their own.
    EXPECT_EQ(KeyboardLayout::bottomRow()[7].kind, KeyKind::arrowCluster());
    EXPECT_EQ(KeyboardLayout::mediaRow()[0].kind, KeyKind::media(MediaKey::brightnessDown));
    EXPECT_EQ(KeyboardLayout::mediaRow()[0].sfSymbol, u"sun.min"_s);
    EXPECT_EQ(KeyboardLayout::arrowDown().id, u"b.arrow.down"_s);
    EXPECT_EQ(KeyboardLayout::arrowDown().kind, KeyKind::arrow(ArrowDirection::down));
}

TEST(Layouts, FunctionLayer)
{
    // functionLayerKey() turns a media key into the F key at its place: identifier and width stay,
    // label and kind are replaced, and the shift label and symbol are dropped.
    const auto& media = KeyboardLayout::mediaRow();
    // Up to position 4 the F number is the position plus 1; from position 5 on it is the position
    // plus 2, because F6 is left out. So position 4 gives F5, 5 gives F7 and 10 gives F12.
    const struct { qsizetype position; QString label; quint16 code; } cases[] = {
        {0, u"F1"_s, 122}, {1, u"F2"_s, 120}, {2, u"F3"_s, 99}, {4, u"F5"_s, 96},
        {5, u"F7"_s, 98},   // no F6: "m.prev" becomes F7
        {8, u"F10"_s, 109}, {10, u"F12"_s, 111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // A copy, so that changing the width leaves the shared media row as it is.
        KeyboardKey given = media[c.position];
        given.width = 1.7;   // the result takes the given key's width
        const auto fn = KeyboardLayout::functionLayerKey(given);
        // The result is optional and is dereferenced below, so an empty one has to end the test
        // here.
        ASSERT_TRUE(fn);
        EXPECT_EQ(fn->id, given.id);
        EXPECT_EQ(fn->label, c.label);
        EXPECT_EQ(fn->kind, KeyKind::virtualKey(c.code, c.label));
        EXPECT_EQ(fn->width, 1.7);
        EXPECT_EQ(fn->shiftLabel, std::nullopt);
        EXPECT_EQ(fn->sfSymbol, std::nullopt);
    }
    // Keys that are not in the media row have no function layer: a key of the function row and one
    // of the number row both give an empty result.
    EXPECT_FALSE(KeyboardLayout::functionLayerKey(KeyboardLayout::functionKeyRow()[0]));
    EXPECT_FALSE(KeyboardLayout::functionLayerKey(KeyboardLayout::numberRow()[1]));
    // The provider of another layout answers with the same layer, here F10 for position 8.
    const auto provider = KeyboardLayoutProvider::forLayout(KeyboardLayoutID::azerty);
    EXPECT_EQ(provider->functionLayerKey(media[8])->label, u"F10"_s);
}

TEST(Layouts, EveryLayoutsRows)
{
    const struct {
        KeyboardLayoutID id;
        QString name;
        QString row1First, row1Last;
        QString row2First, row2Last;
        QString row3First, row3Last;
        // AZERTY has 11 keys here and the other layouts 12.
        qsizetype row3Keys;
        QString secondLetterLabel;   // the key after tab
    } layouts[] = {
        {KeyboardLayoutID::qwerty, u"QWERTY"_s, u"q.tab"_s, u"q.\\"_s, u"a.caps"_s, u"a.ret"_s, u"z.shift"_s, u"z.shift2"_s, 12, u"q"_s},
        {KeyboardLayoutID::dvorak, u"Dvorak"_s, u"dvorak.tab"_s, u"dvorak.\\"_s, u"dvorak.caps"_s, u"dvorak.ret"_s, u"dvorak.shiftL"_s, u"dvorak.shiftR"_s, 12, u"'"_s},
        {KeyboardLayoutID::colemak, u"Colemak"_s, u"colemak.tab"_s, u"colemak.\\"_s, u"colemak.caps"_s, u"colemak.ret"_s, u"colemak.shiftL"_s, u"colemak.shiftR"_s, 12, u"q"_s},
        {KeyboardLayoutID::colemakDH, u"Colemak-DH"_s, u"colemakDH.tab"_s, u"colemakDH.\\"_s, u"colemakDH.caps"_s, u"colemakDH.ret"_s, u"colemakDH.shiftL"_s, u"colemakDH.shiftR"_s, 12, u"q"_s},
        {KeyboardLayoutID::azerty, u"AZERTY"_s, u"azerty.tab"_s, u"azerty.\\"_s, u"azerty.caps"_s, u"azerty.ret"_s, u"azerty.shiftL"_s, u"azerty.shiftR"_s, 11, u"a"_s},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name.toStdString());
        const auto provider = KeyboardLayoutProvider::forLayout(l.id);
        EXPECT_EQ(provider->name(), l.name);
        const auto rows = provider->rows();
        ASSERT_EQ(rows.size(), 6);
        // These three rows are compared whole with the shared ones, which works for each layout
        // because only rows 2 to 4 belong to the layout itself.
        EXPECT_EQ(rows[0], KeyboardLayout::mediaRow());
        EXPECT_EQ(rows[1], KeyboardLayout::numberRow());
        EXPECT_EQ(rows[5], KeyboardLayout::bottomRow());
        EXPECT_EQ(rows[2].size(), 14);
        EXPECT_EQ(rows[3].size(), 13);
        EXPECT_EQ(rows[4].size(), l.row3Keys);
        EXPECT_EQ(rows[2].first().id, l.row1First);
        EXPECT_EQ(rows[2].last().id, l.row1Last);
        EXPECT_EQ(rows[3].first().id, l.row2First);
        EXPECT_EQ(rows[3].last().id, l.row2Last);
        EXPECT_EQ(rows[4].first().id, l.row3First);
        EXPECT_EQ(rows[4].last().id, l.row3Last);
        EXPECT_EQ(rows[2][1].label, l.secondLetterLabel);
        EXPECT_NEAR(width(rows[2]), 14.35, 1e-9);
        EXPECT_NEAR(width(rows[3]), 14.2, 1e-9);
        // The key that AZERTY lacks in this row is worth exactly 1.0: 13.8 - 1.0 = 12.8.
        EXPECT_NEAR(width(rows[4]), l.row3Keys == 12 ? 13.8 : 12.8, 1e-9);
        EXPECT_EQ(provider->rows(), rows);   // rebuilt, but equal
    }
}

TEST(Layouts, AlternativeLetterKeys)
{
    const auto dvorak = AlternativeKeyboardLayouts::dvorakLetterRows();
    // mid(1, 10) leaves out the tab key and the three keys at the end. The number in an identifier
    // counts the cells from zero, so it is one less than the position in the row: dvorak[0][4],
    // the p, is cell r1.3.
    EXPECT_EQ(ids(dvorak[0]).mid(1, 10),
              (QStringList{u"dvorak.r1.0"_s, u"dvorak.r1.1"_s, u"dvorak.r1.2"_s, u"dvorak.r1.3"_s, u"dvorak.r1.4"_s,
                           u"dvorak.r1.5"_s, u"dvorak.r1.6"_s, u"dvorak.r1.7"_s, u"dvorak.r1.8"_s, u"dvorak.r1.9"_s}));
    EXPECT_EQ(dvorak[0][1].kind, KeyKind::character(u"'"_s, u"\""_s));
    // A letter in a generated cell is a character kind and shows its capital as shiftLabel, unlike
    // the QWERTY letters, which are virtual keys without one.
    EXPECT_EQ(dvorak[0][4].kind, KeyKind::character(u"p"_s, u"P"_s));
    EXPECT_EQ(dvorak[0][4].shiftLabel, u"P"_s);
    EXPECT_EQ(dvorak[1][11].id, u"dvorak.r2.dash"_s);
    EXPECT_EQ(dvorak[2][1].kind, KeyKind::character(u";"_s, u":"_s));
    EXPECT_EQ(dvorak[2][10].label, u"z"_s);

    const auto colemak = AlternativeKeyboardLayouts::colemakLetterRows();
    // The identifier follows the cell, not the letter: f sits at index 3 and is therefore r1.2.
    // Some punctuation keys have a word in their identifier instead, such as semi and apos, while
    // the comma key below uses the character itself.
    EXPECT_EQ(colemak[0][3].id, u"colemak.r1.2"_s);
    EXPECT_EQ(colemak[0][3].label, u"f"_s);
    EXPECT_EQ(colemak[0][10].id, u"colemak.r1.semi"_s);
    EXPECT_EQ(colemak[1][11].id, u"colemak.r2.apos"_s);
    EXPECT_EQ(colemak[2][8].id, u"colemak.,"_s);

    QString dh;
    // Index 0 is the shift key, so the slice starts at the first letter. Joining the labels checks
    // letters and order in one comparison.
    for (const auto& k : AlternativeKeyboardLayouts::colemakDHLetterRows()[2].mid(1, 7))
        dh += k.label;
    EXPECT_EQ(dh, u"xcdvzkh"_s);

    QString az;
    // All ten cells after caps are letters, because AZERTY has m in this row.
    for (const auto& k : AlternativeKeyboardLayouts::azertyLetterRows()[1].mid(1, 10))
        az += k.label;
    EXPECT_EQ(az, u"qsdfghjklm"_s);

    // Generated cells have no letter suffix, so no Option layer.
    EXPECT_FALSE(KeyboardOptionGlyphs::glyphs(dvorak[0][4]));
    // Position 10 is the p of QWERTY, the same letter as the Dvorak key above, so the two results
    // differ by identifier and not by letter.
    EXPECT_TRUE(KeyboardOptionGlyphs::glyphs(KeyboardLayout::qwertyRow1()[10]));
}
