#include "platform/x11keytable.h"

#include <gtest/gtest.h>

// Keysym names only; X.h's macros (None, Bool, ...) would clash with GoogleTest.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace {
// The core protocol's modifier masks.
constexpr unsigned int ShiftMask = 1 << 0;
constexpr unsigned int LockMask = 1 << 1;
constexpr unsigned int ControlMask = 1 << 2;
constexpr unsigned int Mod1Mask = 1 << 3;
} // namespace

TEST(X11KeyTable, KeyCodes)
{
    const struct { const char* name; quint16 mac; std::optional<quint32> keysym; } cases[] = {
        {"a", 0, XK_a}, {"s", 1, XK_s}, {"q", 12, XK_q}, {"t", 17, XK_t}, {"y", 16, XK_y},
        {"n", 45, XK_n}, {"m", 46, XK_m}, {"l", 37, XK_l},
        {"1", 18, XK_1}, {"5", 23, XK_5}, {"6", 22, XK_6}, {"0", 29, XK_0},
        {"-", 27, XK_minus}, {"=", 24, XK_equal}, {"[", 33, XK_bracketleft}, {"]", 30, XK_bracketright},
        {"backslash", 42, XK_backslash}, {";", 41, XK_semicolon}, {"'", 39, XK_apostrophe},
        {",", 43, XK_comma}, {".", 47, XK_period}, {"/", 44, XK_slash}, {"`", 50, XK_grave},
        {"return", 36, XK_Return}, {"tab", 48, XK_Tab}, {"space", 49, XK_space},
        {"delete is backspace", 51, XK_BackSpace}, {"forward delete", 117, XK_Delete},
        {"escape", 53, XK_Escape}, {"left", 123, XK_Left}, {"right", 124, XK_Right},
        {"down", 125, XK_Down}, {"up", 126, XK_Up}, {"home", 115, XK_Home}, {"page down", 121, XK_Next},
        {"F1", 122, XK_F1}, {"F3", 99, XK_F3}, {"F7", 98, XK_F7}, {"F10", 109, XK_F10}, {"F12", 111, XK_F12},
        {"command is control", 55, XK_Control_L}, {"option is alt", 58, XK_Alt_L},
        {"control", 59, XK_Control_L}, {"shift", 56, XK_Shift_L}, {"caps lock", 57, XK_Caps_Lock},
        {"keypad enter", 76, XK_KP_Enter}, {"volume up", 72, XF86XK_AudioRaiseVolume},
        {"fn has no counterpart", 63, std::nullopt}, {"unused code", 10, std::nullopt},
        {"out of range", 500, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11KeyTable::keysym(c.mac), c.keysym);
    }
}

// Function and volume keys go both ways and are named as their caps; F21 to F24, which macOS
// has no code for, take the codes after its range. Keys without a code stay without one.
TEST(X11KeyTable, FunctionAndVolumeKeys)
{
    using namespace X11KeyTable;
    const struct { quint16 mac; quint32 keysym; const char* name; } cases[] = {
        {122, XK_F1, "F1"}, {100, XK_F8, "F8"}, {101, XK_F9, "F9"}, {105, XK_F13, "F13"}, {90, XK_F20, "F20"},
        {keyCodeF21, XK_F21, "F21"}, {129, XK_F22, "F22"}, {130, XK_F23, "F23"}, {keyCodeF24, XK_F24, "F24"},
        {72, XF86XK_AudioRaiseVolume, "Volume Up"}, {73, XF86XK_AudioLowerVolume, "Volume Down"},
        {74, XF86XK_AudioMute, "Mute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysym(c.mac), c.keysym);
        EXPECT_EQ(macKeyCode(c.keysym), c.mac);
        EXPECT_EQ(keyName(c.mac), QString::fromUtf8(c.name));
    }
    for (const quint32 sym : std::initializer_list<quint32>{XK_Print, XK_Pause, XK_Menu, XF86XK_AudioPlay, XK_F25}) {
        SCOPED_TRACE(sym);
        EXPECT_EQ(macKeyCode(sym), std::nullopt);
    }
    EXPECT_EQ(keysym(keyCodeEnd), std::nullopt);
    for (const quint16 code : std::initializer_list<quint16>{0, 49, 51, 123, 10, keyCodeEnd}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(keyName(code), QString()) << "only keys that type nothing and have a cap name get one";
    }
}

TEST(X11KeyTable, ModifierFlags)
{
    using namespace X11KeyTable;
    const struct { const char* name; quint64 flags; unsigned int mask; QList<quint32> held; } cases[] = {
        {"none", 0, 0, {}},
        {"shift", flagShift, ShiftMask, {XK_Shift_L}},
        {"caps lock is a lock", flagAlphaShift, LockMask, {}},
        {"control", flagControl, ControlMask, {XK_Control_L}},
        {"command acts as control", flagCommand, ControlMask, {XK_Control_L}},
        {"command and control hold one key", flagCommand | flagControl, ControlMask, {XK_Control_L}},
        {"option is alt", flagAlternate, Mod1Mask, {XK_Alt_L}},
        {"shift option command", flagShift | flagAlternate | flagCommand, ShiftMask | ControlMask | Mod1Mask,
         {XK_Shift_L, XK_Control_L, XK_Alt_L}},
        {"fn and device bits are ignored", flagSecondaryFn | 0x100 | 0x8, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modifierMask(c.flags), c.mask);
        EXPECT_EQ(modifierKeysyms(c.flags), c.held);
    }
}

TEST(X11KeyTable, MediaKeyTypes)
{
    const struct { int type; std::optional<quint32> keysym; } cases[] = {
        {0, XF86XK_AudioRaiseVolume}, {1, XF86XK_AudioLowerVolume}, {2, XF86XK_MonBrightnessUp},
        {3, XF86XK_MonBrightnessDown}, {7, XF86XK_AudioMute}, {16, XF86XK_AudioPlay},
        {17, XF86XK_AudioNext}, {18, XF86XK_AudioPrev}, {4, std::nullopt}, {-1, std::nullopt},
        {X11KeyTable::keyTypeSuper, XK_Super_L}, {X11KeyTable::keyTypePrint, XK_Print},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(X11KeyTable::mediaKeysym(c.type), c.keysym);
    }
}

// Chords read as Linux desktops print them; Command, which posts Control, reads Ctrl.
TEST(X11KeyTable, ChordText)
{
    using namespace X11KeyTable;
    const struct { quint64 flags; const char* text; } cases[] = {
        {0, "K"},
        {flagControl | flagAlternate | flagCommand, "Ctrl+Alt+K"},
        {flagCommand, "Ctrl+K"},
        {flagShift | flagAlternate, "Alt+Shift+K"},
        {flagAlphaShift | flagSecondaryFn | 0x200000, "K"},   // locks, Fn and the keypad bit are not held
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(X11KeyTable::chordText(c.flags, QStringLiteral("K")), QString::fromUtf8(c.text));
    }
}

// The macOS text-editing chords become the bindings Linux toolkits share; Shift stays on for
// selection; shortcuts and plain keys go through as they are.
TEST(X11KeyTable, EditingChordsUseTheLinuxBindings)
{
    using X11KeyTable::KeyStroke;
    constexpr quint64 shift = X11KeyTable::flagShift, control = X11KeyTable::flagControl;
    constexpr quint64 option = X11KeyTable::flagAlternate, command = X11KeyTable::flagCommand;
    constexpr quint64 caps = X11KeyTable::flagAlphaShift;
    constexpr quint16 left = 123, right = 124, down = 125, up = 126, home = 115, end = 119;
    constexpr quint16 backspace = 51, forwardDelete = 117;
    const struct { const char* name; quint16 code; quint64 flags; QList<KeyStroke> strokes; } cases[] = {
        {"option-left: word left", left, option, {{left, control}}},
        {"option-right: word right", right, option, {{right, control}}},
        {"option-shift-left: select a word", left, option | shift, {{left, control | shift}}},
        {"option-up: paragraph", up, option, {{up, control}}},
        {"option-delete: word back", backspace, option, {{backspace, control}}},
        {"option-fn-delete: word forward", forwardDelete, option, {{forwardDelete, control}}},
        {"command-left: line start", left, command, {{home, 0}}},
        {"command-right: line end", right, command, {{end, 0}}},
        {"command-shift-right: select to line end", right, command | shift, {{end, shift}}},
        {"command-up: document start", up, command, {{home, control}}},
        {"command-shift-down: select to document end", down, command | shift, {{end, control | shift}}},
        {"command-delete: line back", backspace, command, {{home, shift}, {backspace, 0}}},
        {"command-fn-delete: line forward", forwardDelete, command, {{end, shift}, {forwardDelete, 0}}},
        {"caps lock travels on", left, option | caps, {{left, control | caps}}},
        {"command-V stays Control-V", 9, command, {{9, command}}},
        {"command-A stays Control-A", 0, command, {{0, command}}},
        {"option-letter is not an editing chord", 0, option, {{0, option}}},
        {"control-left is the user's own", left, control, {{left, control}}},
        {"option-command-left is a shortcut", left, option | command, {{left, option | command}}},
        {"plain left", left, 0, {{left, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11KeyTable::editingChordStrokes(c.code, c.flags), c.strokes);
    }
}
