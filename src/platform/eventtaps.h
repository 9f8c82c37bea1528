#pragma once

#include "platform/hotkeychord.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A key press seen globally, in the macOS numbers the shortcuts are stored in.
struct GlobalKeyEvent
{
    quint16 keyCode = 0;
    // Modifier flags (caps lock 0x10000, shift 0x20000, control 0x40000, option 0x80000,
    // command 0x100000, ...).
    quint64 modifierFlags = 0;
    // What the key types without modifiers.
    QString charactersIgnoringModifiers;
};

// A mouse event seen by a tap or a monitor.
struct GlobalMouseEvent
{
    enum class Type {
        press, release, drag, scroll,
        // The system stopped delivering to the tap (it was too slow, or the user did it).
        tapDisabledByTimeout, tapDisabledByUserInput,
    };
    Type type = Type::press;
    int button = 0; // 0 left, 1 right, 2 and above the others
    quint64 flags = 0;
    QPoint position; // global screen coordinates, origin at the top left of the main screen
};

// One window of the stack under a point, topmost first.
struct StackedWindow
{
    bool isOwn = false;       // a window of this process
    QString identifier;       // its identifier (object name) when it is ours
    bool ignoresMouse = false;
};

// Something installed by EventTaps; destroying it removes it.
class EventTapHandle
{
public:
    virtual ~EventTapHandle() = default;
    // Re-enables a tap the system disabled; nothing for a monitor.
    virtual void enable() {}
};

// Global input watching: monitors observe input meant for other applications, active taps
// see mouse events before the application under the pointer does and may swallow or change
// them. Every callback runs on the main thread. A create call returns null when the desktop
// refuses (no permission, or another client holds the same grab).
class EventTaps
{
public:
    virtual ~EventTaps() = default;

    // Observes the key presses that may match `chord` (the implementation may narrow what it
    // watches to the chord's key); the caller decides whether an event matches.
    virtual std::unique_ptr<EventTapHandle> addKeyMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalKeyEvent&)> onKeyDown) = 0;
    // Observes presses of the chord's mouse button; cannot swallow them.
    virtual std::unique_ptr<EventTapHandle> addMouseMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalMouseEvent&)> onPress) = 0;
    // An active tap on the press and release of the chord's button; `handle` returns whether
    // the event passes on to the application (false swallows it).
    virtual std::unique_ptr<EventTapHandle> createMouseChordTap(const HotkeyChord& chord,
        std::function<bool(const GlobalMouseEvent&)> handle) = 0;
    // An active tap on every press, drag, release and scroll; `stamp` returns the modifier
    // flags to add to the event on its way (0 leaves it unchanged). Never swallows.
    virtual std::unique_ptr<EventTapHandle> createStampingTap(
        std::function<quint64(const GlobalMouseEvent&)> stamp) = 0;

    // The windows at `position`, topmost first, at most `maxCount`. The list ends with the first
    // window of another application: nothing under it can take the point.
    [[nodiscard]] virtual QList<StackedWindow> windowsAt(QPoint position, int maxCount) const = 0;

    // Where the pointer is now, in global screen coordinates; none when it cannot be read.
    [[nodiscard]] virtual std::optional<QPoint> pointerPosition() const { return std::nullopt; }
    // Whether Caps Lock is on now: a mouse event does not carry the lock's state. False when it
    // cannot be read.
    [[nodiscard]] virtual bool capsLockOn() const { return false; }
    // Observes every mouse-button press (0 left, 1 right, 2 and above the others; wheel steps
    // excluded) and every key press (`keyPress`, which key is never told), anywhere. Cannot
    // swallow. Null when the desktop offers no such monitor.
    static constexpr int keyPress = -1;
    virtual std::unique_ptr<EventTapHandle> addPressMonitor(std::function<void(int button)> onPress)
    {
        (void)onPress;
        return nullptr;
    }
};
