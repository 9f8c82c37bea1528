/*
 * Finds the macOS virtual key code behind a key, first from what the key emits and, for injection,
 * from the letter its identifier ends in. Callers get no value when neither leads to a code.
 */
#include "settings/physicalkeycode.h"

#include <QHash>

namespace {

// macOS virtual key codes of the US ANSI keyboard.
const QHash<QChar, quint16>& characterCodes()
{
    // Entries are lower case and unshifted, so "A" or "!" finds nothing.
    static const QHash<QChar, quint16> map{
        {u'a', 0},  {u's', 1},  {u'd', 2},  {u'f', 3},  {u'h', 4},  {u'g', 5},  {u'z', 6},
        {u'x', 7},  {u'c', 8},  {u'v', 9},  {u'b', 11}, {u'q', 12}, {u'w', 13}, {u'e', 14},
        {u'r', 15}, {u'y', 16}, {u't', 17}, {u'1', 18}, {u'2', 19}, {u'3', 20}, {u'4', 21},
        {u'6', 22}, {u'5', 23}, {u'=', 24}, {u'9', 25}, {u'7', 26}, {u'-', 27}, {u'8', 28},
        {u'0', 29}, {u']', 30}, {u'o', 31}, {u'u', 32}, {u'[', 33}, {u'i', 34}, {u'p', 35},
        {u'l', 37}, {u'j', 38}, {u'\'', 39}, {u'k', 40}, {u';', 41}, {u'\\', 42}, {u',', 43},
        {u'/', 44}, {u'n', 45}, {u'm', 46}, {u'.', 47}, {u'`', 50},
    };
    return map;
}

} // namespace

std::optional<QChar> physicalLetterSuffix(QStringView id)
{
    // The last non-empty piece between periods.
    qsizetype end = id.size();
    while (end > 0 && id[end - 1] == u'.')
        --end;
    // Without this return, end - 1 would be -1, which lastIndexOf() reads as the last character.
    if (end == 0)
        return std::nullopt;
    // For "z.." end is 1 and no period lies before it, so lastIndexOf() gives -1 and start is 0:
    // the piece is "z".
    const qsizetype start = id.lastIndexOf(u'.', end - 1) + 1;
    if (end - start != 1)
        return std::nullopt;
    const QChar c = id[start];
    // isLetter() also accepts letters such as é, hence the ASCII bound.
    if (c.unicode() >= 128 || !c.isLetter())
        return std::nullopt;
    return c.toLower();
}

namespace PhysicalKeyCode {

std::optional<quint16> codeForCharacter(QChar character)
{
    const auto& map = characterCodes();
    const auto it = map.constFind(character);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint16> code(const KeyboardKey& key)
{
    if (const auto* v = key.kind.asVirtual())
        return v->keyCode;
    // Every character of the map is a single UTF-16 unit, so a longer text never matches.
    if (const auto* c = key.kind.asCharacter(); c && c->text.size() == 1)
        return codeForCharacter(c->text.front());
    return std::nullopt;
}

std::optional<quint16> codeForInjection(const KeyboardKey& key)
{
    // The direct code must win: the period key "z.." gets 47 from its text, while its suffix z
    // would give 6.
    if (const auto direct = code(key))
        return direct;
    if (const auto suffix = physicalLetterSuffix(key.id))
        return codeForCharacter(*suffix);
    return std::nullopt;
}

} // namespace PhysicalKeyCode
