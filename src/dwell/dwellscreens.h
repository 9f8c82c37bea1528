#pragma once

#include "dwell/dwellhit.h"
#include "platform/screens.h"
#include "platform/service.h"
#include "settings/screenframes.h"

#include <QList>
#include <QPoint>
#include <QRectF>

#include <cmath>

// The screens in dwell's y-up space, and the one conversion of points to and from the
// platform's y-down space (flip axis: the primary screen's bottom edge).
namespace DwellScreens {

struct Screen
{
    QRectF frame;
    QRectF visibleFrame;
};

[[nodiscard]] inline QList<ScreenInfo> platformScreens()
{
    return platform::isInstalled<Screens>() ? platform::service<Screens>().screens() : QList<ScreenInfo>{};
}

[[nodiscard]] inline ScreenFlip flip(const QList<ScreenInfo>& screens)
{
    return ScreenFlip(screens.isEmpty() ? 0 : screens.first().frame.y() + screens.first().frame.height());
}

[[nodiscard]] inline QList<Screen> all()
{
    const QList<ScreenInfo> screens = platformScreens();
    const ScreenFlip f = flip(screens);
    QList<Screen> result;
    for (const ScreenInfo& s : screens)
        result.append({f.fromQt(QRectF(s.frame)), f.fromQt(QRectF(s.visibleFrame))});
    return result;
}

[[nodiscard]] inline QPointF fromPlatform(QPoint p)
{
    return flip(platformScreens()).fromQt(QPointF(p));
}

[[nodiscard]] inline QPoint toPlatform(QPointF p)
{
    const QPointF q = flip(platformScreens()).toQt(p);
    return {int(std::lround(q.x())), int(std::lround(q.y()))};
}

// The first screen whose frame holds the point, else the primary one; none without screens.
[[nodiscard]] inline std::optional<Screen> containing(QPointF p)
{
    const QList<Screen> screens = all();
    for (const Screen& s : screens)
        if (DwellGeometry::contains(s.frame, p)) // closed: y-up puts the top pixel row on maxY
            return s;
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first();
}

} // namespace DwellScreens
