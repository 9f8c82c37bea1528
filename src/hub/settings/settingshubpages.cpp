/*
 * Hands the hub factories for the settings pages and the update card, so those widgets are built
 * on request, and builds the same settings panel directly for a separate window.
 */
#include "hub/settings/settingshubpages.h"

#include "hub/hubpages.h"
#include "hub/hubshellview.h"
#include "hub/settings/customkeyspanelview.h"
#include "hub/settings/settingspanelview.h"
#include "hub/settings/settingsservices.h"
#include "hub/settings/updatenoticeview.h"

namespace SettingsHubPages {

void install(HubPageTable& pages, SettingsServices& services)
{
    // The factories copy this pointer and use it whenever a page is built.
    SettingsServices* shared = &services;
    pages.set(HubDestination::settings, [shared](const HubPageContext& context) -> QWidget* {
        // Passed twice: the object to watch for later requests, and its present text for the first
        // category.
        return new SettingsPanelView(context.session, *shared, context.pendingSettingsCategory,
                                     context.pendingSettingsCategory.value());
    });
    pages.set(HubDestination::customKeys, [shared](const HubPageContext& context) -> QWidget* {
        return new CustomKeysPanelView(context.session, shared->panelStore());
    });
}

void installUpdateNotice(HubShellView& shell)
{
    shell.setUpdateNoticeFactory([](AppUpdater& updates) -> QWidget* { return new UpdateNoticeView(updates); });
}

QWidget* makeSettingsPanel(HubSession& session, SettingsServices& services, HubPendingValue& pending, QWidget* parent)
{
    return new SettingsPanelView(session, services, pending, pending.value(), parent);
}

} // namespace SettingsHubPages
