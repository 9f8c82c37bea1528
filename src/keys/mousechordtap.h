#pragma once

#include "platform/eventtaps.h"
#include "platform/hotkeychord.h"

#include <functional>
#include <memory>

// Catches one mouse chord before the application under the pointer sees it: the matching
// press is swallowed and the handler queued on the main thread; the release that follows a
// swallowed press is swallowed too, so the application sees no half click.
class MouseChordTap
{
public:
    MouseChordTap(HotkeyChord chord, std::function<void()> handler);
    ~MouseChordTap();

    // Whether the tap could be created.
    bool install(EventTaps& taps);
    void invalidate();
    [[nodiscard]] bool isInstalled() const { return m_tap != nullptr; }
    [[nodiscard]] const HotkeyChord& chord() const { return m_chord; }

    // The tap's decision for one event: true passes it on, false swallows it.
    bool handle(const GlobalMouseEvent& event);

private:
    HotkeyChord m_chord;
    std::shared_ptr<std::function<void()>> m_handler;
    std::unique_ptr<EventTapHandle> m_tap;
    bool m_swallowNextUp = false;
};
