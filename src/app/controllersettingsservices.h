#pragma once

#include "app/loginitem.h"
#include "hub/kit/alertpresenter.h"
#include "hub/settings/settingsservices.h"

#include <functional>

class MurnavelController;
class PermissionsManager;

// The settings pages' services in the running application: message boxes, the accessibility
// grant through the platform (turning the accessibility bus on) and the permissions manager,
// the XDG autostart entry, the microphones of the audio backend, the controller's erase and the
// shared panel store.
class ControllerSettingsServices final : public SettingsServices
{
public:
    ControllerSettingsServices(MurnavelController& controller, PermissionsManager& permissions);

    [[nodiscard]] AlertPresenter& alerts() override { return m_alerts; }
    std::optional<QString> requestAccessibilityTrust() override;
    // The keyboard notice's switch (ControllerKeyboardSession::switchAccessibilityOn).
    std::function<std::optional<QString>()> switchAccessibilityOn;
    [[nodiscard]] LoginItemStatus loginItemStatus() override;
    std::optional<QString> setLoginItemRegistered(bool registered) override;
    [[nodiscard]] QList<AudioInputDevice> audioInputDevices() override;
    void eraseAllUserData() override;
    [[nodiscard]] CustomPanelStore& panelStore() override;
    [[nodiscard]] QString version() const override;
    [[nodiscard]] QWidget* makeAccountPage() override;
    [[nodiscard]] QWidget* makeDiagnosticsPage() override;

private:
    MurnavelController& m_controller;
    PermissionsManager& m_permissions;
    MessageBoxAlertPresenter m_alerts;
    LoginItem m_loginItem;
};
