#pragma once

#include <QChar>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>

// The keys the panel editor offers for a `pressKeys` chord, the translation between them and
// macOS virtual key codes, and the modifier names of a chord's label.
//
// On Linux the key poster types a code as the key that gives that code's US character in the
// active X layout (adding Shift where needed), so the ANSI codes already land a picked
// character on the key that types it in the user's layout. currentLayout() therefore answers
// none here; resolve() and entry() still honour a table when one is given.
namespace PanelKeyCatalog {

struct Kind
{
    enum class Type { named, character };

    Type type = Type::named;
    quint16 keyCode = 0;   // named: the same on every layout
    QChar character;       // character: its key code depends on the layout

    [[nodiscard]] static Kind named(quint16 code) { return {Type::named, code, {}}; }
    [[nodiscard]] static Kind ofCharacter(QChar c) { return {Type::character, 0, c}; }

    friend bool operator==(const Kind&, const Kind&) = default;
};

struct Entry
{
    QString id;           // "space", "char-a", "f1"
    QString menuLabel;    // in a list of keys to pick from
    QString shortLabel;   // inside a chord label
    Kind kind;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// What the key codes 0 to 63 type in one keyboard layout, without and with Shift. Codes that
// type nothing, or more than one UTF-16 unit, have no entry.
struct LayoutTable
{
    QMap<quint16, QChar> unshifted;
    QMap<quint16, QChar> shifted;

    friend bool operator==(const LayoutTable&, const LayoutTable&) = default;
};

struct Resolved
{
    quint16 keyCode = 0;
    bool shift = false;   // the key must be pressed with Shift

    friend bool operator==(const Resolved&, const Resolved&) = default;
};

// A modifier the editor offers, named as Linux desktops name it. Setting it stores `flag`; it
// reads as held for any bit of `shownFor`: Ctrl stands for Control and Command alike, since
// Command posts Control.
struct ModifierName
{
    quint64 flag;
    quint64 shownFor;
    QString name;
};

// 73 entries: a–z, 0–9, 11 punctuation characters, 14 named keys, F1–F12.
[[nodiscard]] const QList<Entry>& entries();
// Ctrl, Alt, Shift: also their order in every chord label.
[[nodiscard]] const QList<ModifierName>& modifierOrder();
// The codes of the 26 letter keys, which take Shift while the on-screen Caps Lock is on.
[[nodiscard]] const QSet<quint16>& letterKeyCodes();

// The active layout's table, read afresh on every call; none on Linux (see above).
[[nodiscard]] std::optional<LayoutTable> currentLayout();

// The key to press for an entry: a named key's code; a character's key in the layout (the
// smallest code, unshifted before shifted), else its US ANSI code, else the space bar.
[[nodiscard]] Resolved resolve(const Entry& entry, const std::optional<LayoutTable>& layout);
// The entry a key code stands for: a named key, else what the layout types there, else (with
// no layout, or nothing typed there) the ANSI character of the code.
[[nodiscard]] std::optional<Entry> entry(quint16 keyCode, const std::optional<LayoutTable>& layout);

// The US ANSI key code of one of the catalog's 47 characters (lower-case letters).
[[nodiscard]] std::optional<quint16> ansiKeyCode(QChar character);

} // namespace PanelKeyCatalog
