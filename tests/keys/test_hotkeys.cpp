/*
 * Tests global shortcuts from the matching rule up to HotkeyManager, which takes its events from
 * FakeEventTaps and tracks a state per slot. Key chords are watched by a monitor; mouse chords get
 * a tap that can swallow the click, or a monitor when taps are refused. taps.mouse() returns the
 * event when it passes on to the application and nothing when it was swallowed. A handler started
 * from a tap runs when the event loop is next processed, so that test calls processEvents() before
 * counting runs.
 */
#include "support/fakes/platform/fakeeventtaps.h"
#include "keys/hotkeymanager.h"
#include "keys/hotkeymatching.h"
#include "platform/log.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using State = HotkeyManager::SlotState;
using Slot = HotkeyManager::Slot;
using Type = GlobalMouseEvent::Type;

namespace {

constexpr quint64 capsLock = 0x10000;
constexpr quint64 shift = 0x20000;
constexpr quint64 control = 0x40000;
constexpr quint64 option = 0x80000;
constexpr quint64 command = 0x100000;
constexpr quint64 controlOptionCommand = control | option | command;

// Button -1 marks a chord with no mouse part, which keeps it apart from button 0, the left button.
HotkeyChord keyChord(quint16 code, const QString& character, quint64 modifiers = controlOptionCommand)
{
    return HotkeyChord{code, modifiers, character, -1};
}

HotkeyChord mouseChord(int button, quint64 modifiers)
{
    return HotkeyChord{0, modifiers, QString(), button};
}

bool logged(const QString& message)
{
    // Category and whole text must match, and just the entries returned by recent(50) are
    // searched, so call this soon after the step that logs.
    for (const LogEntry& e : LogStore::shared().recent(50))
        if (e.category == u"hotkey" && e.message == message)
            return true;
    return false;
}

} // namespace

TEST(HotkeyChordMatching, KeyChords)
{
    struct Row
    {
        const char* name;
        HotkeyChord chord;
        GlobalKeyEvent event;
        bool matches;
    };
    // A key matches by its code or by the character it types, and the modifiers must agree once
    // low bits such as 0x108 are dropped. The event's character is lowercased and the chord's is
    // not: K matches a stored k, while D does not match a stored D. Code 0 in a chord counts as no
    // code, so without a character it does not match even an event with code 0.
    const QList<Row> rows{
        {"the chord's key code", keyChord(40, u"k"_s), {40, controlOptionCommand, u"t"_s}, true},
        {"another key that types k (another layout)", keyChord(40, u"k"_s), {17, controlOptionCommand, u"K"_s}, true},
        {"device-dependent low bits are ignored", keyChord(40, u"k"_s), {40, controlOptionCommand | 0x108, u"k"_s}, true},
        {"caps lock on", keyChord(40, u"k"_s), {40, controlOptionCommand | capsLock, u"k"_s}, false},
        {"a modifier missing", keyChord(40, u"k"_s), {40, control | option, u"k"_s}, false},
        {"an extra modifier", keyChord(40, u"k"_s), {40, controlOptionCommand | shift, u"k"_s}, false},
        {"another key", keyChord(40, u"k"_s), {38, controlOptionCommand, u"j"_s}, false},
        {"key code 0 and no character never match", keyChord(0, QString()), {0, controlOptionCommand, u"a"_s}, false},
        {"character only", keyChord(0, u"d"_s), {2, controlOptionCommand, u"d"_s}, true},
        {"no characters in the event", keyChord(0, u"d"_s), {2, controlOptionCommand, QString()}, false},
        {"the stored character is not folded", keyChord(0, u"D"_s), {2, controlOptionCommand, u"D"_s}, false},
        {"a mouse chord never matches a key", mouseChord(1, controlOptionCommand), {0, controlOptionCommand, u"a"_s}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(matchesKey(row.chord, row.event), row.matches);
    }
}

TEST(HotkeyManager, SlotStatesAcrossInstallsFallbackAndRetry)
{
    FakeEventTaps taps;
    HotkeyManager manager(&taps);
    int unavailable = 0;
    manager.onMouseTapUnavailable = [&] { ++unavailable; };
    int toggles = 0, selects = 0, dictations = 0;

    manager.startToggleKeyboard(keyChord(40, u"k"_s), [&] { ++toggles; });
    manager.startScanSelect(mouseChord(1, command), [&] { ++selects; });
    EXPECT_EQ(manager.state(Slot::toggleKeyboard), State::keyboardMonitor);
    EXPECT_EQ(manager.state(Slot::scanSelect), State::mouseTap);
    EXPECT_EQ(manager.state(Slot::dictation), State::nothing);

    // Without permission a mouse chord falls back to a monitor and the owner hears once.
    taps.setTapsAllowed(false);
    manager.startDictationToggle(mouseChord(2, option), [&] { ++dictations; });
    EXPECT_EQ(manager.state(Slot::dictation), State::mouseFallback);
    EXPECT_EQ(unavailable, 1);
    EXPECT_EQ(taps.mouseMonitorCount(), 1);
    manager.retryMouseTapsIfNeeded();
    // A retry that fails keeps the fallback and does not report again, so the count stays 1.
    EXPECT_EQ(unavailable, 1);
    EXPECT_EQ(manager.state(Slot::dictation), State::mouseFallback);

    // The fallback still runs the handler, but cannot keep the click from the application.
    EXPECT_TRUE(taps.mouse({Type::press, 2, option, {5, 5}}).has_value());
    // The fallback runs the handler at once, without processEvents().
    EXPECT_EQ(dictations, 1);

    taps.setTapsAllowed(true);
    manager.retryMouseTapsIfNeeded();
    EXPECT_EQ(manager.state(Slot::dictation), State::mouseTap);
    EXPECT_EQ(taps.mouseMonitorCount(), 0);
    // Two taps: scan select's from the start and dictation's, which has just replaced its monitor.
    EXPECT_EQ(taps.chordTapCount(), 2);
    EXPECT_TRUE(logged(u"mouse chord tap retry succeeded (button=2)"_s));

    // A new chord replaces the old registration; a refused one leaves the slot empty.
    manager.startScanSelect(mouseChord(0, 0), [&] { ++selects; });
    // Button 0 with no modifiers would catch ordinary left clicks, so it is refused, but by then
    // the earlier Command chord has been dropped.
    EXPECT_EQ(manager.state(Slot::scanSelect), State::nothing);
    EXPECT_EQ(taps.chordTapCount(), 1);
    EXPECT_TRUE(logged(u"refusing to install unmodified left-click chord as a global shortcut"_s));
    // Shift is enough to make a left-click chord acceptable. The slot changes from a key monitor
    // to a mouse tap, so the key monitor count falls to 0.
    manager.startToggleKeyboard(mouseChord(0, shift), [&] { ++toggles; });
    EXPECT_EQ(manager.state(Slot::toggleKeyboard), State::mouseTap);
    EXPECT_EQ(taps.keyMonitorCount(), 0);

    manager.stopToggle();
    manager.stopDictation();
    EXPECT_EQ(taps.chordTapCount(), 0);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(selects, 0);
}

TEST(HotkeyManager, KeyboardChordRunsOnEveryMatchingKeyDown)
{
    FakeEventTaps taps;
    int runs = 0;
    {
        // The inner block ends the manager's life while taps is still there to be asked what
        // remains registered.
        HotkeyManager manager(&taps);
        manager.startToggleKeyboard(keyChord(40, u"k"_s), [&] { ++runs; });
        taps.pressKey({40, controlOptionCommand, u"k"_s});
        taps.pressKey({40, controlOptionCommand, u"k"_s}); // an auto-repeat reaching the monitor
        // Caps lock here, and the missing Option and Command in the next press, spoil the match,
        // so two of the four presses count.
        taps.pressKey({40, controlOptionCommand | capsLock, u"k"_s});
        taps.pressKey({40, control, u"k"_s});
        EXPECT_EQ(runs, 2);
    }
    EXPECT_EQ(taps.keyMonitorCount(), 0) << "destroying the manager stops every slot";
}

// The tap swallows the chord's press and the release that follows it; the handler runs once,
// after the tap has returned; other clicks pass untouched.
TEST(HotkeyManager, MouseChordTapSwallowsItsClick)
{
    FakeEventTaps taps;
    HotkeyManager manager(&taps);
    int runs = 0;
    manager.startScanSelect(mouseChord(1, command), [&] { ++runs; });

    EXPECT_FALSE(taps.mouse({Type::press, 1, command, {}}).has_value());
    EXPECT_EQ(runs, 0) << "the handler never runs inside the tap";
    // The release carries no Command, yet it is swallowed: what counts is the swallowed press
    // before it, not the modifiers.
    EXPECT_FALSE(taps.mouse({Type::release, 1, 0, {}}).has_value());
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    struct Row { const char* name; GlobalMouseEvent event; };
    for (const Row& row : QList<Row>{
             {"right click without command", {Type::press, 1, 0, {}}},
             {"its release", {Type::release, 1, 0, {}}},
             {"release without a swallowed press", {Type::release, 1, command, {}}},
             {"command with shift", {Type::press, 1, command | shift, {}}},
             {"another button", {Type::press, 0, command, {}}},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(taps.mouse(row.event).has_value());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);

    // Caps lock in the event is not looked at by the tap; a chord holding it never matches.
    EXPECT_FALSE(taps.mouse({Type::press, 1, command | capsLock, {}}).has_value());
    // The event's caps lock bit is left out of the comparison but the chord's is kept, so 0x100000
    // is compared with 0x110000 and differs.
    manager.startScanSelect(mouseChord(1, command | capsLock), [&] { ++runs; });
    EXPECT_TRUE(taps.mouse({Type::press, 1, command | capsLock, {}}).has_value());

    taps.disableTaps();
    EXPECT_EQ(taps.enableCount(), 1) << "a disabled tap is enabled again";
}

// A monitor the desktop does not create leaves the slot empty, and nothing is reported.
TEST(HotkeyManager, MonitorThatCannotBeCreated)
{
    FakeEventTaps taps;
    taps.setMonitorsAllowed(false);
    HotkeyManager manager(&taps);
    int unavailable = 0;
    manager.onMouseTapUnavailable = [&] { ++unavailable; };
    manager.startToggleKeyboard(keyChord(40, u"k"_s), [] {});
    EXPECT_EQ(manager.state(Slot::toggleKeyboard), State::nothing);
    // The callback concerns mouse taps, so a refused key monitor does not call it.
    EXPECT_EQ(unavailable, 0);
}
