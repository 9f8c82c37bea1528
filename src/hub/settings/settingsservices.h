#pragma once

#include "platform/audioinput.h"

#include <QList>
#include <QString>

#include <optional>

class AlertPresenter;
class CustomPanelStore;
class QWidget;

// The login item's state as the system reports it.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// What the settings pages need of the application beyond HubSession: the accessibility grant
// request, the login item, the microphones, the erase of user data, the custom panels and the
// alerts. The application implements it; tests use FakeSettingsServices. Main thread only.
class SettingsServices
{
public:
    virtual ~SettingsServices() = default;

    [[nodiscard]] virtual AlertPresenter& alerts() = 0;
    // Asks for the accessibility grant, prompting where the system can, and stores the answer
    // where HubSession::accessibilityTrusted() reads it.
    // Turns the desktop's accessibility on as the keyboard's notice does; the failure's text.
    virtual std::optional<QString> requestAccessibilityTrust() = 0;
    [[nodiscard]] virtual LoginItemStatus loginItemStatus() = 0;
    // Registers (true) or unregisters the login item; the failure's description, or none.
    virtual std::optional<QString> setLoginItemRegistered(bool registered) = 0;
    [[nodiscard]] virtual QList<AudioInputDevice> audioInputDevices() = 0;
    // Clears the learned words, vocabulary, dictation history and usage figures.
    virtual void eraseAllUserData() = 0;
    [[nodiscard]] virtual CustomPanelStore& panelStore() = 0;
    // The application's version for the settings footer; empty when unknown.
    [[nodiscard]] virtual QString version() const = 0;
    // The Account and Diagnostics pages, built by the account views; none leaves the page
    // saying it is not available.
    [[nodiscard]] virtual QWidget* makeAccountPage() { return nullptr; }
    [[nodiscard]] virtual QWidget* makeDiagnosticsPage() { return nullptr; }
};
