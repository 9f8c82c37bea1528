#pragma once

#include <QWidget>

class AuthSession;
class HubPillButton;
class HubSettingRow;

// The settings' Account page: who the application is signed in as, and Sign out. It follows
// the session's state and writes nothing itself; signing out ends the signed-in state, and the
// shell then relaunches at the sign-in gate. In a build without accounts it says only so.
class AccountPanelView : public QWidget
{
    Q_OBJECT
public:
    static constexpr QStringView fallbackName = u"Your Murnavel account";

    AccountPanelView(AuthSession& auth, bool accountsSwitchedOn, QWidget* parent = nullptr);

    // Null in a build without accounts.
    [[nodiscard]] HubSettingRow* signedInRow() const { return m_signedInRow; }
    [[nodiscard]] HubPillButton* signOutButton() const { return m_signOut; }

private:
    void refresh();

    AuthSession& m_auth;
    HubSettingRow* m_signedInRow = nullptr;
    HubPillButton* m_signOut = nullptr;
};
