#include "settings/apikeystore.h"

#include "platform/keychain.h"
#include "platform/service.h"

void APIKeyStore::deleteKeychainItem(const QString& service)
{
    (void)platform::service<Keychain>().remove(service, QStringLiteral("default"));
}
