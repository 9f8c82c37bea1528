/*
 * Keeps one registration per global shortcut and picks what watches it by the sign of the chord's
 * mouse button. A negative button means a keyboard chord and gets a monitor; zero or above is
 * tried as a tap, with a monitor only if the tap fails to install. A failed tap leaves its chord
 * and handler in the slot, and a later retry uses them to swap the monitor for a tap. The slot
 * members that are set are its whole state.
 */
#include "keys/hotkeymanager.h"

#include "keys/hotkeymatching.h"
#include "platform/log.h"
#include "platform/service.h"

namespace {

const Log& log()
{
    static const Log instance(u"hotkey");
    return instance;
}

} // namespace

HotkeyManager::HotkeyManager(EventTaps* taps)
    : m_taps(taps)
{
}

HotkeyManager::~HotkeyManager()
{
    stopToggle();
    stopScanSelect();
    stopDictation();
}

EventTaps& HotkeyManager::taps()
{
    return m_taps ? *m_taps : platform::service<EventTaps>();
}

void HotkeyManager::startToggleKeyboard(const HotkeyChord& chord, std::function<void()> handler)
{
    start(m_toggle, chord, std::move(handler));
}

void HotkeyManager::startScanSelect(const HotkeyChord& chord, std::function<void()> handler)
{
    start(m_select, chord, std::move(handler));
}

void HotkeyManager::startDictationToggle(const HotkeyChord& chord, std::function<void()> handler)
{
    start(m_dictation, chord, std::move(handler));
}

void HotkeyManager::stopToggle() { stop(m_toggle); }
void HotkeyManager::stopScanSelect() { stop(m_select); }
void HotkeyManager::stopDictation() { stop(m_dictation); }

void HotkeyManager::stop(Registration& slot)
{
    slot.monitor.reset();
    slot.tap.reset();
    slot.fallback.reset();
}

HotkeyManager::SlotState HotkeyManager::state(Slot which) const
{
    const Registration& slot = which == Slot::toggleKeyboard ? m_toggle
                               : which == Slot::scanSelect   ? m_select
                                                             : m_dictation;
    // The order matters: a slot in fallback also holds a monitor, so testing the monitor first
    // would report a mouse chord as a keyboard one.
    if (slot.tap)
        return SlotState::mouseTap;
    if (slot.fallback)
        return SlotState::mouseFallback;
    if (slot.monitor)
        return SlotState::keyboardMonitor;
    return SlotState::nothing;
}

void HotkeyManager::start(Registration& slot, const HotkeyChord& chord, std::function<void()> handler)
{
    // Clearing comes before the check below, so a refused chord also ends the shortcut that held
    // this slot.
    stop(slot);
    // Button 0 with none of bits 16 to 31 set would match every plain left click.
    if (chord.mouseButton == 0 && chordModifierBits(chord.modifiers) == 0) {
        log().notice(u"refusing to install unmodified left-click chord as a global shortcut");
        return;
    }
    if (chord.mouseButton < 0) {
        slot.monitor = installMonitor(chord, std::move(handler));
        return;
    }
    // The handler is copied, not moved, because the fallback and its monitor still need it if the
    // install fails.
    auto tap = std::make_unique<MouseChordTap>(chord, handler);
    if (tap->install(taps())) {
        slot.tap = std::move(tap);
        return;
    }
    // Set before the callback runs, so state() called from there already gives mouseFallback.
    slot.fallback = Fallback{chord, handler};
    if (onMouseTapUnavailable)
        onMouseTapUnavailable();
    slot.monitor = installMonitor(chord, std::move(handler));
}

std::unique_ptr<EventTapHandle> HotkeyManager::installMonitor(const HotkeyChord& chord, std::function<void()> handler)
{
    if (chord.mouseButton < 0) {
        return taps().addKeyMonitor(chord, [chord, handler](const GlobalKeyEvent& event) {
            if (matchesKey(chord, event))
                handler();
        });
    }
    return taps().addMouseMonitor(chord, [chord, handler](const GlobalMouseEvent& event) {
        if (event.type == GlobalMouseEvent::Type::press && event.button == chord.mouseButton
            && chordModifierBits(event.flags) == chordModifierBits(chord.modifiers))
            handler();
    });
}

void HotkeyManager::retryMouseTapsIfNeeded()
{
    retryMouseTap(m_toggle);
    retryMouseTap(m_select);
    retryMouseTap(m_dictation);
}

void HotkeyManager::retryMouseTap(Registration& slot)
{
    if (!slot.fallback)
        return;
    auto tap = std::make_unique<MouseChordTap>(slot.fallback->chord, slot.fallback->handler);
    if (!tap->install(taps()))
        return;
    // A failed install has returned above with fallback and monitor untouched, so the chord keeps
    // its monitor and can be retried.
    slot.tap = std::move(tap);
    slot.fallback.reset();
    slot.monitor.reset();
    log().notice(u"mouse chord tap retry succeeded (button=%1)", {pub(slot.tap->chord().mouseButton)});
}
