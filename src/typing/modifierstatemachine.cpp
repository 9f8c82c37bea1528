#include "typing/modifierstatemachine.h"

#include "platform/clock.h"
#include "platform/service.h"

namespace {
constexpr int flagCount = 10;
}

ModifierStateMachine::ModifierStateMachine(QObject* parent) : QObject(parent) {}

quint64 ModifierStateMachine::baseFlags() const
{
    quint64 flags = 0;
    if (m_shiftSticky)
        flags |= shiftFlag;
    if (m_optionSticky)
        flags |= optionFlag;
    if (m_controlSticky)
        flags |= controlFlag;
    if (m_commandSticky)
        flags |= commandFlag;
    if (m_fnSticky)
        flags |= secondaryFnFlag;
    return flags;
}

void ModifierStateMachine::snapshot(bool out[10]) const
{
    const bool values[flagCount] = {m_shiftSticky, m_optionSticky, m_controlSticky, m_commandSticky, m_capsLockOn,
                                    m_fnSticky, m_shiftLocked, m_optionLocked, m_controlLocked, m_commandLocked};
    std::copy(values, values + flagCount, out);
}

void ModifierStateMachine::publish(bool before[10])
{
    bool after[10];
    snapshot(after);
    if (!std::equal(before, before + flagCount, after))
        Q_EMIT changed();
}

void ModifierStateMachine::toggle(ModifierRole role)
{
    bool before[10];
    snapshot(before);
    if (role == ModifierRole::capsLock) {
        m_capsLockOn = !m_capsLockOn;
        publish(before);
        return;
    }
    const auto now = platform::service<Clock>().monotonic();
    const int slot = static_cast<int>(role);
    const auto previous = m_lastTapAt.find(slot);
    const bool isSecondTap = previous != m_lastTapAt.end() && now - previous.value() <= doubleTapWindow;
    m_lastTapAt.insert(slot, now);

    switch (role) {
    case ModifierRole::shift:
        applyLatchMode(m_latchMode, m_shiftSticky, m_shiftLocked, isSecondTap);
        break;
    case ModifierRole::option:
        applyLatchMode(m_latchMode, m_optionSticky, m_optionLocked, isSecondTap);
        break;
    case ModifierRole::control:
        applyLatchMode(m_latchMode, m_controlSticky, m_controlLocked, isSecondTap);
        break;
    case ModifierRole::command:
        applyLatchMode(m_latchMode, m_commandSticky, m_commandLocked, isSecondTap);
        break;
    case ModifierRole::capsLock:
        break;
    }
    publish(before);
    if (onActiveFlagsChanged)
        onActiveFlagsChanged(baseFlags());
}

void ModifierStateMachine::setFnSticky(bool on)
{
    bool before[10];
    snapshot(before);
    m_fnSticky = on;
    publish(before);
}

void ModifierStateMachine::applyLatchMode(ModifierLatchMode mode, bool& active, bool& locked, bool isSecondTapInWindow)
{
    switch (mode) {
    case ModifierLatchMode::oneShot:
        active = !active;
        locked = false;
        return;
    case ModifierLatchMode::toggle:
        active = !active;
        locked = active;
        return;
    case ModifierLatchMode::doubleTapLock:
        if (locked) {
            if (!isSecondTapInWindow) {
                active = false;
                locked = false;
            }
            return;
        }
        if (!active) {
            active = true;
            locked = isSecondTapInWindow;
            return;
        }
        if (isSecondTapInWindow) {
            active = true;
            locked = true;
        } else {
            active = false;
            locked = false;
        }
        return;
    }
}

void ModifierStateMachine::clearStickiesAfterTyping()
{
    bool before[10];
    snapshot(before);
    if (m_latchMode != ModifierLatchMode::toggle) {
        m_fnSticky = false;
        if (m_latchMode == ModifierLatchMode::oneShot) {
            m_shiftSticky = m_optionSticky = m_controlSticky = m_commandSticky = false;
            m_shiftLocked = m_optionLocked = m_controlLocked = m_commandLocked = false;
        } else {
            if (!m_shiftLocked)
                m_shiftSticky = false;
            if (!m_optionLocked)
                m_optionSticky = false;
            if (!m_controlLocked)
                m_controlSticky = false;
            if (!m_commandLocked)
                m_commandSticky = false;
        }
    }
    publish(before);
    if (onActiveFlagsChanged)
        onActiveFlagsChanged(baseFlags());
}

void ModifierStateMachine::clearAll()
{
    bool before[10];
    snapshot(before);
    m_shiftSticky = m_optionSticky = m_controlSticky = m_commandSticky = false;
    m_shiftLocked = m_optionLocked = m_controlLocked = m_commandLocked = false;
    m_capsLockOn = false;
    m_fnSticky = false;
    m_lastTapAt.clear();
    publish(before);
    if (onActiveFlagsChanged)
        onActiveFlagsChanged(baseFlags());
}

bool ModifierStateMachine::isActive(ModifierRole role) const
{
    switch (role) {
    case ModifierRole::shift: return m_shiftSticky;
    case ModifierRole::option: return m_optionSticky;
    case ModifierRole::control: return m_controlSticky;
    case ModifierRole::command: return m_commandSticky;
    case ModifierRole::capsLock: return m_capsLockOn;
    }
    return false;
}

bool ModifierStateMachine::isLocked(ModifierRole role) const
{
    switch (role) {
    case ModifierRole::shift: return m_shiftLocked;
    case ModifierRole::option: return m_optionLocked;
    case ModifierRole::control: return m_controlLocked;
    case ModifierRole::command: return m_commandLocked;
    case ModifierRole::capsLock: return m_capsLockOn;
    }
    return false;
}
