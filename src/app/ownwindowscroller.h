#pragma once

#include "panels/panelenums.h"

#include <QList>
#include <QRectF>

class QAbstractScrollArea;
class QWidget;

// Scrolling with custom keys while this application is in front, and the windows of ours that
// a wheel event elsewhere must avoid.
namespace OwnWindowScroller {

// The front visible ordinary top-level window (never the floating keyboard or another tool window).
[[nodiscard]] QWidget* targetWindow();
// The largest scroll area of `root` that can move along the axis (content more than 1 px longer).
[[nodiscard]] QAbstractScrollArea* largestScrollable(QWidget* root, bool vertical);
// Moves it by 120 px or 0.9 of the visible length; true when a scroll area was found.
bool scroll(QWidget* window, ScrollDirection direction, ScrollAmount amount);
// Our visible windows that float above ordinary ones, in global coordinates.
[[nodiscard]] QList<QRectF> floatingWindowFrames();

} // namespace OwnWindowScroller

class MurnavelController;
// Gives the controller its own-window scrolling and the frames a wheel event avoids.
void installCustomKeyScrolling(MurnavelController& controller);
