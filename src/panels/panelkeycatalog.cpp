/*
 * Builds one fixed list of keys and translates between its entries and key codes in both
 * directions. resolve turns an entry into a code and entry turns a code back into an entry; both
 * consult an optional layout first for characters and fall back on one built-in ANSI table. Lists
 * and derived maps are static locals, built on first use and only read afterwards. currentLayout
 * returns none, so passing its result on selects the ANSI mapping.
 */
#include "panels/panelkeycatalog.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <utility>

namespace PanelKeyCatalog {

namespace {

// The catalog's characters on the Mac's US ANSI keyboard (kVK_ANSI_*).
constexpr std::array<std::pair<char, quint16>, 47> ansiTable{{
    {'a', 0},  {'b', 11}, {'c', 8},  {'d', 2},  {'e', 14}, {'f', 3},   {'g', 5},  {'h', 4},  {'i', 34}, {'j', 38},
    {'k', 40}, {'l', 37}, {'m', 46}, {'n', 45}, {'o', 31}, {'p', 35},  {'q', 12}, {'r', 15}, {'s', 1},  {'t', 17},
    {'u', 32}, {'v', 9},  {'w', 13}, {'x', 7},  {'y', 16}, {'z', 6},   {'0', 29}, {'1', 18}, {'2', 19}, {'3', 20},
    {'4', 21}, {'5', 23}, {'6', 22}, {'7', 26}, {'8', 28}, {'9', 25},  {'-', 27}, {'=', 24}, {'[', 33}, {']', 30},
    {'\\', 42}, {';', 41}, {'\'', 39}, {',', 43}, {'.', 47}, {'/', 44}, {'`', 50},
}};

// Derived from ansiTable so that both directions agree. The codes in the table are distinct, so no
// character is lost in the inverse.
const QHash<quint16, QChar>& ansiCharacters()
{
    static const QHash<quint16, QChar> inverse = [] {
        QHash<quint16, QChar> map;
        for (const auto& [c, code] : ansiTable)
            map.insert(code, QChar::fromLatin1(c));
        return map;
    }();
    return inverse;
}

// The smallest code whose character matches c ignoring case, unshifted before shifted.
std::optional<Resolved> layoutKeyCode(QChar c, const LayoutTable& table)
{
    // QMap iterates in ascending key order, which makes the first match the smallest code. The
    // second flag of the result is true when the character was found only in the shifted map.
    const QChar wanted = c.toLower();
    for (auto it = table.unshifted.cbegin(); it != table.unshifted.cend(); ++it)
        if (it.value().toLower() == wanted)
            return Resolved{it.key(), false};
    for (auto it = table.shifted.cbegin(); it != table.shifted.cend(); ++it)
        if (it.value().toLower() == wanted)
            return Resolved{it.key(), true};
    return std::nullopt;
}

// Accepts an empty optional so that a lookup result can be passed straight in. Catalog characters
// are stored in lower case, hence the folding.
std::optional<Entry> characterEntry(std::optional<QChar> c)
{
    if (!c)
        return std::nullopt;
    const QChar wanted = c->toLower();
    for (const Entry& e : entries())
        if (e.kind.type == Kind::Type::character && e.kind.character == wanted)
            return e;
    return std::nullopt;
}

std::optional<QChar> lookUp(const QMap<quint16, QChar>& map, quint16 code)
{
    // Searching with constFind tells a missing code apart from a stored null character.
    const auto it = map.constFind(code);
    return it == map.cend() ? std::nullopt : std::optional<QChar>(*it);
}

} // namespace

const QList<Entry>& entries()
{
    static const QList<Entry> list = [] {
        QList<Entry> out;
        // The character itself stays in lower case while both labels are upper case: 'a' gives the
        // id "char-a" and the label "A".
        for (const QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789")) {
            const QString label(c.toUpper());
            out.append({QStringLiteral("char-") + c, label, label, Kind::ofCharacter(c)});
        }
        // A character added here also needs a row in ansiTable, or resolve falls back to the space
        // bar for it.
        for (const QChar c : QStringLiteral("-=[]\\;',./`"))
            out.append({QStringLiteral("char-") + c, QString(c), QString(c), Kind::ofCharacter(c)});

        struct Named
        {
            const char16_t* id;
            const char16_t* menuLabel;
            const char16_t* shortLabel;
            quint16 code;
        };
        static constexpr Named named[] = {
            {u"space", u"Space", u"Space", 49},
            {u"return", u"Return", u"Return", 36},
            {u"tab", u"Tab", u"Tab", 48},
            {u"delete", u"Delete", u"Delete", 51},
            {u"forwardDelete", u"Forward Delete", u"Forward Delete", 117},
            {u"escape", u"Escape", u"Esc", 53},
            {u"left", u"← Left arrow", u"←", 123},
            {u"right", u"→ Right arrow", u"→", 124},
            {u"up", u"↑ Up arrow", u"↑", 126},
            {u"down", u"↓ Down arrow", u"↓", 125},
            {u"pageUp", u"Page Up", u"Page Up", 116},
            {u"pageDown", u"Page Down", u"Page Down", 121},
            {u"home", u"Home", u"Home", 115},
            {u"end", u"End", u"End", 119},
        };
        for (const Named& n : named)
            out.append({QString::fromUtf16(n.id), QString::fromUtf16(n.menuLabel), QString::fromUtf16(n.shortLabel),
                        Kind::named(n.code)});

        static constexpr quint16 functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
        // The position gives the number, so index 4 with code 96 is F5; the codes themselves are
        // not in order.
        for (int i = 0; i < 12; ++i) {
            const QString number = QString::number(i + 1);
            out.append({QStringLiteral("f") + number, QStringLiteral("F") + number, QStringLiteral("F") + number,
                        Kind::named(functionKeys[i])});
        }
        return out;
    }();
    return list;
}

const QList<ModifierName>& modifierOrder()
{
    // Ctrl sets Control, which posts Control and nothing else (Command would also turn the
    // arrow and delete keys into line moves).
    static const QList<ModifierName> order{
        {0x40000, 0x40000 | 0x100000, QStringLiteral("Ctrl")},
        {0x80000, 0x80000, QStringLiteral("Alt")},
        {0x20000, 0x20000, QStringLiteral("Shift")},
    };
    return order;
}

// Filters the shared table down to its 26 letters. Code 0 is a real member, since it belongs to
// 'a'.
const QSet<quint16>& letterKeyCodes()
{
    static const QSet<quint16> codes = [] {
        QSet<quint16> set;
        for (const auto& [c, code] : ansiTable)
            if (c >= 'a' && c <= 'z')
                set.insert(code);
        return set;
    }();
    return codes;
}

std::optional<LayoutTable> currentLayout()
{
    return std::nullopt;
}

// The match is exact, so an upper-case letter finds nothing. The result is optional because 0 is a
// valid code.
std::optional<quint16> ansiKeyCode(QChar character)
{
    for (const auto& [c, code] : ansiTable)
        if (QChar::fromLatin1(c) == character)
            return code;
    return std::nullopt;
}

Resolved resolve(const Entry& entry, const std::optional<LayoutTable>& layout)
{
    // Named keys have a fixed code whatever the layout.
    if (entry.kind.type == Kind::Type::named)
        return {entry.kind.keyCode, false};
    if (layout)
        if (const auto found = layoutKeyCode(entry.kind.character, *layout))
            return *found;
    // Reached when neither the layout nor the ANSI table has the character. The catalog's own
    // characters are all in the table, so they do not get this far.
    constexpr quint16 spaceBar = 49;
    return {ansiKeyCode(entry.kind.character).value_or(spaceBar), false};
}

std::optional<Entry> entry(quint16 keyCode, const std::optional<LayoutTable>& layout)
{
    const QList<Entry>& all = entries();
    // Named keys win over the layout: code 49 gives Space even if the layout maps it to a
    // character.
    const auto named = std::find_if(all.begin(), all.end(), [&](const Entry& e) {
        return e.kind.type == Kind::Type::named && e.kind.keyCode == keyCode;
    });
    if (named != all.end())
        return *named;
    if (layout) {
        const std::optional<QChar> unshifted = lookUp(layout->unshifted, keyCode);
        const std::optional<QChar> shifted = lookUp(layout->shifted, keyCode);
        // Once the layout knows the code, its answer is final, even if that is no entry. With é
        // unshifted and 2 shifted, é is not in the catalog, so the entry for 2 is returned.
        if (unshifted || shifted) {
            if (auto e = characterEntry(unshifted))
                return e;
            return characterEntry(shifted);
        }
    }
    // Used without a layout, or for a code missing from both of its maps: 11 gives 'b' and so
    // "char-b".
    const auto ansi = ansiCharacters().constFind(keyCode);
    return ansi == ansiCharacters().cend() ? std::nullopt : characterEntry(*ansi);
}

} // namespace PanelKeyCatalog
