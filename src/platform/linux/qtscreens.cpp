/*
 * Lists the primary screen first, then the others in Qt's order, each with its full area and the
 * area left free by panels.
 */
#include "platform/linux/qtscreens.h"

#include <QGuiApplication>
#include <QScreen>

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            result.append({screen->geometry(), screen->availableGeometry()});
    return result;
}
