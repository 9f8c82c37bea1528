#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// The one translation from the macOS key numbers we store (virtual key codes, Quartz event
// flags, media key types) to X11 keysyms and modifier masks, for posting keys with XTest and
// grabbing shortcuts. Command acts as Control (so Command-V pastes) and Option as Alt.
namespace X11KeyTable {

// Quartz event flag bits (macOS values, stored in settings and shortcuts).
inline constexpr quint64 flagAlphaShift = 0x10000;
inline constexpr quint64 flagShift = 0x20000;
inline constexpr quint64 flagControl = 0x40000;
inline constexpr quint64 flagAlternate = 0x80000;
inline constexpr quint64 flagCommand = 0x100000;
inline constexpr quint64 flagSecondaryFn = 0x800000;

// macOS numbers its keys 0 to 127 and has none for F21 to F24; they take the codes after its
// range, so that a shortcut can store, show and grab them like any other key.
inline constexpr quint16 keyCodeF21 = 128;
inline constexpr quint16 keyCodeF24 = 131;
// One past the highest key code the table knows.
inline constexpr quint16 keyCodeEnd = keyCodeF24 + 1;

// The keysym of a macOS virtual key code (US ANSI positions, function keys F1 to F24,
// navigation, keypad, modifier and volume keys), or none for codes with no X11 counterpart (Fn).
[[nodiscard]] std::optional<quint32> keysym(quint16 macKeyCode);

// The reverse: the macOS virtual key code of an X11 keysym (lower-case letters, unshifted
// symbols), or none. Where two codes share a keysym the lower code is given.
[[nodiscard]] std::optional<quint16> macKeyCode(quint32 keysym);

// F13 to F24 by their place on the keyboard: their X key codes in the evdev numbering (Xorg's
// libinput and evdev drivers, Xwayland: 191 to 202). Keymaps may give those keys other names or
// none (Debian's stock keymap: XF86Tools, XF86Launch5 to 9, XF86AudioMicMute and the touchpad
// keys, nothing on F19 and F24), and other keys share those names, so the place is what tells
// them. None for every other code.
[[nodiscard]] std::optional<quint32> functionKeyKeycode(quint16 macKeyCode);
// The reverse: the macOS code of F13 to F24 at their X key code, or none.
[[nodiscard]] std::optional<quint16> functionKeyAtKeycode(quint32 keycode);

// What the cap of a key that types nothing reads: "F1" to "F24", "Volume Up", "Volume Down",
// "Mute"; empty for every other code.
[[nodiscard]] QString keyName(quint16 macKeyCode);

// The X11 modifier mask (ShiftMask, LockMask, ControlMask, Mod1Mask) of a Quartz flag set.
// Bits without a counterpart (Fn, numeric pad, device-specific bits) are ignored.
[[nodiscard]] unsigned int modifierMask(quint64 macFlags);

// The modifiers of a flag set as Linux desktops print them, in their order: "Ctrl" (Control,
// or Command, which posts Control), "Alt" (Option), "Shift". Caps Lock, Fn and the device bits
// are not held with a key, so they have no name here.
[[nodiscard]] QStringList modifierNames(quint64 macFlags);

// A chord as Linux desktops print it: the modifier names and the key joined with "+"
// ("Ctrl+Alt+K"); the key alone when no modifier is held.
[[nodiscard]] QString chordText(quint64 macFlags, const QString& key);

// The modifier keys to hold down while posting a key with these flags, in press order
// (Shift_L, Control_L, Alt_L); Caps Lock is a lock, not held, so it is not among them.
[[nodiscard]] QList<quint32> modifierKeysyms(quint64 macFlags);

// One key with its modifiers, in the macOS numbers above (Control as Control).
struct KeyStroke
{
    quint16 macKeyCode = 0;
    quint64 macFlags = 0;
    bool operator==(const KeyStroke&) const = default;
};

// The keys to post on this desktop for a macOS key chord: the text-editing chords become the
// bindings GTK, Qt and Chromium share (Option-Left a word left as Control+Left, Command-Left
// the line start as Home, Option-Delete a word back as Control+BackSpace, Command-Delete the
// line back as Shift+Home then BackSpace, ...), Shift kept for selection; every other chord is
// itself, one stroke. A key-down posts every stroke but the last whole, then the last one down.
[[nodiscard]] QList<KeyStroke> editingChordStrokes(quint16 macKeyCode, quint64 macFlags);

// Desktop keys that have no NX key type, numbered after them: Super on its own (GNOME's
// overview, the menu of KDE and Xfce) and Print (the desktop's screenshot tool).
inline constexpr int keyTypeSuper = 100;
inline constexpr int keyTypePrint = 101;

// The keysym of a system-defined key type: the XF86 media keys of the NX_KEYTYPE numbers (0
// volume up, 1 volume down, 2 brightness up, 3 brightness down, 7 mute, 16 play, 17 next,
// 18 previous), Super_L and Print for the two desktop keys above.
[[nodiscard]] std::optional<quint32> mediaKeysym(int keyType);

} // namespace X11KeyTable
