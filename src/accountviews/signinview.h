#pragma once

#include "account/signincoordinator.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class SignInButton;

// The whole content of the sign-in window: the icon and title, then either the provider
// buttons with the e-mail form or the "link sent" panel, the coordinator's failure message,
// a busy indicator and the consent line. Every action goes to the coordinator, and everything
// shown (but the address being typed) follows its phase; the view never closes its window.
//
// Google sign-in runs in the browser, which offers no Cancel of ours: while a Google attempt
// waits, a "Cancel" button is the one control that acts, and ends the attempt as cancelled.
class SignInView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 420;

    // Which provider buttons the build offers.
    struct Providers
    {
        bool apple = false;
        bool google = false;
        // Apple where the system offers it; Google when the build has a client identifier.
        [[nodiscard]] static Providers forBuild();
    };

    SignInView(SignInCoordinator& coordinator, Providers providers, const QString& webDomain, const QIcon& icon,
               QWidget* parent = nullptr);

    // Absent buttons are null.
    [[nodiscard]] SignInButton* appleButton() const { return m_apple; }
    [[nodiscard]] SignInButton* googleButton() const { return m_google; }
    [[nodiscard]] QLineEdit* emailField() const { return m_email; }
    [[nodiscard]] SignInButton* emailButton() const { return m_emailButton; }
    [[nodiscard]] QWidget* emailForm() const { return m_form; }
    [[nodiscard]] QWidget* sentPanel() const { return m_sentPanel; }
    [[nodiscard]] QLabel* sentText() const { return m_sentText; }
    [[nodiscard]] SignInButton* sendAgainButton() const { return m_sendAgain; }
    [[nodiscard]] SignInButton* differentEmailButton() const { return m_differentEmail; }
    [[nodiscard]] QWidget* cancelButton() const { return m_cancel; }
    [[nodiscard]] QLabel* failureLabel() const { return m_failure; }
    [[nodiscard]] QProgressBar* progress() const { return m_progress; }
    [[nodiscard]] QLabel* consentLabel() const { return m_consent; }

private:
    void applyPhase();
    void sendLink(const QString& address);
    void useDifferentEmail();
    void signInWithGoogle();

    SignInCoordinator& m_coordinator;
    // Set by a press of the Google button, cleared when the attempt ends.
    bool m_googleWaiting = false;

    SignInButton* m_apple = nullptr;
    SignInButton* m_google = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_email = nullptr;
    SignInButton* m_emailButton = nullptr;
    QWidget* m_sentPanel = nullptr;
    QLabel* m_sentText = nullptr;
    SignInButton* m_sendAgain = nullptr;
    SignInButton* m_differentEmail = nullptr;
    QWidget* m_cancel = nullptr;
    QLabel* m_failure = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_consent = nullptr;
};
