#pragma once

#include "hub/hubsession.h"

#include <QList>
#include <QPair>

#include <memory>

class UsageAnalyticsStore;

// A HubSession for tests: its own settings (from the installed defaults store) and usage store
// (from the data folder), a settable trust flag, and a record of what was posted. Posts also
// reach NotificationCenter::defaultCenter(), as the application's do.
class FakeHubSession final : public HubSession, private SettingsBindings::Session
{
    Q_OBJECT
public:
    explicit FakeHubSession(QObject* parent = nullptr);
    ~FakeHubSession() override;

    [[nodiscard]] UserPreferences& preferences() override { return *m_preferences; }
    [[nodiscard]] SettingsBindings::Session& bindingsSession() override { return *this; }
    [[nodiscard]] UsageAnalyticsStore& usage() override { return *m_usage; }
    [[nodiscard]] bool accessibilityTrusted() const override { return m_trusted; }
    [[nodiscard]] AppUpdater* updates() override { return m_updates; }
    void post(const QString& name, const QVariantMap& userInfo = {}) override;
    [[nodiscard]] bool crashReportsConfigured() const override { return m_crashReportsConfigured; }
    void maybeShowFeedbackPrompt() override { ++feedbackPromptChecks; }

    void setAccessibilityTrusted(bool trusted);
    void setCrashReportsConfigured(bool configured) { m_crashReportsConfigured = configured; }
    // The update state the hub's card shows; none by default.
    void setUpdates(AppUpdater* updates) { m_updates = updates; }

    QList<QPair<QString, QVariantMap>> posts;
    int announcements = 0;
    // The bindings' side effects, counted.
    int dwellApplies = 0;
    int scanApplies = 0;
    int predictionRefreshes = 0;
    bool keyboardPanelVisible = true;
    int feedbackPromptChecks = 0;

private:
    // SettingsBindings::Session
    void applyDwellPreferences() override { ++dwellApplies; }
    void applyScanPreferences() override { ++scanApplies; }
    [[nodiscard]] bool isKeyboardPanelVisible() override { return keyboardPanelVisible; }
    void cancelPredictionRefresh() override {}
    void runPredictionRefresh() override { ++predictionRefreshes; }
    void announceChange() override;

    std::unique_ptr<UserPreferences> m_preferences;
    std::unique_ptr<UsageAnalyticsStore> m_usage;
    bool m_trusted = true;
    bool m_crashReportsConfigured = true;
    AppUpdater* m_updates = nullptr;
};
