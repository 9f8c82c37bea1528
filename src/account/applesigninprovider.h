#pragma once

#include "account/signinprovider.h"

// Sign in with Apple. The system sheet exists only on Apple's platforms; here the provider
// reports itself unavailable and an attempt fails without starting.
class AppleSignInProvider : public SignInProvider
{
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    QCoro::Task<ProviderCredential> signIn() override;

    // The nonce Apple receives: the raw nonce's SHA-256 as 64 lower-case hexadecimal digits.
    [[nodiscard]] static QString hashedNonce(const QString& rawNonce);
    [[nodiscard]] const QString& rawNonce() const { return m_rawNonce; }

private:
    QString m_rawNonce;
};
