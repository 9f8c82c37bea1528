#pragma once

#include "platform/eventtaps.h"

#include <QByteArray>

#include <memory>

// Global shortcuts and mouse taps on X11, on a connection of its own read on the main thread.
//
// - A key monitor grabs the chord's keys (its key code, and every key whose unshifted keysym
//   is the chord's character) with the chord's modifiers, also with NumLock on. A grab takes
//   the key from the focused application, which an X11 client cannot avoid. Auto-repeat is
//   made detectable, and repeats of a held chord are dropped, so holding it is one press.
// - A mouse-chord tap is a synchronous button grab: a press the handler passes on is
//   replayed to the application, one it swallows (and its release) never arrive there.
// - X11 has no passive mouse monitor: addMouseMonitor() returns null.
// - X11 cannot change another client's event in flight. The stamping tap grabs the buttons
//   synchronously; an unstamped press is replayed untouched; a stamped one is held back until
//   its release and then replayed with XTest as a click with the modifier keys held (press at
//   the press position, release at the release position), so the application sees the
//   modified click whole at the release, without live drag feedback.
class X11EventTaps : public EventTaps
{
public:
    // An empty display name means $DISPLAY.
    explicit X11EventTaps(const QByteArray& displayName = {});
    ~X11EventTaps() override;

    [[nodiscard]] bool isAvailable() const;

    std::unique_ptr<EventTapHandle> addKeyMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalKeyEvent&)> onKeyDown) override;
    std::unique_ptr<EventTapHandle> addMouseMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalMouseEvent&)> onPress) override;
    std::unique_ptr<EventTapHandle> createMouseChordTap(const HotkeyChord& chord,
        std::function<bool(const GlobalMouseEvent&)> handle) override;
    std::unique_ptr<EventTapHandle> createStampingTap(
        std::function<quint64(const GlobalMouseEvent&)> stamp) override;
    [[nodiscard]] QList<StackedWindow> windowsAt(QPoint position, int maxCount) const override;
    [[nodiscard]] std::optional<QPoint> pointerPosition() const override;
    [[nodiscard]] bool capsLockOn() const override;
    // XInput2 raw presses: every device, also while another client holds a grab.
    std::unique_ptr<EventTapHandle> addPressMonitor(std::function<void(int button)> onPress) override;

private:
    struct Private;
    class Grab;
    class PressMonitor;
    std::shared_ptr<Private> d;
};
