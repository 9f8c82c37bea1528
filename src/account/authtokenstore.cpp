/*
 * Converts the credential to JSON and back and keeps it as a single keychain item. Reading sorts
 * the outcome into kinds, so that a caller can tell a missing item, one that does not decode and a
 * keychain that failed to answer. Read, write and remove use the same service and account pair,
 * and so address the same item.
 */
#include "account/authtokenstore.h"

#include "platform/keychain.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const Log logger(u"auth.keychain");

} // namespace

QByteArray StoredCredential::toJson() const
{
    QJsonObject object{{QStringLiteral("uid"), uid}, {QStringLiteral("refreshToken"), refreshToken}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StoredCredential> StoredCredential::fromJson(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Text that fails to parse gives a null document, which is rejected here along with arrays.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue uid = object.value(QStringLiteral("uid"));
    const QJsonValue refreshToken = object.value(QStringLiteral("refreshToken"));
    const QJsonValue email = object.value(QStringLiteral("email"));
    // Only the type is checked, so an empty string passes for either field.
    if (!uid.isString() || !refreshToken.isString())
        return std::nullopt;
    // An e-mail of another type spoils the whole credential: with "email": 5 nothing is returned,
    // while "email": null gives a credential without an address.
    if (!email.isString() && !email.isNull() && !email.isUndefined())
        return std::nullopt;
    return StoredCredential{uid.toString(), email.isString() ? std::optional<QString>(email.toString()) : std::nullopt,
                            refreshToken.toString()};
}

TokenStoreReadResult KeychainAuthTokenStore::read()
{
    const Keychain::ReadResult result = platform::service<Keychain>().read(service.toString(), account.toString());
    switch (result.status) {
    case Keychain::Status::NotFound:
        return {TokenStoreReadResult::Kind::none, {}};
    case Keychain::Status::Failed:
        // Locked or not running: say so, but never treat the item as broken.
        logger.error(u"credential could not be read: %1", {pub(result.errorText)});
        // Kept apart from unreadable because AuthSession::restore() deletes an unreadable item,
        // which would throw away a good credential whenever the keychain is locked.
        return {TokenStoreReadResult::Kind::unavailable, {}};
    case Keychain::Status::Ok:
        break;
    }
    if (auto credential = StoredCredential::fromJson(result.secret))
        return {TokenStoreReadResult::Kind::credential, std::move(*credential)};
    // The log names the failure but not the content, which may include a refresh token.
    logger.error(u"stored credential does not decode");
    return {TokenStoreReadResult::Kind::unreadable, {}};
}

bool KeychainAuthTokenStore::save(const StoredCredential& credential)
{
    // Written over the old item in one step, so a failure keeps the old credential rather than
    // leaving none.
    QString reason;
    const auto status = platform::service<Keychain>().write(service.toString(), account.toString(),
                                                            credential.toJson(), &reason);
    if (status != Keychain::Status::Ok) {
        logger.error(u"credential could not be saved: %1", {pub(reason)});
        return false;
    }
    return true;
}

void KeychainAuthTokenStore::clear()
{
    // The outcome of the removal is not reported to the caller.
    platform::service<Keychain>().remove(service.toString(), account.toString());
}
