#pragma once

#include "platform/eventtaps.h"
#include "platform/hotkeychord.h"
#include "keys/mousechordtap.h"

#include <functional>
#include <memory>
#include <optional>

// The three global shortcuts: toggle the keyboard, the select press of switch scanning and
// dictation. A keyboard chord is watched by a monitor that only observes; a mouse chord by
// an active tap that swallows its click. When the tap cannot be created (no permission, or
// another client holds the button), the chord falls back to a monitor, the owner hears of it
// through onMouseTapUnavailable, and retryMouseTapsIfNeeded() tries the tap again.
class HotkeyManager
{
public:
    enum class Slot { toggleKeyboard, scanSelect, dictation };
    enum class SlotState { nothing, keyboardMonitor, mouseTap, mouseFallback };

    // `taps` defaults to the installed platform service.
    explicit HotkeyManager(EventTaps* taps = nullptr);
    ~HotkeyManager();

    void startToggleKeyboard(const HotkeyChord& chord, std::function<void()> handler);
    void startScanSelect(const HotkeyChord& chord, std::function<void()> handler);
    void startDictationToggle(const HotkeyChord& chord, std::function<void()> handler);
    void stopToggle();
    void stopScanSelect();
    void stopDictation();
    void retryMouseTapsIfNeeded();

    std::function<void()> onMouseTapUnavailable;

    [[nodiscard]] SlotState state(Slot slot) const;

private:
    struct Fallback
    {
        HotkeyChord chord;
        std::function<void()> handler;
    };
    struct Registration
    {
        std::unique_ptr<EventTapHandle> monitor;
        std::unique_ptr<MouseChordTap> tap;
        std::optional<Fallback> fallback;
    };

    void start(Registration& slot, const HotkeyChord& chord, std::function<void()> handler);
    void stop(Registration& slot);
    void retryMouseTap(Registration& slot);
    std::unique_ptr<EventTapHandle> installMonitor(const HotkeyChord& chord, std::function<void()> handler);
    EventTaps& taps();

    EventTaps* m_taps;
    Registration m_toggle;
    Registration m_select;
    Registration m_dictation;
};
