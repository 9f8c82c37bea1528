#include "app/linuxplatform.h"

#include "platform/linux/desktopurlopener.h"
#include "platform/linux/getrandomsource.h"
#include "platform/linux/jsondefaultsstore.h"
#include "platform/linux/processenvironment.h"
#include "platform/linux/secretservicekeychain.h"
#include "platform/linux/systemclock.h"
#include "platform/service.h"

void installLinuxPlatform()
{
    platform::install<Clock>(std::make_shared<SystemClock>());
    platform::install<Environment>(std::make_shared<ProcessEnvironment>());
    platform::install<DefaultsStore>(std::make_shared<JsonDefaultsStore>(JsonDefaultsStore::standardPath()));
    platform::install<Keychain>(std::make_shared<SecretServiceKeychain>());
    platform::install<UrlOpener>(std::make_shared<DesktopUrlOpener>());
    platform::install<SecureRandom>(std::make_shared<GetrandomSource>());
}
