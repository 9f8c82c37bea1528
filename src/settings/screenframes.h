#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// The screens as the settings see them when they keep a window on screen: the visible frame
// (without panels and docks) of every screen, and that of the main screen. The view layer
// fills it from the window system.
struct ScreenFrames
{
    QList<QRectF> visibleFrames;
    std::optional<QRectF> mainVisibleFrame;
};

// Converts between the y-up screen space the geometry rules use and Qt's y-down screen space.
// Both share the primary screen's height as the axis of the flip.
class ScreenFlip
{
public:
    explicit ScreenFlip(double primaryScreenHeight) : m_height(primaryScreenHeight) {}

    [[nodiscard]] QRectF toQt(const QRectF& yUp) const
    {
        return QRectF(yUp.x(), m_height - yUp.y() - yUp.height(), yUp.width(), yUp.height());
    }
    [[nodiscard]] QRectF fromQt(const QRectF& qt) const { return toQt(qt); }
    [[nodiscard]] QPointF toQt(QPointF yUp) const { return {yUp.x(), m_height - yUp.y()}; }
    [[nodiscard]] QPointF fromQt(QPointF qt) const { return toQt(qt); }

private:
    double m_height;
};
