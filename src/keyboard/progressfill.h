#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

// How a control that wears no ring shows how far a dwell on it has run (the dwell menus'
// controls, the puck): an accent fill at 0.55 growing from the leading edge, clipped to the
// control's rounded shape (radius 999 for a round control).
inline void paintDwellProgressFill(QPainter& p, const QRectF& rect, double radius, double progress, QColor accent)
{
    if (progress <= 0)
        return;
    p.save();
    QPainterPath clip;
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    clip.addRoundedRect(rect, r, r);
    p.setClipPath(clip, Qt::IntersectClip);
    accent.setAlphaF(float(accent.alphaF() * 0.55));
    p.fillRect(QRectF(rect.x(), rect.y(), rect.width() * std::min(progress, 1.0), rect.height()), accent);
    p.restore();
}
