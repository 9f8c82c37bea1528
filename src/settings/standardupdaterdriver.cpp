#include "settings/standardupdaterdriver.h"

#include "settings/appupdater.h"

StandardUpdaterDriver::StandardUpdaterDriver(AppUpdater& owner) : m_owner(&owner) {}

bool StandardUpdaterDriver::start(QString& error)
{
    error = QStringLiteral("software updates are not available on this system");
    return false;
}
