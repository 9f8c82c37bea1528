#pragma once

#include "settings/settingsbindings.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class AppUpdater;
class UsageAnalyticsStore;
class UserPreferences;

// What the hub window reaches of the application. The application implements it over the
// typing controller; tests use FakeHubSession. Main thread only.
class HubSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HubSession() override = default;

    // The one settings object; pages write it only through bindings().
    [[nodiscard]] virtual UserPreferences& preferences() = 0;
    [[nodiscard]] virtual SettingsBindings::Session& bindingsSession() = 0;
    [[nodiscard]] SettingsBindings bindings() { return SettingsBindings(bindingsSession()); }
    [[nodiscard]] virtual UsageAnalyticsStore& usage() = 0;
    [[nodiscard]] virtual bool accessibilityTrusted() const = 0;
    // The update state, for the update notice above the page; none when updates are off.
    [[nodiscard]] virtual AppUpdater* updates() = 0;
    // Posts an application notification (NotificationCenter) with no sender.
    virtual void post(const QString& name, const QVariantMap& userInfo = {}) = 0;
    // Whether the build's crash-report DSN parses, so that crash reports can be sent at all.
    [[nodiscard]] virtual bool crashReportsConfigured() const = 0;
    // Called at the end of every hub opening: the automatic feedback prompt decides whether
    // to show itself.
    virtual void maybeShowFeedbackPrompt() = 0;

Q_SIGNALS:
    // The controller's change signal: settings, trust and (throttled) usage changes.
    void changed();
};
