#pragma once

#include "account/authtokenstore.h"
#include "account/firebaseauth.h"
#include "account/resumeonce.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class IDTokenCache;

// Who is signed in. Keeps the credential in the keychain, publishes the sign-in state and hands
// out an ID token with more than 300 s left, refreshing it when needed: at most one refresh
// runs at a time, and a refresh overtaken by a sign-out or a new sign-in changes nothing.
// Lives on the main thread.
class AuthSession : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        bool isSignedIn = false;
        QString uid;
        std::optional<QString> email;

        [[nodiscard]] static State signedIn(QString uid, std::optional<QString> email)
        {
            return {true, std::move(uid), std::move(email)};
        }
        [[nodiscard]] static State signedOut() { return {}; }
        friend bool operator==(const State&, const State&) = default;
    };

    static constexpr std::chrono::seconds freshnessMargin{300};

    AuthSession(std::shared_ptr<AuthTokenStore> store, std::shared_ptr<FirebaseAuthAPI> api, IDTokenCache& cache,
                std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    ~AuthSession() override;

    // The keychain store, the build's Firebase client, AuthTokens::cache() and the clock.
    static AuthSession& shared();

    [[nodiscard]] const State& state() const { return m_state; }

    // Reads the stored credential; no network. Returns false when the keychain did not answer
    // (the state is then signed out, and the item stays for a later try).
    bool restore();
    void complete(const FirebaseTokens& tokens);
    QCoro::Task<std::optional<QString>> validIDToken();
    QCoro::Task<std::optional<QString>> refreshAfterUnauthorized();
    void signOut();

Q_SIGNALS:
    // Emitted on every write of the state, also when it is equal to the old one.
    void stateChanged(const AuthSession::State& state);

private:
    using Flight = ResumeOnce<std::optional<QString>>;

    void setState(State state);
    QCoro::Task<std::optional<QString>> refresh();
    QCoro::Task<std::optional<QString>> performRefresh();

    State m_state;
    std::shared_ptr<AuthTokenStore> m_store;
    std::shared_ptr<FirebaseAuthAPI> m_api;
    IDTokenCache& m_cache;
    std::function<QDateTime()> m_now;
    std::optional<Flight> m_refreshTask;
    quint64 m_generation = 0;
};
