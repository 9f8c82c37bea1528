#pragma once

#include "hub/hubsession.h"

#include <functional>

class AppUpdater;
class MurnavelController;
class PermissionsManager;

// The hub's view of the running application, over the typing controller.
//
// Settings and their bindings go through `bindings` (the controller's SettingsBindings session,
// the one the keyboard chrome uses); usage figures come from the controller's store; trust from
// the permissions manager; notifications go to NotificationCenter::defaultCenter().
// changed() follows the controller's changed() (usage changes arrive throttled) and the
// permissions manager's trust. Whether crash reports can be sent is whether the configured DSN
// parses. The feedback prompt is run by `feedbackPrompt` when set (the reports subsystem
// provides it); without one nothing is prompted.
//
// Everything given must outlive the session. Main thread only.
class ControllerHubSession final : public HubSession
{
    Q_OBJECT
public:
    ControllerHubSession(MurnavelController& controller, SettingsBindings::Session& bindings,
                         PermissionsManager* permissions, AppUpdater* updates, QObject* parent = nullptr);

    void setFeedbackPrompt(std::function<void()> prompt) { m_feedbackPrompt = std::move(prompt); }

    [[nodiscard]] UserPreferences& preferences() override;
    [[nodiscard]] SettingsBindings::Session& bindingsSession() override { return m_bindings; }
    [[nodiscard]] UsageAnalyticsStore& usage() override;
    [[nodiscard]] bool accessibilityTrusted() const override;
    [[nodiscard]] AppUpdater* updates() override { return m_updates; }
    void post(const QString& name, const QVariantMap& userInfo = {}) override;
    [[nodiscard]] bool crashReportsConfigured() const override;
    void maybeShowFeedbackPrompt() override;

private:
    MurnavelController& m_controller;
    SettingsBindings::Session& m_bindings;
    PermissionsManager* m_permissions;
    AppUpdater* m_updates;
    std::function<void()> m_feedbackPrompt;
};
