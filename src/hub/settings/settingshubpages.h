#pragma once

#include <optional>

class HubPageTable;
class HubPendingValue;
class HubSession;
class HubShellView;
class QString;
class QWidget;
class SettingsServices;

// Where the settings area meets its hosts.
namespace SettingsHubPages {

// Adds the Settings page (the settings shell over the hub's pending category) and the Custom
// Keys page to the hub's pages. `services` must outlive every page built.
void install(HubPageTable& pages, SettingsServices& services);
// Puts the update card above the hub's page.
void installUpdateNotice(HubShellView& shell);
// The settings window's content: the settings shell over `pending` (owned by the caller).
[[nodiscard]] QWidget* makeSettingsPanel(HubSession& session, SettingsServices& services, HubPendingValue& pending,
                                         QWidget* parent = nullptr);

} // namespace SettingsHubPages
