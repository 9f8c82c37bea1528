#pragma once

#include "platform/inputeventposter.h"
#include "platform/keyeventposter.h"

#include <QByteArray>

#include <memory>

// Synthetic input on X11 through the XTest extension, on a connection of its own.
//
// - Key codes go as the key that carries the keysym of their US key in the active layout,
//   with the modifier keys of the flags held around it (Command as Control, Option as Alt);
//   text-editing chords go as this desktop's bindings (X11KeyTable::editingChordStrokes).
// - Text goes character by character as the key that types it; a character no key of the
//   layout types is put on a spare key code for a moment, as X11 input tools do, and the
//   mapping is restored once typing has paused (clients read the new mapping when they
//   handle the key, so restoring at once would lose the character).
// - The whole text is typed on its key-down event; its key-up posts nothing.
// - X11 cannot post to one process: a target process is ignored and the event goes to the
//   focused window.
class XTestEventPoster : public KeyEventPoster, public InputEventPoster
{
public:
    // An empty display name means $DISPLAY.
    explicit XTestEventPoster(const QByteArray& displayName = {});
    ~XTestEventPoster() override;

    // Whether the connection is open and the server has XTest.
    [[nodiscard]] bool isAvailable() const;
    // Puts every spare key code back now (otherwise done after a short pause).
    void restoreKeyboardMapping();

    bool postKeyCode(quint16 keyCode, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;
    // The two strokes go out together and are checked with one round trip.
    bool postKeyCodePair(quint16 keyCode, quint64 flags, std::optional<qint32> targetProcessID) override;
    bool postUnicodeText(const QString& text, quint64 flags, bool keyDown, std::optional<qint32> targetProcessID) override;
    bool postMediaKey(int keyType, bool keyDown) override;
    [[nodiscard]] quint64 hardwareModifierFlags() const override;
    bool postModifierRelease(quint16 modifierKeyCode, quint64 hardwareFlags) override;
    bool postMouseButton(int button, bool down, QPoint position, quint64 flags) override;
    // The clicks go to the X server together and are checked with one round trip.
    bool postMouseClicks(int button, int count, QPoint position, quint64 flags) override;
    bool postScroll(int deltaX, int deltaY, quint64 flags) override;
    // X11 has no pixel wheel: the pixels become whole notches (at least one).
    bool postWheelAt(QPoint position, int wheel1, int wheel2) override;
    bool postMouseMove(QPoint position) override;

    // The distance one wheel notch scrolls in a typical toolkit (three lines).
    static constexpr int pixelsPerWheelNotch = 60;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
