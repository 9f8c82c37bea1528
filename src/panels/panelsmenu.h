#pragma once

#include "panels/panelcollection.h"
#include "panels/panelnavigator.h"

#include <variant>

// The rows of the keyboard header's Panels submenu.
namespace PanelsMenuEntries {
struct Panel
{
    QUuid id;
    QString name;
    bool isOpen = false;
    friend bool operator==(const Panel&, const Panel&) = default;
};
struct ShowButton
{
    bool isOn = false;
    friend bool operator==(const ShowButton&, const ShowButton&) = default;
};
struct Empty
{
    friend bool operator==(const Empty&, const Empty&) = default;
};
struct Separator
{
    friend bool operator==(const Separator&, const Separator&) = default;
};
struct Keyboard
{
    friend bool operator==(const Keyboard&, const Keyboard&) = default;
};
} // namespace PanelsMenuEntries

using PanelsMenuEntry = std::variant<PanelsMenuEntries::Panel, PanelsMenuEntries::ShowButton, PanelsMenuEntries::Empty,
                                     PanelsMenuEntries::Separator, PanelsMenuEntries::Keyboard>;

namespace PanelsMenu {
inline constexpr QStringView untitledPanel = u"Untitled panel";
// The listed panels (or the empty note), the way back to the keyboard while something is open,
// and the panels-button toggle last.
[[nodiscard]] QList<PanelsMenuEntry> entries(const PanelCollection& collection, const PanelNavigator& navigator,
                                             bool showButton);
} // namespace PanelsMenu
