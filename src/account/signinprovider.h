#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// What a provider yields: its ID token and, for Apple, the raw nonce it was bound to.
struct ProviderCredential
{
    QString idToken;
    std::optional<QString> rawNonce;
};

// One sign-in attempt with an identity provider; made anew for every attempt and kept alive
// until signIn() ends. Failures are thrown as SignInError (or FirebaseAuthError::transport).
class SignInProvider
{
public:
    virtual ~SignInProvider() = default;

    // False where the provider does not exist on this system; the view hides it.
    [[nodiscard]] virtual bool isAvailable() const { return true; }
    virtual QCoro::Task<ProviderCredential> signIn() = 0;
    // Ends a waiting attempt as cancelled; providers whose attempt cannot wait do nothing.
    virtual void cancel() {}
};
