/*
 * Chooses one screen for a window rectangle, then shrinks and shifts the rectangle until it lies
 * inside that screen. The choice goes by shared area first, and by distance only when no screen
 * shares any. Size is settled before position, because the range of allowed positions depends on
 * the final size. Nothing is stored between calls: fitted() works purely on the rectangles handed
 * to it, which availableAreas() can read from the running application.
 */
#include "keyboard/screenfit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

qint64 overlapArea(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    // Widened to 64 bits before multiplying, so the product is not computed in int.
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 distanceSquared(const QRect& frame, const QRect& screen)
{
    // QRect's right and bottom edges are inclusive, so a frame starting at x 1920 beside a screen
    // ending at 1919 has a gap of 1, not 0.
    const auto gap = [](int lo1, int hi1, int lo2, int hi2) -> qint64 {
        if (hi1 < lo2)
            return lo2 - hi1;
        if (hi2 < lo1)
            return lo1 - hi2;
        return 0;
    };
    const qint64 dx = gap(frame.left(), frame.right(), screen.left(), screen.right());
    const qint64 dy = gap(frame.top(), frame.bottom(), screen.top(), screen.bottom());
    return dx * dx + dy * dy;
}

} // namespace

namespace ScreenFit {

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QRect fitted(const QRect& frame, const QList<QRect>& screens, QSize minimum)
{
    if (screens.isEmpty())
        return frame;
    // The screen it overlaps most, else the nearest.
    const QRect* best = nullptr;
    // Starting at zero with a strict comparison leaves screens without overlap out, and the
    // earlier screen wins a tie.
    qint64 bestOverlap = 0;
    for (const QRect& screen : screens)
        if (const qint64 overlap = overlapArea(frame, screen); overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &screen;
        }
    if (!best) {
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const QRect& screen : screens)
            if (const qint64 d = distanceSquared(frame, screen); d < bestDistance) {
                bestDistance = d;
                best = &screen;
            }
    }
    const QRect& screen = *best;
    // Shrunk to the screen, but never below the window's own minimum unless the screen is
    // smaller still.
    const int width = std::min(frame.width(), std::max(screen.width(), 0));
    const int height = std::min(frame.height(), std::max(screen.height(), 0));
    // A frame below the minimum grows: 300 wide with a minimum of 400 becomes 400, or 350 on a
    // screen only 350 wide.
    QSize size(std::max(width, std::min(minimum.width(), screen.width())),
               std::max(height, std::min(minimum.height(), screen.height())));
    // Uses left + width because right() is one less. On a screen from 0, 1920 wide, an 800 wide
    // frame at 1500 moves to 1120.
    const int x = std::clamp(frame.x(), screen.left(), screen.left() + screen.width() - size.width());
    const int y = std::clamp(frame.y(), screen.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

} // namespace ScreenFit
