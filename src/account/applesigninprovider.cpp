/*
 * Makes and keeps a fresh random nonce, then fails the sign-in attempt in either case; hashing a
 * nonce is a separate static step.
 */
#include "account/applesigninprovider.h"

#include "account/pkce.h"
#include "account/signinerror.h"

QCoro::Task<ProviderCredential> AppleSignInProvider::signIn()
{
    const std::optional<QString> nonce = PKCE::makeVerifier();
    if (!nonce)
        throw SignInError::providerError(QStringLiteral("secure random generator failed"));
    m_rawNonce = *nonce;
    throw SignInError::couldNotStart();
    // Never reached, but a co_return makes this function a coroutine, so both errors surface when
    // the task is awaited.
    co_return ProviderCredential{};
}

QString AppleSignInProvider::hashedNonce(const QString& rawNonce)
{
    return PKCE::sha256Hex(rawNonce);
}
