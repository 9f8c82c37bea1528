#pragma once

#include <QByteArray>

#include <optional>

// Bytes from the operating system's cryptographically secure generator. Secrets that guard a
// sign-in (PKCE verifiers, nonces) come only from here: when the generator fails the caller
// gets nothing, never bytes from a weaker source.
class SecureRandom
{
public:
    virtual ~SecureRandom() = default;

    [[nodiscard]] virtual std::optional<QByteArray> bytes(int count) = 0;
};
