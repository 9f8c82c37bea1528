/*
 * Turns a press on a sign-in button, or an opened link, into a completed session, with the phase
 * as the view's only feedback. The flows set `working`, start a work coroutine and pass it to
 * run(), which waits for it and maps the outcome to a phase. Provider sign-in takes one pass:
 * credential, token exchange, session. E-mail sign-in takes two: sendEmailLink() stores the
 * address, and handle() later pairs it with the code from the link. That stored address is the
 * only state between the two, and a completed sign-in by either way removes it.
 */
#include "account/signincoordinator.h"

#include "account/accountsettings.h"
#include "account/applesigninprovider.h"
#include "account/authsession.h"
#include "account/emaillink.h"
#include "account/firebaseauth.h"
#include "account/googlesigninprovider.h"
#include "account/signinerror.h"
#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"

namespace {

const Log logger(u"auth.signin");

const QString tryAgain = QStringLiteral("Sign-in didn\u2019t work. Try again.");

} // namespace

SignInCoordinator::SignInCoordinator(std::shared_ptr<FirebaseAuthAPI> api, AuthSession& session,
                                     DefaultsStore& defaults, SignInFunnel& funnel, ProviderFactory apple,
                                     ProviderFactory google, QString supportEmail, QObject* parent)
    : QObject(parent),
      m_api(std::move(api)),
      m_session(session),
      m_defaults(defaults),
      m_funnel(funnel),
      m_apple(std::move(apple)),
      m_google(std::move(google)),
      m_supportEmail(std::move(supportEmail))
{
}

SignInCoordinator& SignInCoordinator::shared()
{
    // Made on first call and never deleted, so references to it stay valid until the process ends.
    static SignInCoordinator* coordinator = new SignInCoordinator(
        std::make_shared<FirebaseAuthREST>(AccountSettings::firebaseAPIKey(), FirebaseAuthREST::buildEndpoints()),
        AuthSession::shared(), platform::service<DefaultsStore>(), SignInFunnel::shared(),
        [] { return std::make_unique<AppleSignInProvider>(); },
        [] { return std::make_unique<GoogleSignInProvider>(GoogleSignInProvider::buildConfig()); },
        AccountSettings::supportEmail());
    return *coordinator;
}

void SignInCoordinator::setPhase(Phase phase)
{
    // Equal phases emit nothing. Kind and text both count, so two failures with different messages
    // in a row do emit twice.
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged(m_phase);
}

std::optional<QString> SignInCoordinator::message(std::exception_ptr error, const QString& supportEmail)
{
    try {
        // Rethrowing is how the type of a stored exception is found. The order of the handlers
        // matters only for the last one, which takes whatever the first two do not.
        std::rethrow_exception(error);
    } catch (const SignInError& e) {
        if (e.kind() == SignInError::Kind::cancelled)
            return std::nullopt;
        return tryAgain;
    } catch (const FirebaseAuthError& e) {
        if (e.kind() == FirebaseAuthError::Kind::transport)
            return QStringLiteral("Can\u2019t reach Murnavel \u2014 check your connection.");
        // Only these server codes have their own text. Another rejected credential leaves this
        // block and gets the general message below.
        if (e.kind() == FirebaseAuthError::Kind::credentialRejected) {
            if (e.text() == u"NEED_CONFIRMATION")
                return QStringLiteral("This email already signs in another way. Use the method you used before.");
            if (e.text() == u"INVALID_OOB_CODE" || e.text() == u"EXPIRED_OOB_CODE")
                return QStringLiteral("That sign-in link has expired or was already used. Send a new one.");
            if (e.text() == u"USER_DISABLED")
                return QStringLiteral("This account is disabled. Email ") + supportEmail + u'.';
        }
        return tryAgain;
    } catch (...) {
        return tryAgain;
    }
}

// Both arguments are ready before this body starts: the work is already under way, and what it
// throws surfaces at the co_await. `cancelled` is the funnel step for a cancelled attempt, or none
// for flows that do not report one.
QCoro::Task<> SignInCoordinator::run(std::optional<SignInFunnel::Step> cancelled, QCoro::Task<> work)
{
    std::exception_ptr failure;
    try {
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The work may have set a later phase itself: sendLinkWork() ends in `emailSent`, which
        // must stay on screen. Only a phase still at `working` goes back to idle.
        if (m_phase.kind == Phase::Kind::working)
            setPhase(Phase::idle());
        co_return;
    }
    // No text means the user cancelled. Google then records googleCancelled, while Apple passes no
    // step and records nothing; neither counts as signInFailed.
    const std::optional<QString> text = message(failure, m_supportEmail);
    if (!text) {
        if (cancelled)
            m_funnel.record(*cancelled);
    } else {
        m_funnel.record(SignInFunnel::Step::signInFailed);
        logger.notice(u"sign-in failed");
    }
    setPhase(text ? Phase::failed(*text) : Phase::idle());
}

QCoro::Task<> SignInCoordinator::completeIdp(QString providerID, ProviderCredential credential)
{
    // The exchange comes first. If it throws, the pending address, the session and the funnel are
    // left untouched, and run() reports the failure.
    const FirebaseTokens tokens = co_await m_api->signInWithIdp(providerID, credential.idToken, credential.rawNonce);
    m_defaults.remove(pendingEmailKey.toString());
    m_session.complete(tokens);
    m_funnel.record(providerID == googleProviderID ? SignInFunnel::Step::signedInGoogle
                                                   : SignInFunnel::Step::signedInApple);
}

QCoro::Task<> SignInCoordinator::providerWork(std::shared_ptr<SignInProvider> provider, QString providerID)
{
    ProviderCredential credential = co_await provider->signIn();
    // The nonce goes along only for Apple. Clearing it here makes signInWithIdp() receive none for
    // Google, whatever the provider returned.
    if (providerID == googleProviderID)
        credential.rawNonce.reset();
    co_await completeIdp(providerID, std::move(credential));
}

QCoro::Task<> SignInCoordinator::sendLinkWork(QString email)
{
    co_await m_api->sendSignInLink(email);
    // Stored only after the send succeeded, so a failed request does not replace the address of an
    // earlier link that may still be opened.
    m_defaults.setValue(pendingEmailKey.toString(), email);
    m_funnel.record(SignInFunnel::Step::emailLinkSent);
    setPhase(Phase::emailSent(email));
}

QCoro::Task<> SignInCoordinator::linkWork(QString email, QString code)
{
    // The address must be the one the link was sent to, which is why it comes from the stored
    // value and not from the URL.
    const FirebaseTokens tokens = co_await m_api->signInWithEmailLink(email, code);
    m_defaults.remove(pendingEmailKey.toString());
    m_session.complete(tokens);
    m_funnel.record(SignInFunnel::Step::signedInEmail);
}

// Each flow shows `working` before its work starts (tasks start running when made).
QCoro::Task<> SignInCoordinator::signInWithApple()
{
    setPhase(Phase::working());
    co_await run(std::nullopt, providerWork(m_apple(), appleProviderID.toString()));
}

QCoro::Task<> SignInCoordinator::signInWithGoogle()
{
    m_funnel.record(SignInFunnel::Step::googleStarted);
    setPhase(Phase::working());
    std::shared_ptr<SignInProvider> provider = m_google();
    // A weak reference, so it does not prolong the attempt: the work coroutine owns the provider,
    // and cancelGoogleSignIn() finds nothing once that has ended.
    m_googleAttempt = provider;
    co_await run(SignInFunnel::Step::googleCancelled, providerWork(std::move(provider), googleProviderID.toString()));
}

void SignInCoordinator::cancelGoogleSignIn()
{
    if (const std::shared_ptr<SignInProvider> attempt = m_googleAttempt.lock())
        attempt->cancel();
}

QCoro::Task<> SignInCoordinator::sendEmailLink(QString address)
{
    const QString email = address.trimmed().toLower();
    if (!EmailLink::isPlausibleEmail(email)) {
        setPhase(Phase::failed(QStringLiteral("Enter a valid email address.")));
        co_return;
    }
    setPhase(Phase::working());
    co_await run(std::nullopt, sendLinkWork(email));
}

QCoro::Task<bool> SignInCoordinator::handle(QUrl url)
{
    // False means the URL is not a sign-in link, and it leaves phase and funnel unchanged. From
    // the code check onwards the answer is true, even when the sign-in itself fails.
    if (url.scheme() != linkScheme || url.host() != linkHost)
        co_return false;
    const std::optional<QString> code = EmailLink::oobCode(url);
    if (!code)
        co_return false;
    m_funnel.record(SignInFunnel::Step::emailLinkOpened);
    // With a session in place the link is accepted but its code is not used, and the phase stays
    // as it is.
    if (m_session.state().isSignedIn)
        co_return true;

    // Without a stored address, for example when the link was requested on another computer, the
    // code cannot be exchanged. The user has to request a new link here.
    const std::optional<QString> pending = m_defaults.stringReading(pendingEmailKey.toString());
    if (!pending) {
        m_funnel.record(SignInFunnel::Step::signInFailed);
        setPhase(Phase::failed(QStringLiteral("Enter your email again, then open the new link on this computer.")));
        co_return true;
    }
    setPhase(Phase::working());
    co_await run(std::nullopt, linkWork(*pending, *code));
    co_return true;
}
