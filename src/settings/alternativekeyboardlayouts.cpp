/*
 * Builds the three key rows of each layout by joining shared end pieces to the letters that
 * differ. A layout function picks a prefix, passes it to the helpers and returns its rows in top,
 * home, bottom order. No state is shared: each call makes fresh rows from constants. Ids stay
 * distinct within a layout because numbered keys sit under a row part such as ".r1", while the
 * other keys end in a name or character of their own.
 */
#include "settings/alternativekeyboardlayouts.h"

namespace {

// Serves the keys that show a name and a symbol, such as tab and return. It sets no shiftLabel, so
// that field keeps its default.
KeyboardKey fixedKey(const QString& id, const QString& label, double width, KeyKind kind, const QString& symbol)
{
    KeyboardKey k;
    k.id = id;
    k.label = label;
    k.width = width;
    k.kind = std::move(kind);
    k.sfSymbol = symbol;
    return k;
}

// The two texts go in twice, as the captions and inside the kind. Taking both from the same
// arguments keeps what the cap shows in step with what the kind carries. Width and symbol keep
// their defaults.
KeyboardKey charKey(const QString& id, const QString& label, const QString& shift)
{
    KeyboardKey k;
    k.id = id;
    k.label = label;
    k.shiftLabel = shift;
    k.kind = KeyKind::character(label, shift);
    return k;
}

KeyboardKey shiftKey(const QString& id)
{
    return fixedKey(id, QStringLiteral("shift"), 1.9, KeyKind::modifier(ModifierRole::shift), QStringLiteral("shift"));
}

// Dvorak cells mix punctuation and letters, so each cell names its own shift text.
KeyRow cells(const QString& ns, std::initializer_list<std::pair<const char16_t*, const char16_t*>> list)
{
    KeyRow row;
    // The counter ends each id: under "dvorak.r1" the apostrophe gets "dvorak.r1.0" and p gets
    // "dvorak.r1.3". Inserting a cell therefore changes the ids of the cells after it.
    int i = 0;
    for (const auto& [label, shift] : list)
        row.append(charKey(ns + QLatin1Char('.') + QString::number(i++), QString::fromUtf16(label), QString::fromUtf16(shift)));
    return row;
}

} // namespace

namespace AlternativeKeyboardLayouts {

KeyboardKey tab(const QString& ns)
{
    return fixedKey(ns + QStringLiteral(".tab"), QStringLiteral("tab"), 1.35, KeyKind::tab(), QStringLiteral("arrow.right.to.line"));
}

KeyRow row1RightEdge(const QString& ns)
{
    return {charKey(ns + QStringLiteral(".["), QStringLiteral("["), QStringLiteral("{")),
            charKey(ns + QStringLiteral(".]"), QStringLiteral("]"), QStringLiteral("}")),
            charKey(ns + QStringLiteral(".\\"), QStringLiteral("\\"), QStringLiteral("|"))};
}

KeyRow row3RightPunctuation(const QString& ns)
{
    return {charKey(ns + QStringLiteral(".,"), QStringLiteral(","), QStringLiteral("<")),
            charKey(ns + QStringLiteral(".."), QStringLiteral("."), QStringLiteral(">")),
            charKey(ns + QStringLiteral("./"), QStringLiteral("/"), QStringLiteral("?"))};
}

// Makes one key per UTF-16 unit, so a letter that needs a surrogate pair would split into two
// keys. Ids are numbered as in cells(), and an empty view gives an empty row.
KeyRow lowercaseLetters(const QString& ns, QStringView chars)
{
    KeyRow row;
    row.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QString letter(chars[i]);
        row.append(charKey(ns + QLatin1Char('.') + QString::number(i), letter, letter.toUpper()));
    }
    return row;
}

KeyRow buildRow2(const QString& ns, const KeyRow& cells, const KeyRow& rightEdge)
{
    KeyRow row;
    row.append(fixedKey(ns + QStringLiteral(".caps"), QStringLiteral("caps lock"), 1.6, KeyKind::modifier(ModifierRole::capsLock),
                        QStringLiteral("capslock")));
    row.append(cells);
    row.append(rightEdge);
    row.append(fixedKey(ns + QStringLiteral(".ret"), QStringLiteral("return"), 1.6, KeyKind::returnKey(), QStringLiteral("return")));
    return row;
}

// rightPunct may be empty, as it is for Dvorak, whose punctuation already stands among its cells;
// the right shift then follows the last cell directly.
KeyRow buildRow3(const QString& ns, const KeyRow& cells, const KeyRow& rightPunct)
{
    KeyRow row;
    row.append(shiftKey(ns + QStringLiteral(".shiftL")));
    row.append(cells);
    row.append(rightPunct);
    row.append(shiftKey(ns + QStringLiteral(".shiftR")));
    return row;
}

// The rows hold 14, 13 and 12 keys: tab, ten cells and three edge keys; caps lock, ten letters,
// dash and return; ten cells between two shifts.
QList<KeyRow> dvorakLetterRows()
{
    const QString ns = QStringLiteral("dvorak");
    KeyRow row1{tab(ns)};
    row1.append(cells(ns + QStringLiteral(".r1"), {{u"'", u"\""}, {u",", u"<"}, {u".", u">"}, {u"p", u"P"}, {u"y", u"Y"},
                                    {u"f", u"F"}, {u"g", u"G"}, {u"c", u"C"}, {u"r", u"R"}, {u"l", u"L"}}));
    row1.append(row1RightEdge(ns));
    const KeyRow row2 = buildRow2(ns, lowercaseLetters(ns + QStringLiteral(".r2"), u"aoeuidhtns"),
                                  {charKey(ns + QStringLiteral(".r2.dash"), QStringLiteral("-"), QStringLiteral("_"))});
    const KeyRow row3 = buildRow3(ns,
                                  cells(ns + QStringLiteral(".r3"), {{u";", u":"}, {u"q", u"Q"}, {u"j", u"J"}, {u"k", u"K"},
                                                      {u"x", u"X"}, {u"b", u"B"}, {u"m", u"M"}, {u"w", u"W"},
                                                      {u"v", u"V"}, {u"z", u"Z"}}),
                                  {});
    return {row1, row2, row3};
}

namespace {

// Colemak and Colemak-DH differ only in their letters.
QList<KeyRow> colemakFamily(const QString& ns, QStringView row1Letters, QStringView row2Letters,
                            QStringView row3Letters)
{
    KeyRow row1{tab(ns)};
    row1.append(lowercaseLetters(ns + QStringLiteral(".r1"), row1Letters));
    // Both callers pass nine letters for this row, so the semicolon fills the tenth place and the
    // row reaches 14 keys, as in Dvorak.
    row1.append(charKey(ns + QStringLiteral(".r1.semi"), QStringLiteral(";"), QStringLiteral(":")));
    row1.append(row1RightEdge(ns));
    const KeyRow row2 = buildRow2(ns, lowercaseLetters(ns + QStringLiteral(".r2"), row2Letters),
                                  {charKey(ns + QStringLiteral(".r2.apos"), QStringLiteral("'"), QStringLiteral("\""))});
    const KeyRow row3 = buildRow3(ns, lowercaseLetters(ns + QStringLiteral(".r3"), row3Letters), row3RightPunctuation(ns));
    return {row1, row2, row3};
}

} // namespace

QList<KeyRow> colemakLetterRows()
{
    return colemakFamily(QStringLiteral("colemak"), u"qwfpgjluy", u"arstdhneio", u"zxcvbkm");
}

QList<KeyRow> colemakDHLetterRows()
{
    // A prefix of its own keeps these ids apart from Colemak's, although both sets of rows are
    // built alike.
    return colemakFamily(QStringLiteral("colemakDH"), u"qwfpbjluy", u"arstgmneio", u"xcdvzkh");
}

QList<KeyRow> azertyLetterRows()
{
    const QString ns = QStringLiteral("azerty");
    KeyRow row1{tab(ns)};
    row1.append(lowercaseLetters(ns + QStringLiteral(".r1"), u"azertyuiop"));
    row1.append(row1RightEdge(ns));
    const KeyRow row2 = buildRow2(ns, lowercaseLetters(ns + QStringLiteral(".r2"), u"qsdfghjklm"),
                                  {charKey(ns + QStringLiteral(".r2.apos"), QStringLiteral("'"), QStringLiteral("\""))});
    // Six letters and three punctuation keys between the shifts make 11 keys here, against 12 in
    // the other layouts.
    const KeyRow row3 = buildRow3(ns, lowercaseLetters(ns + QStringLiteral(".r3"), u"wxcvbn"), row3RightPunctuation(ns));
    return {row1, row2, row3};
}

} // namespace AlternativeKeyboardLayouts
