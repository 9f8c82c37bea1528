#pragma once

#include "settings/rawenum.h"

// The letter layouts of the on-screen keyboard, stored by raw value in the settings.
enum class KeyboardLayoutID { qwerty, dvorak, colemak, colemakDH, azerty };

template <>
struct RawEnumCases<KeyboardLayoutID>
{
    static constexpr std::array cases{
        std::pair{KeyboardLayoutID::qwerty, u"qwerty"},
        std::pair{KeyboardLayoutID::dvorak, u"dvorak"},
        std::pair{KeyboardLayoutID::colemak, u"colemak"},
        std::pair{KeyboardLayoutID::colemakDH, u"colemakDH"},
        std::pair{KeyboardLayoutID::azerty, u"azerty"},
    };
};
