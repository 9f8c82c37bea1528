#pragma once

#include "settings/rawenum.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <utility>

// The enumerations of the custom-panel model. Each is stored in the panels file as its case
// name, exactly (toRaw / fromRaw); allCases lists them in the order the editor's pickers show.

// Where a panel is shown: the strip under the keyboard, or a page inside the keyboard window.
enum class PanelKind { keyboardStrip, floating };

enum class PanelFontSize { small, medium, large, xLarge, xxLarge, xxxLarge };

// Vertical place of a key's label.
enum class TextPosition { top, center, bottom };

// The on-screen modifier a `modifier` action toggles.
enum class PanelModifier { shift, control, option, command, capsLock, fn };

enum class ScrollDirection { up, down, left, right };

// One step or one page.
enum class ScrollAmount { small, page };

// A brightness or media key, or a system feature reached through its keyboard shortcut.
enum class SystemEvent {
    brightnessDown,
    brightnessUp,
    previous,
    playPause,
    next,
    mute,
    volumeDown,
    volumeUp,
    missionControl,
    spotlight,
    screenshot,
};

// The name the editor's picker shows ("Play / pause").
[[nodiscard]] QString displayName(SystemEvent event);

// For QSet and QHash keys (std::hash takes enumerations as they are).
[[nodiscard]] inline size_t qHash(PanelKind e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(PanelFontSize e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(TextPosition e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(PanelModifier e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(ScrollDirection e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(ScrollAmount e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }
[[nodiscard]] inline size_t qHash(SystemEvent e, size_t seed = 0) noexcept { return ::qHash(int(e), seed); }

template <>
struct RawEnumCases<PanelKind>
{
    static constexpr std::array cases{std::pair{PanelKind::keyboardStrip, u"keyboardStrip"},
                                      std::pair{PanelKind::floating, u"floating"}};
};

template <>
struct RawEnumCases<PanelFontSize>
{
    static constexpr std::array cases{
        std::pair{PanelFontSize::small, u"small"},     std::pair{PanelFontSize::medium, u"medium"},
        std::pair{PanelFontSize::large, u"large"},     std::pair{PanelFontSize::xLarge, u"xLarge"},
        std::pair{PanelFontSize::xxLarge, u"xxLarge"}, std::pair{PanelFontSize::xxxLarge, u"xxxLarge"}};
};

template <>
struct RawEnumCases<TextPosition>
{
    static constexpr std::array cases{std::pair{TextPosition::top, u"top"}, std::pair{TextPosition::center, u"center"},
                                      std::pair{TextPosition::bottom, u"bottom"}};
};

template <>
struct RawEnumCases<PanelModifier>
{
    static constexpr std::array cases{
        std::pair{PanelModifier::shift, u"shift"},       std::pair{PanelModifier::control, u"control"},
        std::pair{PanelModifier::option, u"option"},     std::pair{PanelModifier::command, u"command"},
        std::pair{PanelModifier::capsLock, u"capsLock"}, std::pair{PanelModifier::fn, u"fn"}};
};

template <>
struct RawEnumCases<ScrollDirection>
{
    static constexpr std::array cases{
        std::pair{ScrollDirection::up, u"up"}, std::pair{ScrollDirection::down, u"down"},
        std::pair{ScrollDirection::left, u"left"}, std::pair{ScrollDirection::right, u"right"}};
};

template <>
struct RawEnumCases<ScrollAmount>
{
    static constexpr std::array cases{std::pair{ScrollAmount::small, u"small"}, std::pair{ScrollAmount::page, u"page"}};
};

template <>
struct RawEnumCases<SystemEvent>
{
    static constexpr std::array cases{
        std::pair{SystemEvent::brightnessDown, u"brightnessDown"},
        std::pair{SystemEvent::brightnessUp, u"brightnessUp"},
        std::pair{SystemEvent::previous, u"previous"},
        std::pair{SystemEvent::playPause, u"playPause"},
        std::pair{SystemEvent::next, u"next"},
        std::pair{SystemEvent::mute, u"mute"},
        std::pair{SystemEvent::volumeDown, u"volumeDown"},
        std::pair{SystemEvent::volumeUp, u"volumeUp"},
        std::pair{SystemEvent::missionControl, u"missionControl"},
        std::pair{SystemEvent::spotlight, u"spotlight"},
        std::pair{SystemEvent::screenshot, u"screenshot"},
    };
};
