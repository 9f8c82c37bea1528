/*
 * Serves the hub's reads from the controller and the permissions manager, and relays their change
 * signals straight on as its own.
 */
#include "app/controllerhubsession.h"

#include "focusedfield/permissionsmanager.h"
#include "reports/sentrydsn.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

ControllerHubSession::ControllerHubSession(MurnavelController& controller, SettingsBindings::Session& bindings,
                                           PermissionsManager* permissions, AppUpdater* updates, QObject* parent)
    : HubSession(parent), m_controller(controller), m_bindings(bindings), m_permissions(permissions), m_updates(updates)
{
    // Signal is joined to signal, so nothing is gathered here: three changes of the controller
    // give three of the hub's.
    connect(&controller, &MurnavelController::changed, this, &HubSession::changed);
    // The permissions manager may be null. There is then no sender to connect, and
    // accessibilityTrusted() answers false for good.
    if (permissions)
        connect(permissions, &PermissionsManager::accessibilityTrustedChanged, this, &HubSession::changed);
}

UserPreferences& ControllerHubSession::preferences()
{
    return m_controller.preferences();
}

UsageAnalyticsStore& ControllerHubSession::usage()
{
    return m_controller.usage();
}

bool ControllerHubSession::accessibilityTrusted() const
{
    return m_permissions && m_permissions->accessibilityTrusted();
}

void ControllerHubSession::post(const QString& name, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().post(name, userInfo);
}

bool ControllerHubSession::crashReportsConfigured() const
{
    return SentryDSN::configured().has_value();
}

void ControllerHubSession::maybeShowFeedbackPrompt()
{
    // Calling an empty std::function throws, so an unset prompt has to be caught here.
    if (m_feedbackPrompt)
        m_feedbackPrompt();
}
