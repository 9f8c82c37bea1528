#pragma once

#include "settings/keykind.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>

enum class ModifierLatchMode { oneShot, toggle, doubleTapLock };

// The latches of the on-screen modifier keys. Nothing can be held down on screen, so a tap
// arms a modifier for the next key, and (in doubleTapLock) a second tap within 0.35 s locks it:
//
//     tap Shift            shift latched            baseFlags() = Shift
//     type "a"  (clear)    shift released           baseFlags() = 0
//     tap, tap (< 0.35 s)  shift latched + locked   survives typing
//     tap (> 0.35 s)       released
//
// Caps Lock only flips; it is applied per key by the key-tap pipeline, never via baseFlags().
class ModifierStateMachine : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds doubleTapWindow{350};
    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 commandFlag = 0x100000;
    static constexpr quint64 secondaryFnFlag = 0x800000;

    explicit ModifierStateMachine(QObject* parent = nullptr);

    [[nodiscard]] bool shiftSticky() const { return m_shiftSticky; }
    [[nodiscard]] bool optionSticky() const { return m_optionSticky; }
    [[nodiscard]] bool controlSticky() const { return m_controlSticky; }
    [[nodiscard]] bool commandSticky() const { return m_commandSticky; }
    [[nodiscard]] bool capsLockOn() const { return m_capsLockOn; }
    [[nodiscard]] bool fnSticky() const { return m_fnSticky; }
    [[nodiscard]] bool shiftLocked() const { return m_shiftLocked; }
    [[nodiscard]] bool optionLocked() const { return m_optionLocked; }
    [[nodiscard]] bool controlLocked() const { return m_controlLocked; }
    [[nodiscard]] bool commandLocked() const { return m_commandLocked; }

    [[nodiscard]] ModifierLatchMode latchMode() const { return m_latchMode; }
    void setLatchMode(ModifierLatchMode mode) { m_latchMode = mode; }
    // Told the new baseFlags() after every latch change of toggle() (not Caps Lock),
    // clearStickiesAfterTyping() and clearAll().
    std::function<void(quint64)> onActiveFlagsChanged;

    [[nodiscard]] quint64 baseFlags() const;
    void toggle(ModifierRole role);
    // Latched Fn, toggled by custom-panel modifier keys.
    void setFnSticky(bool on);
    static void applyLatchMode(ModifierLatchMode mode, bool& active, bool& locked, bool isSecondTapInWindow);
    void clearStickiesAfterTyping();
    void clearAll();
    [[nodiscard]] bool isActive(ModifierRole role) const;
    [[nodiscard]] bool isLocked(ModifierRole role) const;

Q_SIGNALS:
    // Any latch, lock or Caps Lock changed.
    void changed();

private:
    void publish(bool before[10]);
    void snapshot(bool out[10]) const;

    bool m_shiftSticky = false;
    bool m_optionSticky = false;
    bool m_controlSticky = false;
    bool m_commandSticky = false;
    bool m_capsLockOn = false;
    bool m_fnSticky = false;
    bool m_shiftLocked = false;
    bool m_optionLocked = false;
    bool m_controlLocked = false;
    bool m_commandLocked = false;
    ModifierLatchMode m_latchMode = ModifierLatchMode::oneShot;
    QHash<int, std::chrono::nanoseconds> m_lastTapAt;
};
