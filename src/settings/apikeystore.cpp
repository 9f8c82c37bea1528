/*
 * Passes the removal to the platform's Keychain service under one fixed account.
 */
#include "settings/apikeystore.h"

#include "platform/keychain.h"
#include "platform/service.h"

void APIKeyStore::deleteKeychainItem(const QString& service)
{
    platform::service<Keychain>().removeInBackground(service, QStringLiteral("default"));
}
