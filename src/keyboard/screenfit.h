#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Keeping a window wholly on a screen, in Qt's screen coordinates, so that no key is ever out
// of reach: what the application does to its windows when they are shown and when the screens
// change, and what the keyboard's header does while it is dragged.
namespace ScreenFit {

// The screens' available areas (without panels and docks).
[[nodiscard]] QList<QRect> availableAreas();

// `frame` moved (and, where a screen is smaller than it, shrunk down to no less than
// `minimum`) to lie wholly on the screen it overlaps most, or on the nearest one when it
// overlaps none. Unchanged when there are no screens.
[[nodiscard]] QRect fitted(const QRect& frame, const QList<QRect>& screens, QSize minimum);

} // namespace ScreenFit
