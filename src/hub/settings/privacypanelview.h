#pragma once

#include "hub/settings/settingspage.h"

class HubPillButton;

// The Data & Privacy page: where data goes, the way to the Dictionary page, how long recordings
// stay, the crash-report choice (only when the build can send crash reports) and the erase of
// all local user data behind a confirmation.
class PrivacyPanelView : public SettingsPage
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds navigateDelay{350};
    static constexpr std::chrono::milliseconds erasedShownFor{2000};

    PrivacyPanelView(HubSession& session, SettingsServices& services, QWidget* parent = nullptr);

    [[nodiscard]] static QString privacyOverview();
    [[nodiscard]] bool didErase() const { return m_didErase; }
    // "Manage": opens the hub, then asks it for the Dictionary page.
    void manageDictionary();
    // "Erase…": asks, and erases when confirmed.
    void confirmErase();

private:
    void setDidErase(bool erased);

    bool m_didErase = false;
};
