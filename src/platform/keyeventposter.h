#pragma once

#include <QString>

#include <optional>

// Posts synthetic keyboard events into the session, as if typed on the physical keyboard.
// Key codes and modifier flags are the macOS numbers the key model speaks (the V key is 9,
// Command is 0x100000); each implementation translates them for its own desktop.
class KeyEventPoster
{
public:
    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 commandFlag = 0x100000;

    virtual ~KeyEventPoster() = default;

    // Posts one key-down or key-up event, to one process when `targetProcessID` is given.
    // Returns false when the event could not be created (nothing was posted).
    virtual bool postKeyCode(quint16 keyCode, quint64 flags, bool keyDown,
                             std::optional<qint32> targetProcessID = std::nullopt) = 0;
    // Posts a key-down and its key-up; both are attempted even when the first fails, so that
    // no key is left held. An implementation may send the two together and check them once.
    virtual bool postKeyCodePair(quint16 keyCode, quint64 flags, std::optional<qint32> targetProcessID = std::nullopt)
    {
        const bool down = postKeyCode(keyCode, flags, true, targetProcessID);
        const bool up = postKeyCode(keyCode, flags, false, targetProcessID);
        return down && up;
    }
    // Posts one key-down or key-up event that carries `text` itself.
    virtual bool postUnicodeText(const QString& text, quint64 flags, bool keyDown,
                                 std::optional<qint32> targetProcessID = std::nullopt) = 0;
};
