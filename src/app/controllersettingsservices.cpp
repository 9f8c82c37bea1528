/*
 * Carries out the settings pages' requests by passing each one to the controller, the permissions
 * manager, the login item or a platform service. It keeps references to the controller and the
 * manager, so both must outlive it. Requests that can fail answer with an optional text, where an
 * empty optional means there is nothing to report. Platform services are looked up only after a
 * check that they are installed.
 */
#include "app/controllersettingsservices.h"

#include "account/accountsettings.h"
#include "account/authsession.h"
#include "accountviews/accountdiagnosticssection.h"
#include "accountviews/accountpanelview.h"
#include "ai/rewriteenginetiercalls.h"
#include "panels/custompanelstore.h"
#include "platform/accessibility.h"
#include "platform/audioinput.h"
#include "focusedfield/permissionsmanager.h"
#include "platform/service.h"
#include "reports/reportservices.h"
#include "typing/murnavelcontroller.h"

#include <QCoreApplication>
#include <QFileInfo>

ControllerSettingsServices::ControllerSettingsServices(MurnavelController& controller, PermissionsManager& permissions)
    : m_controller(controller), m_permissions(permissions)
{
}

std::optional<QString> ControllerSettingsServices::requestAccessibilityTrust()
{
    // When set, the hook takes over the whole request: the prompt and the refresh below are
    // skipped and its answer is returned unchanged.
    if (switchAccessibilityOn)
        return switchAccessibilityOn();
    if (platform::isInstalled<Accessibility>())
        (void)platform::service<Accessibility>().requestTrustWithPrompt();
    // The manager re-reads the grant, so every view over it follows.
    m_permissions.refresh();
    return std::nullopt;
}

LoginItemStatus ControllerSettingsServices::loginItemStatus()
{
    return m_loginItem.isEnabled() ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

std::optional<QString> ControllerSettingsServices::setLoginItemRegistered(bool registered)
{
    if (m_loginItem.setEnabled(registered))
        return std::nullopt;
    // The message names the folder, not the file: an entry at /home/u/.config/autostart/a.desktop
    // is reported as /home/u/.config/autostart.
    const QString folder = QFileInfo(m_loginItem.entryPath()).absolutePath();
    return registered ? QStringLiteral("the autostart entry could not be written in ") + folder
                      : QStringLiteral("the autostart entry could not be removed from ") + folder;
}

QList<AudioInputDevice> ControllerSettingsServices::audioInputDevices()
{
    // Without an audio backend the list is empty, which callers can't tell from a backend that
    // finds no microphone.
    if (!platform::isInstalled<AudioInputBackend>())
        return {};
    return platform::service<AudioInputBackend>().inputDevices();
}

void ControllerSettingsServices::eraseAllUserData()
{
    m_controller.eraseAllUserData();
    // Kept reports and crash reports may quote what the user typed.
    eraseStoredReports();
}

CustomPanelStore& ControllerSettingsServices::panelStore()
{
    return CustomPanelStore::shared();
}

QString ControllerSettingsServices::version() const
{
    return QCoreApplication::applicationVersion();
}

QWidget* ControllerSettingsServices::makeAccountPage()
{
    return new AccountPanelView(AuthSession::shared(), AccountSettings::isSignInConfigured());
}

QWidget* ControllerSettingsServices::makeDiagnosticsPage()
{
    // The probe shares ownership of the engine, so the engine lives as long as the probe holds it.
    // Without a rewriter the probe gets null. The trust check captures the manager's address
    // instead of this object, so only the manager has to outlive the page.
    std::shared_ptr<RewriteEngine> engine = m_controller.sharedRewriter();
    return new AccountDiagnosticsSection(
        [permissions = &m_permissions] { return permissions->accessibilityTrusted(); },
        AccountDiagnosticsSection::tierProbe(engine ? std::make_shared<RewriteEngineTierCalls>(std::move(engine)) : nullptr));
}
