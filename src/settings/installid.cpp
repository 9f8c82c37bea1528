/*
 * Returns a random identifier that is created on first use and then read back from the defaults
 * store.
 */
#include "settings/installid.h"

#include "platform/defaultsstore.h"
#include "platform/service.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

QString InstallID::value()
{
    // Two first calls at once must not make two identifiers.
    static QMutex mutex;
    // Held across both the read and the write, so a second caller finds the identifier the first
    // one stored.
    QMutexLocker lock(&mutex);
    DefaultsStore& defaults = platform::service<DefaultsStore>();
    const QString key = defaultsKey.toString();
    if (defaults.kind(key) == DefaultsStore::Kind::String) {
        const QString stored = defaults.object(key).toString();
        if (!stored.isEmpty())
            return stored;
    }
    // Also reached when the stored value is empty or not a string; it is then overwritten.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(key, fresh);
    return fresh;
}
