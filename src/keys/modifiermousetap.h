#pragma once

#include "keys/modifierclickstamper.h"

#include <QList>
#include <array>

#include <functional>
#include <memory>
#include <optional>

class EventTaps;
class InputEventPoster;

// Applies the latched on-screen modifiers to the user's mouse clicks and scrolling in other
// applications (a latched Command makes the next click a Command-click). Clicks on our own
// windows are left alone. After a stamped click is released, applications are told the
// modifiers are up again (unless the user physically holds them) and the owner hears of the
// completed click, so it can release one-shot latches.
//
// The owner sets `stamper.latchedFlags` on every change of the latches, calls install()
// while any is latched, and uninstall() when none is and no gesture is in progress.
class ModifierMouseTap
{
public:
    // The panel's dwell indicator floats over other windows; clicks pass through it.
    static constexpr QStringView dwellIndicatorIdentifier = u"murnavel.dwell.indicator";
    static constexpr int windowSearchLimit = 12;

    // Services default to the installed platform ones.
    explicit ModifierMouseTap(EventTaps* taps = nullptr, InputEventPoster* poster = nullptr);
    ~ModifierMouseTap();

    std::function<void()> onStampedClickCompleted;
    ModifierClickStamper stamper;

    bool install();
    void uninstall();
    [[nodiscard]] bool isInstalled() const { return m_tap != nullptr; }

    // The stamp for one event, as the tap applies it.
    quint64 handle(const GlobalMouseEvent& event);

    // Whether a click at `position` lands on one of our own windows, given the windows there
    // from the top: our dwell indicator and windows that ignore the mouse are looked through,
    // another application's window ends the search.
    [[nodiscard]] static bool ownPanelWindow(const QList<StackedWindow>& stackTopFirst);

    // The modifier keys released after a stamped click, in posting order.
    static constexpr std::array<std::pair<quint64, quint16>, 4> modifierKeyCodes{{
        {0x20000, 56}, {0x100000, 55}, {0x80000, 58}, {0x40000, 59},
    }};

private:
    void complete(quint64 flags, std::function<void()> callback);
    EventTaps& taps();
    InputEventPoster* poster();

    EventTaps* m_taps;
    InputEventPoster* m_poster;
    std::unique_ptr<EventTapHandle> m_tap;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
