#pragma once

#include "hub/settings/settingsservices.h"
#include "support/fakes/hub/recordingalertpresenter.h"

#include <functional>
#include <memory>

class FakeHubSession;

// SettingsServices for tests and screenshots: a login item held in memory (its next change
// can be made to fail), a settable list of microphones, counts of grant requests and erases,
// a panel store over the data folder and alerts that are recorded and answered from a queue.
class FakeSettingsServices final : public SettingsServices
{
public:
    // `hub`, when given, receives the granted trust of requestAccessibilityTrust().
    explicit FakeSettingsServices(FakeHubSession* hub = nullptr);
    ~FakeSettingsServices() override;

    [[nodiscard]] AlertPresenter& alerts() override { return recordedAlerts; }
    std::optional<QString> requestAccessibilityTrust() override;
    [[nodiscard]] LoginItemStatus loginItemStatus() override { return loginStatus; }
    std::optional<QString> setLoginItemRegistered(bool registered) override;
    [[nodiscard]] QList<AudioInputDevice> audioInputDevices() override { return devices; }
    void eraseAllUserData() override;
    [[nodiscard]] CustomPanelStore& panelStore() override;
    [[nodiscard]] QString version() const override { return appVersion; }

    RecordingAlertPresenter recordedAlerts;
    LoginItemStatus loginStatus = LoginItemStatus::notRegistered;
    // The reason the next login-item change fails with; cleared when used.
    std::optional<QString> nextLoginItemFailure;
    QList<AudioInputDevice> devices;
    // What the grant request answers.
    bool grantAnswer = false;
    int trustRequests = 0;
    // What requestAccessibilityTrust() answers when the grant is refused.
    std::optional<QString> trustFailure;
    int erases = 0;
    std::function<void()> onErase;
    QString appVersion;

private:
    FakeHubSession* m_hub;
    std::unique_ptr<CustomPanelStore> m_store;
};
