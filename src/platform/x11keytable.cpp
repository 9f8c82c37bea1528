/*
 * Translates macOS key codes and modifier flags into X11 keysyms, keycodes, modifier masks and
 * readable key names. One table of key codes serves both directions: keysym() reads it directly,
 * and macKeyCode() searches a reverse table derived from it. editingChordStrokes() works a step
 * earlier, on macOS codes alone, replacing Mac editing chords with the strokes that do the same on
 * a Linux desktop. The tables are built on first use and do not change afterwards.
 */
#include "platform/x11keytable.h"

#include <QHash>

#include <iterator>

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {

// Several codes may share a keysym (55 and 59 both give XK_Control_L), so the reverse table has to
// choose between them.
const QHash<quint16, quint32>& keyCodeTable()
{
    static const QHash<quint16, quint32> table{
        // Letters, by US ANSI position.
        {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x},
        {8, XK_c}, {9, XK_v}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e}, {15, XK_r},
        {16, XK_y}, {17, XK_t}, {31, XK_o}, {32, XK_u}, {34, XK_i}, {35, XK_p}, {37, XK_l},
        {38, XK_j}, {40, XK_k}, {45, XK_n}, {46, XK_m},
        // Digits and punctuation.
        {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {22, XK_6}, {23, XK_5}, {24, XK_equal},
        {25, XK_9}, {26, XK_7}, {27, XK_minus}, {28, XK_8}, {29, XK_0}, {30, XK_bracketright},
        {33, XK_bracketleft}, {39, XK_apostrophe}, {41, XK_semicolon}, {42, XK_backslash},
        {43, XK_comma}, {44, XK_slash}, {47, XK_period}, {50, XK_grave},
        // Editing and navigation. macOS "Delete" is backspace; "Forward Delete" is Delete;
        // the Help key sits where PC keyboards have Insert.
        {36, XK_Return}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace}, {53, XK_Escape},
        {117, XK_Delete}, {114, XK_Insert}, {115, XK_Home}, {119, XK_End}, {116, XK_Prior},
        {121, XK_Next}, {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
        // Modifiers: Command is Control, Option is Alt.
        {55, XK_Control_L}, {54, XK_Control_R}, {56, XK_Shift_L}, {60, XK_Shift_R},
        {57, XK_Caps_Lock}, {58, XK_Alt_L}, {61, XK_Alt_R}, {59, XK_Control_L}, {62, XK_Control_R},
        // Function keys.
        {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6},
        {98, XK_F7}, {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12},
        {105, XK_F13}, {107, XK_F14}, {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18},
        {80, XK_F19}, {90, XK_F20}, {X11KeyTable::keyCodeF21, XK_F21}, {129, XK_F22}, {130, XK_F23},
        {X11KeyTable::keyCodeF24, XK_F24},
        // Keypad.
        {65, XK_KP_Decimal}, {67, XK_KP_Multiply}, {69, XK_KP_Add}, {71, XK_Clear},
        {75, XK_KP_Divide}, {76, XK_KP_Enter}, {78, XK_KP_Subtract}, {81, XK_KP_Equal},
        {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5},
        {88, XK_KP_6}, {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9},
        // Volume keys of Apple keyboards.
        {72, XF86XK_AudioRaiseVolume}, {73, XF86XK_AudioLowerVolume}, {74, XF86XK_AudioMute},
    };
    return table;
}

// F13 to F24 in order, and the X key code of F13 in the evdev numbering (KEY_F13 183, plus 8).
constexpr quint16 highFunctionKeys[] = {105, 107, 113, 106, 64, 79, 80, 90, 128, 129, 130, 131};
// functionKeyKeycode() and functionKeyAtKeycode() add or subtract this base, so the order of
// highFunctionKeys is what ties each key to its keycode.
constexpr quint32 keycodeF13 = 191;

// These repeat codes from keyCodeTable() under names, for the switches in editingChordStrokes();
// the two must agree.
constexpr quint16 deleteKey = 51;
constexpr quint16 forwardDeleteKey = 117;
constexpr quint16 homeKey = 115;
constexpr quint16 endKey = 119;
constexpr quint16 leftKey = 123;
constexpr quint16 rightKey = 124;
constexpr quint16 downKey = 125;
constexpr quint16 upKey = 126;

} // namespace

namespace X11KeyTable {

std::optional<quint32> keysym(quint16 macKeyCode)
{
    const auto& table = keyCodeTable();
    if (const auto it = table.constFind(macKeyCode); it != table.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<quint16> macKeyCode(quint32 keysym)
{
    static const QHash<quint32, quint16> reverse = [] {
        QHash<quint32, quint16> table;
        // QHash has no fixed iteration order, so the lowest code is chosen explicitly:
        // XK_Control_L gives 55 rather than 59, whatever order the entries come in.
        for (auto it = keyCodeTable().constBegin(); it != keyCodeTable().constEnd(); ++it)
            if (!table.contains(it.value()) || table.value(it.value()) > it.key())
                table.insert(it.value(), it.key());
        return table;
    }();
    if (const auto it = reverse.constFind(keysym); it != reverse.constEnd())
        return *it;
    return std::nullopt;
}

std::optional<quint32> functionKeyKeycode(quint16 macKeyCode)
{
    // The position in the list is the offset from F13: code 113 stands at index 2 and gives 193.
    // Keys outside F13 to F24 give none.
    for (quint32 i = 0; i < std::size(highFunctionKeys); ++i)
        if (highFunctionKeys[i] == macKeyCode)
            return keycodeF13 + i;
    return std::nullopt;
}

std::optional<quint16> functionKeyAtKeycode(quint32 keycode)
{
    // Accepts 191 to 202. Keycode 203 lies 12 past the base, one beyond the last index.
    if (keycode < keycodeF13 || keycode - keycodeF13 >= std::size(highFunctionKeys))
        return std::nullopt;
    return highFunctionKeys[keycode - keycodeF13];
}

QString keyName(quint16 macKeyCode)
{
    // An unknown code becomes NoSymbol, which falls through to the empty name, as do ordinary keys
    // such as letters.
    const quint32 sym = keysym(macKeyCode).value_or(NoSymbol);
    // The keysyms XK_F1 to XK_F24 are consecutive, so the distance from XK_F1 gives the number.
    if (sym >= XK_F1 && sym <= XK_F24)
        return QStringLiteral("F%1").arg(sym - XK_F1 + 1);
    switch (sym) {
    case XF86XK_AudioRaiseVolume: return QStringLiteral("Volume Up");
    case XF86XK_AudioLowerVolume: return QStringLiteral("Volume Down");
    case XF86XK_AudioMute: return QStringLiteral("Mute");
    default: return {};
    }
}

// Flags without an X counterpart here are dropped.
unsigned int modifierMask(quint64 macFlags)
{
    unsigned int mask = 0;
    if (macFlags & flagShift)
        mask |= ShiftMask;
    if (macFlags & flagAlphaShift)
        mask |= LockMask;
    // Control and Command share one X modifier, so holding both is the same as holding either.
    if (macFlags & (flagControl | flagCommand))
        mask |= ControlMask;
    // Mod1 is the modifier that carries Alt by X convention.
    if (macFlags & flagAlternate)
        mask |= Mod1Mask;
    return mask;
}

QStringList modifierNames(quint64 macFlags)
{
    // The order of these tests is the order shown to the user. Caps Lock is left out, as it is not
    // part of a chord.
    QStringList names;
    if (macFlags & (flagControl | flagCommand))
        names.append(QStringLiteral("Ctrl"));
    if (macFlags & flagAlternate)
        names.append(QStringLiteral("Alt"));
    if (macFlags & flagShift)
        names.append(QStringLiteral("Shift"));
    return names;
}

QString chordText(quint64 macFlags, const QString& key)
{
    // Command and Shift with "C" give "Ctrl+Shift+C"; without modifiers the key stands alone.
    QStringList parts = modifierNames(macFlags);
    parts.append(key);
    return parts.join(u'+');
}

// One left-hand key stands for each modifier held, and Control with Command yields a single
// Control key.
QList<quint32> modifierKeysyms(quint64 macFlags)
{
    QList<quint32> keys;
    if (macFlags & flagShift)
        keys.append(XK_Shift_L);
    if (macFlags & (flagControl | flagCommand))
        keys.append(XK_Control_L);
    if (macFlags & flagAlternate)
        keys.append(XK_Alt_L);
    return keys;
}

// Returns the strokes to send, in order: one for most chords, two where Linux has no single key
// for the action. A chord not handled here comes back unchanged.
QList<KeyStroke> editingChordStrokes(quint16 macKeyCode, quint64 macFlags)
{
    // Only these four flags decide which chord it is, so Caps Lock does not keep a chord from
    // being recognised.
    const quint64 chord = macFlags & (flagShift | flagControl | flagAlternate | flagCommand);
    const quint64 shift = chord & flagShift;
    // Caps Lock and the device bits travel on unchanged.
    const quint64 rest = macFlags & ~(flagShift | flagControl | flagAlternate | flagCommand);
    const auto stroke = [rest](quint16 code, quint64 flags) { return KeyStroke{code, flags | rest}; };
    // Option must be the only modifier apart from Shift. Option+Left becomes Ctrl+Left, a move by
    // word, and Shift is carried over so that it still extends the selection.
    if ((chord & ~flagShift) == flagAlternate) {
        switch (macKeyCode) {
        case leftKey: case rightKey: case upKey: case downKey:
        case deleteKey: case forwardDeleteKey:
            return {stroke(macKeyCode, flagControl | shift)};
        default:
            break;
        }
    }
    // Command moves to the ends of the line or the document: Command+Left becomes Home, and
    // Command+Up becomes Ctrl+Home. Option and Command together match neither block.
    if ((chord & ~flagShift) == flagCommand) {
        switch (macKeyCode) {
        case leftKey: return {stroke(homeKey, shift)};
        case rightKey: return {stroke(endKey, shift)};
        case upKey: return {stroke(homeKey, flagControl | shift)};
        case downKey: return {stroke(endKey, flagControl | shift)};
        case deleteKey:
            if (!shift)
                return {stroke(homeKey, flagShift), stroke(deleteKey, 0)};
            break;
        case forwardDeleteKey:
            if (!shift)
                return {stroke(endKey, flagShift), stroke(forwardDeleteKey, 0)};
            break;
        default:
            break;
        }
    }
    // Other Command chords keep their flag here; modifierMask() later turns it into Control, so
    // Command+C arrives as Ctrl+C.
    return {KeyStroke{macKeyCode, macFlags}};
}

// These numbers are separate from the key codes above: 0 is volume up here but the letter A in
// keyCodeTable().
std::optional<quint32> mediaKeysym(int keyType)
{
    switch (keyType) {
    case 0: return XF86XK_AudioRaiseVolume;
    case 1: return XF86XK_AudioLowerVolume;
    case 2: return XF86XK_MonBrightnessUp;
    case 3: return XF86XK_MonBrightnessDown;
    case 7: return XF86XK_AudioMute;
    case 16: return XF86XK_AudioPlay;
    case 17: return XF86XK_AudioNext;
    case 18: return XF86XK_AudioPrev;
    case keyTypeSuper: return XK_Super_L;
    case keyTypePrint: return XK_Print;
    default: return std::nullopt;
    }
}

} // namespace X11KeyTable
