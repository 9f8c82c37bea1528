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
    [[nodiscard]] AppUpdater* updates() override { return nullptr; }
    void post(const QString& name, const QVariantMap& userInfo = {}) override;
    [[nodiscard]] bool crashReportsConfigured() const override { return m_crashReportsConfigured; }
    void maybeShowFeedbackPrompt() override { ++feedbackPromptChecks; }

    void setAccessibilityTrusted(bool trusted);
    void setCrashReportsConfigured(bool configured) { m_crashReportsConfigured = configured; }

    QList<QPair<QString, QVariantMap>> posts;
    int announcements = 0;
    int feedbackPromptChecks = 0;

private:
    // SettingsBindings::Session
    void applyDwellPreferences() override {}
    void applyScanPreferences() override {}
    [[nodiscard]] bool isKeyboardPanelVisible() override { return true; }
    void cancelPredictionRefresh() override {}
    void runPredictionRefresh() override {}
    void announceChange() override;

    std::unique_ptr<UserPreferences> m_preferences;
    std::unique_ptr<UsageAnalyticsStore> m_usage;
    bool m_trusted = true;
    bool m_crashReportsConfigured = true;
};
