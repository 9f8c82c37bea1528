#include "app/sleepwatcher.h"

#include "platform/service.h"
#include "platform/workspace.h"

#include <QDBusConnection>

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent)
{
    // Without a system bus (a container, a test desktop) there is simply no wake report.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                         QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    if (!sleeping && platform::isInstalled<Workspace>())
        Q_EMIT platform::service<Workspace>().didWake();
}
