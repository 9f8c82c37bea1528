/*
 * Checks how tapped modifier keys latch, lock and let go. The first test runs applyLatchMode alone
 * through a table of states; the others drive a whole machine, where toggle() works out from the
 * clock whether a tap is the second of a pair and clearStickiesAfterTyping() stands for a typed
 * key. Results are read from baseFlags(), the per-role queries and the onActiveFlagsChanged
 * callback. Time passes only when a test advances the shared test clock.
 */
#include "support/testplatform.h"
#include "typing/modifierstatemachine.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(ModifierLatch, TransitionTable)
{
    struct Row
    {
        ModifierLatchMode mode;
        bool active, locked, secondTap;
        bool newActive, newLocked;
    };
    // One-shot never locks, and toggle mode sets or clears both values together. In double-tap
    // mode the second tap decides: active but unlocked becomes locked with it and goes off without
    // it, and a locked modifier stays locked with it and is released without it.
    const Row rows[] = {
        {ModifierLatchMode::oneShot, false, false, false, true, false},
        {ModifierLatchMode::oneShot, true, false, true, false, false},
        {ModifierLatchMode::toggle, false, false, false, true, true},
        {ModifierLatchMode::toggle, true, true, false, false, false},
        {ModifierLatchMode::doubleTapLock, true, true, true, true, true},
        {ModifierLatchMode::doubleTapLock, true, true, false, false, false},
        {ModifierLatchMode::doubleTapLock, false, false, false, true, false},
        {ModifierLatchMode::doubleTapLock, false, false, true, true, true},
        {ModifierLatchMode::doubleTapLock, true, false, true, true, true},
        {ModifierLatchMode::doubleTapLock, true, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.mode) << " a=" << r.active << " l=" << r.locked << " second=" << r.secondTap);
        // applyLatchMode changes both values in place, so it gets copies of the constant row.
        bool a = r.active, l = r.locked;
        ModifierStateMachine::applyLatchMode(r.mode, a, l, r.secondTap);
        EXPECT_EQ(a, r.newActive);
        EXPECT_EQ(l, r.newLocked);
    }
}

TEST(ModifierLatch, DoubleTapLocksAndSurvivesTyping)
{
    ModifierStateMachine m;
    m.setLatchMode(ModifierLatchMode::doubleTapLock);
    QList<quint64> reported;
    m.onActiveFlagsChanged = [&](quint64 f) { reported.append(f); };

    m.toggle(ModifierRole::shift);
    testplatform::clock().advance(300ms);
    m.toggle(ModifierRole::shift);
    EXPECT_TRUE(m.shiftSticky());
    EXPECT_TRUE(m.shiftLocked());
    m.clearStickiesAfterTyping();
    // Typing uses up a plain latch but leaves a locked one, so the flag is still set.
    EXPECT_EQ(m.baseFlags(), ModifierStateMachine::shiftFlag);

    // After this pause the tap no longer pairs with the one before, so it releases the lock.
    testplatform::clock().advance(1000ms);
    m.toggle(ModifierRole::shift);
    EXPECT_FALSE(m.shiftSticky());
    EXPECT_FALSE(m.shiftLocked());
    // Three toggles and one clearing give four reports although the flags changed only twice; a
    // report can repeat the value before it.
    EXPECT_EQ(reported.size(), 4);
    EXPECT_EQ(reported.last(), 0u);
}

TEST(ModifierLatch, TapAgainSoonAfterTypingLatchesAndLocks)
{
    ModifierStateMachine m;
    m.setLatchMode(ModifierLatchMode::doubleTapLock);
    m.toggle(ModifierRole::shift);
    testplatform::clock().advance(100ms);
    m.clearStickiesAfterTyping();   // "a" typed with Shift
    EXPECT_FALSE(m.shiftSticky());
    testplatform::clock().advance(100ms);
    // The taps are 200 ms apart and still form a pair, although typing released the latch between
    // them. The time of the first tap must therefore outlive the release.
    m.toggle(ModifierRole::shift);
    EXPECT_TRUE(m.shiftSticky());
    EXPECT_TRUE(m.shiftLocked());
}

TEST(ModifierLatch, CapsLockFlipsWithoutFlagsOrReport)
{
    ModifierStateMachine m;
    m.setLatchMode(ModifierLatchMode::doubleTapLock);
    int reports = 0;
    m.onActiveFlagsChanged = [&](quint64) { ++reports; };
    // One tap locks Caps Lock even in double-tap mode. Typing leaves it on, and clearAll() turns
    // it off.
    m.toggle(ModifierRole::capsLock);
    EXPECT_TRUE(m.isActive(ModifierRole::capsLock));
    EXPECT_TRUE(m.isLocked(ModifierRole::capsLock));
    EXPECT_EQ(m.baseFlags(), 0u);
    EXPECT_EQ(reports, 0);
    m.clearStickiesAfterTyping();
    EXPECT_TRUE(m.capsLockOn());
    m.clearAll();
    EXPECT_FALSE(m.capsLockOn());
}

TEST(ModifierLatch, EachRoleSetsItsOwnFlag)
{
    const std::pair<ModifierRole, quint64> roles[] = {
        {ModifierRole::shift, ModifierStateMachine::shiftFlag},
        {ModifierRole::option, ModifierStateMachine::optionFlag},
        {ModifierRole::control, ModifierStateMachine::controlFlag},
        {ModifierRole::command, ModifierStateMachine::commandFlag},
    };
    for (const auto& [role, flag] : roles) {
        SCOPED_TRACE(int(role));
        // A new machine for each role keeps flags from adding up, and without setLatchMode() it
        // runs in one-shot mode.
        ModifierStateMachine m;
        m.toggle(role);
        EXPECT_EQ(m.baseFlags(), flag);
        EXPECT_TRUE(m.isActive(role));
        m.clearStickiesAfterTyping();   // one-shot mode
        EXPECT_EQ(m.baseFlags(), 0u);
    }
}

TEST(ModifierLatch, ToggleModeKeepsLatchesThroughTyping)
{
    ModifierStateMachine m;
    m.setLatchMode(ModifierLatchMode::toggle);
    m.toggle(ModifierRole::command);
    m.setFnSticky(true);
    m.clearStickiesAfterTyping();
    // Fn is set through its own setter yet survives typing like the toggled Command, and both
    // flags are combined.
    EXPECT_EQ(m.baseFlags(), ModifierStateMachine::commandFlag | ModifierStateMachine::secondaryFnFlag);
}
