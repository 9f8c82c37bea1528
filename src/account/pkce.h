#pragma once

#include <QString>

#include <optional>

// Proof Key for Code Exchange (RFC 7636). The verifier also serves as the Apple nonce.
namespace PKCE {

// 32 bytes from the secure generator as URL-safe base64 without padding (43 characters);
// none when the generator fails, which fails the sign-in attempt.
[[nodiscard]] std::optional<QString> makeVerifier();
// SHA-256 of the verifier's UTF-8 bytes, encoded the same way.
[[nodiscard]] QString challenge(const QString& verifier);
// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] QString sha256Hex(const QString& text);

} // namespace PKCE
