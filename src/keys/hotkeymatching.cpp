#include "keys/hotkeymatching.h"

bool matchesKey(const HotkeyChord& chord, const GlobalKeyEvent& event)
{
    if (chord.mouseButton >= 0)
        return false;
    if (chordModifierBits(event.modifierFlags) != chordModifierBits(chord.modifiers))
        return false;
    if (chord.keyCode != 0 && chord.keyCode == event.keyCode)
        return true;
    if (chord.character.isEmpty() || event.charactersIgnoringModifiers.isEmpty())
        return false;
    // The stored character is already lower case; only the event's is folded.
    return event.charactersIgnoringModifiers.toLower() == chord.character;
}
