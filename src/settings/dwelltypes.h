#pragma once

#include "settings/rawenum.h"

// The dwell settings' vocabulary: the enumerations the settings store as raw strings and the
// snapshot of the settings that the dwell engine runs on.

// Where dwelling acts: own keys only, all own panel controls, or anywhere on the screen.
enum class DwellScope { keys, panel, screen };

// The current click type a dwell fires.
enum class DwellAction { pause, leftClick, doubleClick, rightClick, dragDrop, scrollMenu, optionsMenu };

// What a dwell in a screen corner does; `none` makes the corner no dwell target at all.
enum class DwellCornerAction {
    none,
    hideShowKeyboard,
    togglePause,
    leftClick,
    rightClick,
    doubleClick,
    dragDrop,
    scrollMenu,
    optionsMenu,
};

enum class DwellCorner { topLeft, topRight, bottomLeft, bottomRight };

template <>
struct RawEnumCases<DwellScope>
{
    static constexpr std::array cases{
        std::pair{DwellScope::keys, u"keys"},
        std::pair{DwellScope::panel, u"panel"},
        std::pair{DwellScope::screen, u"screen"},
    };
};

template <>
struct RawEnumCases<DwellAction>
{
    static constexpr std::array cases{
        std::pair{DwellAction::pause, u"pause"},
        std::pair{DwellAction::leftClick, u"leftClick"},
        std::pair{DwellAction::doubleClick, u"doubleClick"},
        std::pair{DwellAction::rightClick, u"rightClick"},
        std::pair{DwellAction::dragDrop, u"dragDrop"},
        std::pair{DwellAction::scrollMenu, u"scrollMenu"},
        std::pair{DwellAction::optionsMenu, u"optionsMenu"},
    };
};

template <>
struct RawEnumCases<DwellCornerAction>
{
    static constexpr std::array cases{
        std::pair{DwellCornerAction::none, u"none"},
        std::pair{DwellCornerAction::hideShowKeyboard, u"hideShowKeyboard"},
        std::pair{DwellCornerAction::togglePause, u"togglePause"},
        std::pair{DwellCornerAction::leftClick, u"leftClick"},
        std::pair{DwellCornerAction::rightClick, u"rightClick"},
        std::pair{DwellCornerAction::doubleClick, u"doubleClick"},
        std::pair{DwellCornerAction::dragDrop, u"dragDrop"},
        std::pair{DwellCornerAction::scrollMenu, u"scrollMenu"},
        std::pair{DwellCornerAction::optionsMenu, u"optionsMenu"},
    };
};

template <>
struct RawEnumCases<DwellCorner>
{
    static constexpr std::array cases{
        std::pair{DwellCorner::topLeft, u"topLeft"},
        std::pair{DwellCorner::topRight, u"topRight"},
        std::pair{DwellCorner::bottomLeft, u"bottomLeft"},
        std::pair{DwellCorner::bottomRight, u"bottomRight"},
    };
};

// The snapshot of the dwell settings the engine runs on. The defaults are the engine's copy
// before it first reads the settings.
struct DwellEngineConfig
{
    bool enabled = false;
    DwellScope scope = DwellScope::keys;
    double panelMilliseconds = 650;
    double screenMilliseconds = 3000;
    double movementTolerance = 20;
    // Distance the pointer must move after a fire before the next dwell; 0 or less: no wait.
    double postActionTolerance = 20;
    // Own panel targets stay live while the action is `pause`.
    bool alwaysDwellInPanel = true;
    DwellAction currentAction = DwellAction::leftClick;

    friend bool operator==(const DwellEngineConfig&, const DwellEngineConfig&) = default;
};
