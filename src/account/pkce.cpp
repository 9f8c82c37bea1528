/*
 * Encodes 32 random bytes as a verifier and hashes text with SHA-256, once as URL-safe base64 and
 * once as hexadecimal.
 */
#include "account/pkce.h"

#include "platform/securerandom.h"
#include "platform/service.h"

#include <QCryptographicHash>

namespace {

QString urlSafe(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

std::optional<QString> PKCE::makeVerifier()
{
    const std::optional<QByteArray> bytes = platform::service<SecureRandom>().bytes(32);
    // A short result counts as failure too, since fewer than 32 bytes would give fewer than 43
    // characters.
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    return urlSafe(*bytes);
}

QString PKCE::challenge(const QString& verifier)
{
    return urlSafe(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString PKCE::sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
