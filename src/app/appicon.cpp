#include "app/appicon.h"

#include <QString>

#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires: the resource sits in a static library.
static void initAppResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(app); });
}

QIcon AppIcon::icon()
{
    initAppResources();
    static const QIcon icon(resourcePath.toString());
    return icon;
}
