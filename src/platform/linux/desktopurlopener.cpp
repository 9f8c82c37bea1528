/*
 * Hands the URL to Qt's desktop services and returns their verdict.
 */
#include "platform/linux/desktopurlopener.h"

#include <QDesktopServices>

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
