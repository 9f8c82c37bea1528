#pragma once

#include "panels/custompanel.h"
#include "settings/rawenum.h"

#include <array>
#include <utility>

// The built-in templates the editor offers for a new floating panel, in the order of its
// add-panel menu (allCases<PanelTemplate>()).
enum class PanelTemplate { empty, keyboardANSI, keyboardAlphabetical, keyboardNumeric, arrows, media, shortcuts };

template <>
struct RawEnumCases<PanelTemplate>
{
    static constexpr std::array cases{
        std::pair{PanelTemplate::empty, u"empty"},
        std::pair{PanelTemplate::keyboardANSI, u"keyboardANSI"},
        std::pair{PanelTemplate::keyboardAlphabetical, u"keyboardAlphabetical"},
        std::pair{PanelTemplate::keyboardNumeric, u"keyboardNumeric"},
        std::pair{PanelTemplate::arrows, u"arrows"},
        std::pair{PanelTemplate::media, u"media"},
        std::pair{PanelTemplate::shortcuts, u"shortcuts"},
    };
};

namespace PanelTemplates {

// The display name: the new panel's name, its outer group's and the menu row's ("Keyboard - ANSI").
[[nodiscard]] QString title(PanelTemplate panelTemplate);

// A new listed floating panel with fresh ids: one outer group named after the template and
// one child group per row ("Row 1", ...) holding that row's keys. Its size is still 24 × 12;
// fitting it to the keys is the caller's step.
[[nodiscard]] CustomPanel makePanel(PanelTemplate panelTemplate);

} // namespace PanelTemplates
