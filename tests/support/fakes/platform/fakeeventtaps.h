#pragma once

#include "platform/eventtaps.h"

#include <QList>
#include <QRect>

#include <memory>
#include <optional>

// Global input of a simulated desktop: tests press keys and click in "other applications",
// and see what the installed monitors and taps make of it.
//
//     FakeEventTaps taps;
//     taps.setTapsAllowed(false);            // no permission: taps cannot be created
//     auto received = taps.mouse({GlobalMouseEvent::Type::press, 1, 0x100000, {10, 10}});
//     // received is empty when a tap swallowed the press, else the event as the
//     // application under the pointer gets it (with stamped flags added).
class FakeEventTaps : public EventTaps
{
public:
    FakeEventTaps();
    ~FakeEventTaps() override;

    void setTapsAllowed(bool allowed) { m_tapsAllowed = allowed; }
    void setMonitorsAllowed(bool allowed) { m_monitorsAllowed = allowed; }

    // A key press in another application: every key monitor sees it.
    void pressKey(const GlobalKeyEvent& event);
    // A mouse event on its way to the application under the pointer.
    std::optional<GlobalMouseEvent> mouse(const GlobalMouseEvent& event);
    // The system disables every live tap; each is sent the notice.
    void disableTaps(GlobalMouseEvent::Type notice = GlobalMouseEvent::Type::tapDisabledByTimeout);

    // A window at `frame`; later windows lie above earlier ones.
    void addWindow(QRect frame, StackedWindow window);

    [[nodiscard]] int keyMonitorCount() const;
    [[nodiscard]] int mouseMonitorCount() const;
    [[nodiscard]] int chordTapCount() const;
    [[nodiscard]] int stampingTapCount() const;
    [[nodiscard]] int pressMonitorCount() const;

    // The pointer position the desktop reports (none: it cannot be read).
    std::optional<QPoint> pointer = QPoint(0, 0);
    [[nodiscard]] std::optional<QPoint> pointerPosition() const override { return pointer; }
    bool capsLock = false;
    [[nodiscard]] bool capsLockOn() const override { return capsLock; }
    // A press anywhere (a mouse button, or EventTaps::keyPress): every press monitor sees it.
    void pressAnywhere(int button);
    std::unique_ptr<EventTapHandle> addPressMonitor(std::function<void(int button)> onPress) override;
    [[nodiscard]] int enableCount() const { return *m_enables; }

    std::unique_ptr<EventTapHandle> addKeyMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalKeyEvent&)> onKeyDown) override;
    std::unique_ptr<EventTapHandle> addMouseMonitor(const HotkeyChord& chord,
        std::function<void(const GlobalMouseEvent&)> onPress) override;
    std::unique_ptr<EventTapHandle> createMouseChordTap(const HotkeyChord& chord,
        std::function<bool(const GlobalMouseEvent&)> handle) override;
    std::unique_ptr<EventTapHandle> createStampingTap(
        std::function<quint64(const GlobalMouseEvent&)> stamp) override;
    [[nodiscard]] QList<StackedWindow> windowsAt(QPoint position, int maxCount) const override;

private:
    struct Entry;
    class Handle;
    std::unique_ptr<EventTapHandle> add(std::shared_ptr<Entry> entry);
    [[nodiscard]] QList<std::shared_ptr<Entry>> live(int kind) const;

    bool m_tapsAllowed = true;
    bool m_monitorsAllowed = true;
    std::shared_ptr<int> m_enables = std::make_shared<int>(0);
    QList<std::shared_ptr<Entry>> m_entries;
    QList<QPair<QRect, StackedWindow>> m_windows;
};
