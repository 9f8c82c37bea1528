#pragma once

#include <QPoint>
#include <QtGlobal>

// Posts the synthetic events that are not plain key presses: media keys, the release of
// modifiers after a modified click, mouse buttons and scrolling. Modifier flags are the macOS
// numbers the key model speaks (Shift 0x20000, Command 0x100000); each implementation
// translates them for its own desktop.
class InputEventPoster
{
public:
    virtual ~InputEventPoster() = default;

    // A media or brightness key (the NX key types: 0 volume up, 1 volume down, 2 brightness
    // up, 3 brightness down, 7 mute, 16 play, 17 next, 18 previous) or a desktop key
    // (X11KeyTable::keyTypeSuper, keyTypePrint), down or up.
    // Returns false when the event could not be created.
    virtual bool postMediaKey(int keyType, bool keyDown) = 0;

    // The modifier flags of the physical keyboard right now (keys the user holds).
    [[nodiscard]] virtual quint64 hardwareModifierFlags() const = 0;
    // Tells applications that the modifier key `modifierKeyCode` (56 Shift, 55 Command,
    // 58 Option, 59 Control) is up, leaving the modifiers in `hardwareFlags` down.
    virtual bool postModifierRelease(quint16 modifierKeyCode, quint64 hardwareFlags) = 0;

    // A press or release of mouse `button` (0 left, 1 right, 2 and above the others) at
    // `position` in global screen coordinates, with the modifiers in `flags` held.
    virtual bool postMouseButton(int button, bool down, QPoint position, quint64 flags) = 0;
    // `count` clicks (press and release) of mouse `button` at `position`, back to back, as one
    // gesture: a double click is two. Returns whether all were posted.
    virtual bool postMouseClicks(int button, int count, QPoint position, quint64 flags)
    {
        bool posted = true;
        for (int i = 0; i < count; ++i) {
            posted = postMouseButton(button, true, position, flags) && posted;
            posted = postMouseButton(button, false, position, flags) && posted;
        }
        return posted;
    }
    // Scrolls by whole lines (positive `deltaY` up, positive `deltaX` right) at the pointer.
    virtual bool postScroll(int deltaX, int deltaY, quint64 flags) = 0;
    // One scroll-wheel event at `position` (global screen coordinates), in pixels: positive
    // `wheel1` up, positive `wheel2` left. The pointer is put back where it was afterwards.
    virtual bool postWheelAt(QPoint position, int wheel1, int wheel2) = 0;
    // Moves the pointer to `position` (global screen coordinates), dragging a held button along.
    virtual bool postMouseMove(QPoint position)
    {
        (void)position;
        return false;
    }
};
