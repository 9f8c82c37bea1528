#pragma once

#include <QList>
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
