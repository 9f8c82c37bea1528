/*
 * Holds the sign-in state and keeps the stored credential, the ID token cache and that state in
 * step. Callers asking for a token get the cached one or wait on a shared refresh, which reads the
 * refresh token from the store, calls the API and ends in complete() or, when the credential is
 * missing or rejected, in signOut(). Both of those raise a generation number, by which a refresh
 * notices after its network wait that it has been overtaken.
 */
#include "account/authsession.h"

#include "account/accountsettings.h"
#include "account/idtokencache.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QPointer>

namespace {

const Log logger(u"auth.session");

} // namespace

// The cache is held by reference, so it must outlive the session. An empty `now` falls back to the
// platform clock.
AuthSession::AuthSession(std::shared_ptr<AuthTokenStore> store, std::shared_ptr<FirebaseAuthAPI> api,
                         IDTokenCache& cache, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_api(std::move(api)), m_cache(cache), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return platform::service<Clock>().now(); };
}

AuthSession::~AuthSession()
{
    // Callers still waiting on a refresh get no token rather than hanging.
    if (m_refreshTask)
        std::exchange(m_refreshTask, std::nullopt)->resume(std::nullopt);
}

AuthSession& AuthSession::shared()
{
    // Never deleted, so the destructor does not run for the shared session at program exit.
    static AuthSession* session = new AuthSession(
        std::make_shared<KeychainAuthTokenStore>(),
        std::make_shared<FirebaseAuthREST>(AccountSettings::firebaseAPIKey(), FirebaseAuthREST::buildEndpoints()),
        AuthTokens::cache());
    return *session;
}

void AuthSession::setState(State state)
{
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

bool AuthSession::restore()
{
    const TokenStoreReadResult read = m_store->read();
    switch (read.kind) {
    case TokenStoreReadResult::Kind::credential:
        setState(State::signedIn(read.credential.uid, read.credential.email));
        break;
    case TokenStoreReadResult::Kind::unreadable:
        // The item can never be decoded, so it is removed; the keychain did answer, hence the
        // result is still true.
        m_store->clear();
        setState(State::signedOut());
        break;
    case TokenStoreReadResult::Kind::none:
    case TokenStoreReadResult::Kind::unavailable:
        // A keychain that did not answer keeps its item for a later launch.
        setState(State::signedOut());
        return read.kind != TokenStoreReadResult::Kind::unavailable;
    }
    return true;
}

void AuthSession::complete(const FirebaseTokens& tokens)
{
    ++m_generation;
    m_store->save(StoredCredential{tokens.uid, tokens.email, tokens.refreshToken});
    // The lifetime comes in seconds and is stored as a point in time: 3600 becomes 3,600,000 ms
    // from now.
    m_cache.set(tokens.idToken, m_now().addMSecs(qint64(tokens.expiresIn * 1000.0)));
    setState(State::signedIn(tokens.uid, tokens.email));
}

QCoro::Task<std::optional<QString>> AuthSession::validIDToken()
{
    if (!m_state.isSignedIn)
        co_return std::nullopt;
    if (auto token = m_cache.token(m_now(), freshnessMargin))
        co_return token;
    co_return co_await refresh();
}

QCoro::Task<std::optional<QString>> AuthSession::refreshAfterUnauthorized()
{
    if (!m_state.isSignedIn)
        co_return std::nullopt;
    // The server refused this token although it may still look fresh by the clock; left in the
    // cache, validIDToken() could hand it out again.
    m_cache.clear();
    co_return co_await refresh();
}

QCoro::Task<std::optional<QString>> AuthSession::refresh()
{
    if (m_refreshTask) {
        // A copy, because the member may be emptied while this caller is waiting.
        const Flight joined = *m_refreshTask;
        co_return co_await joined;
    }
    const Flight flight;
    // Set before the refresh starts: performRefresh() can reach signOut() without suspending, and
    // signOut() must find the flight to settle it.
    m_refreshTask = flight;
    // Detached: the flight, not this caller, owns the refresh, so a sign-out can settle it.
    [](QPointer<AuthSession> self, Flight flight) -> QCoro::Task<> {
        // Session and flight are parameters, not captures: parameters live in the coroutine's
        // frame, while captures would die with the temporary lambda.
        const std::optional<QString> token = co_await self->performRefresh();
        flight.resume(token);
    }(this, flight);

    QPointer<AuthSession> self(this);
    const std::optional<QString> token = co_await flight;
    // After a sign-out the member may already hold a newer refresh, so a waiter clears only the
    // flight it waited on. The session itself may also be gone by now.
    if (self && self->m_refreshTask && self->m_refreshTask->sharesStateWith(flight))
        self->m_refreshTask.reset();
    co_return token;
}

QCoro::Task<std::optional<QString>> AuthSession::performRefresh()
{
    if (!m_state.isSignedIn)
        co_return std::nullopt;
    // Remembered before the network wait. If it is 4 here and a sign-out makes it 5 meanwhile, the
    // reply is dropped.
    const quint64 generation = m_generation;
    const TokenStoreReadResult read = m_store->read();
    if (read.kind == TokenStoreReadResult::Kind::unavailable) {
        logger.notice(u"token refresh skipped: keychain unavailable");
        co_return std::nullopt;
    }
    if (read.kind != TokenStoreReadResult::Kind::credential) {
        // With no usable refresh token in the store the session cannot be renewed, unlike above,
        // where the keychain may answer later.
        signOut();
        co_return std::nullopt;
    }

    QPointer<AuthSession> self(this);
    // An own reference keeps the API object alive if the session is destroyed during the call.
    const auto api = m_api;
    try {
        FirebaseTokens tokens = co_await api->refresh(read.credential.refreshToken);
        if (!self || self->m_generation != generation || !self->m_state.isSignedIn)
            co_return std::nullopt;
        // complete() overwrites the stored credential, so an e-mail missing from the reply would
        // otherwise be lost.
        if (!tokens.email)
            tokens.email = read.credential.email;
        self->complete(tokens);
        co_return tokens.idToken;
    } catch (const FirebaseAuthError& error) {
        if (!self)
            co_return std::nullopt;
        logger.notice(u"token refresh failed (kind %1)", {pub(int(error.kind()))});
        // Only a rejected credential ends the session, and only if no newer sign-in has replaced
        // it; after other failures the user stays signed in and a later call can try again.
        if (error.kind() == FirebaseAuthError::Kind::credentialRejected && self->m_generation == generation)
            self->signOut();
        co_return std::nullopt;
    } catch (const std::exception&) {
        logger.notice(u"token refresh failed");
        co_return std::nullopt;
    }
}

void AuthSession::signOut()
{
    // Makes a refresh still on the network discard its reply instead of signing the user in again.
    ++m_generation;
    std::optional<Flight> cancelled = std::exchange(m_refreshTask, std::nullopt);
    m_store->clear();
    m_cache.clear();
    setState(State::signedOut());
    // Waiters resume only now, so they find the session already signed out.
    if (cancelled)
        cancelled->resume(std::nullopt);
}
