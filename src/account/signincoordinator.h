#pragma once

#include "account/signinfunnel.h"
#include "account/signinprovider.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AuthSession;
class DefaultsStore;
class FirebaseAuthAPI;

// Runs Apple, Google and e-mail-link sign-in from the user's press to a signed-in session, and
// publishes one phase for the sign-in view. Failures never escape: each becomes one short
// message (none when the user cancelled). Main thread only.
class SignInCoordinator : public QObject
{
    Q_OBJECT
public:
    struct Phase
    {
        enum class Kind { idle, working, emailSent, failed };
        Kind kind = Kind::idle;
        QString text;   // the address of emailSent, the message of failed

        [[nodiscard]] static Phase idle() { return {}; }
        [[nodiscard]] static Phase working() { return {Kind::working, {}}; }
        [[nodiscard]] static Phase emailSent(QString address) { return {Kind::emailSent, std::move(address)}; }
        [[nodiscard]] static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    using ProviderFactory = std::function<std::unique_ptr<SignInProvider>()>;

    static constexpr QStringView pendingEmailKey = u"murnavel.auth.pendingEmail";
    // The URL scheme and host of links that come back into the application.
    static constexpr QStringView linkScheme = u"murnavel";
    static constexpr QStringView linkHost = u"auth";

    SignInCoordinator(std::shared_ptr<FirebaseAuthAPI> api, AuthSession& session, DefaultsStore& defaults,
                      SignInFunnel& funnel, ProviderFactory apple, ProviderFactory google, QString supportEmail,
                      QObject* parent = nullptr);
    static SignInCoordinator& shared();

    [[nodiscard]] const Phase& phase() const { return m_phase; }
    // The view clears the pending address when the user wants to type another one.
    void setPhase(Phase phase);
    [[nodiscard]] DefaultsStore& defaults() const { return m_defaults; }

    QCoro::Task<> signInWithApple();
    QCoro::Task<> signInWithGoogle();
    // Google runs in the browser, which has no Cancel of ours: this ends a waiting attempt as
    // cancelled (no message). Nothing happens when no Google attempt runs.
    void cancelGoogleSignIn();
    QCoro::Task<> sendEmailLink(QString address);
    // The application shell hands over every "murnavel:" URL it is asked to open; true when it
    // was a sign-in link of this application.
    QCoro::Task<bool> handle(QUrl url);

    // The message to show for a failure; none when the user cancelled.
    [[nodiscard]] static std::optional<QString> message(std::exception_ptr error, const QString& supportEmail);

Q_SIGNALS:
    void phaseChanged(const SignInCoordinator::Phase& phase);

private:
    QCoro::Task<> completeIdp(QString providerID, ProviderCredential credential);
    // Ends an attempt whose work is already running: success leaves `working` for idle,
    // a failure becomes a message (or idle when cancelled) and one funnel step.
    QCoro::Task<> run(std::optional<SignInFunnel::Step> cancelled, QCoro::Task<> work);
    QCoro::Task<> providerWork(std::shared_ptr<SignInProvider> provider, QString providerID);
    QCoro::Task<> sendLinkWork(QString email);
    QCoro::Task<> linkWork(QString email, QString code);

    std::shared_ptr<FirebaseAuthAPI> m_api;
    AuthSession& m_session;
    DefaultsStore& m_defaults;
    SignInFunnel& m_funnel;
    ProviderFactory m_apple;
    ProviderFactory m_google;
    QString m_supportEmail;
    Phase m_phase;
    std::weak_ptr<SignInProvider> m_googleAttempt;
};
