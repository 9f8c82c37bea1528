#pragma once

#include "keyboard/chrome/chromesession.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

// The tray item's menu: two status lines, the panel, scan and dwell switches, "Settings…",
// "Check for Updates…" (only with an update driver) and "Quit Murnavel".
namespace StatusMenuBuilder {

// What the menu shows; a rebuild is needed only when this changes.
struct State
{
    bool accessibilityTrusted = false;
    ScanPhase scanPhase = ScanPhase::idle;
    bool scanModeEnabled = false;
    bool dwellEnabled = false;
    friend bool operator==(const State&, const State&) = default;
};

enum class Action { none, togglePanel, toggleScan, toggleDwell, openSettings, checkForUpdates, quitApp };

struct Item
{
    bool separator = false;
    QString title;
    Action action = Action::none;
    QString shortcut; // portable key sequence text ("Ctrl+,"), empty for none
    bool enabled = false;
    friend bool operator==(const Item&, const Item&) = default;
};

[[nodiscard]] QList<Item> items(const State& state, bool hasUpdateDriver);
// A new menu with the items; choosing an enabled item calls `handler` with its action. The
// caller owns the menu.
[[nodiscard]] QMenu* build(const QList<Item>& items, const std::function<void(Action)>& handler);

} // namespace StatusMenuBuilder
