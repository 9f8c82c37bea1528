#pragma once

#include "settings/screenframes.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

// The keyboard panel's sizing rules as pure functions. Window frames here are in screen
// coordinates with y growing upwards (origin at the bottom-left of the primary screen), the
// frame the rules were designed in; `ScreenFlip` is the one conversion to and from Qt's
// top-down screen coordinates.
namespace PanelGeometry {

inline constexpr double designWidth = 980;
inline constexpr double designHeight = 387;
inline constexpr double minimumWindowWidth = 280;
inline constexpr double minimumWindowHeight = 150;
// A stored height may be lower than the window's minimum height.
inline constexpr double minimumStoredHeight = 130;

struct Scales
{
    double content = 1.0;
    double chrome = 1.0;
};

// Content scale min(h/387, w/980); chrome scale adds half of the height ratio's excess over
// the width ratio. Both clamped to 0.2 ... 3.0.
[[nodiscard]] Scales scales(QSizeF window);
[[nodiscard]] double cornerRadius(QSizeF window, double contentScale);

// The idle-dim delay: the setting rounded to a multiple of 10 s, kept to 10 ... 60 s.
[[nodiscard]] std::chrono::seconds idleDimDelay(double settingSeconds);

// The panel's opacity after the opacity setting, the dim factor and reduce transparency.
[[nodiscard]] double effectiveOpacity(double panelOpacity, double dimFactor, bool reduceTransparency);
[[nodiscard]] double dimmedFactor(double idleDimOpacity);
[[nodiscard]] bool hasShadow(double effectiveOpacity);

// The size a finished corner resize stores (keyboardPanelWidth, keyboardPanelHeight).
[[nodiscard]] QSizeF storedPanelSize(QSizeF window);
// The size the keyboard window opens at from the stored size.
[[nodiscard]] QSizeF openingPanelSize(QSizeF stored);

// The window frame for the options menu's size request: `scale` of the design width, the
// aspect kept, the top edge kept. `visible` is the window screen's visible frame, if any.
[[nodiscard]] QRectF sizeRequestFrame(QRectF frame, double scale, std::optional<QRectF> visible);

// What the fit to a floating custom panel needs to know about the keyboard.
struct PanelFitState
{
    QRectF keyboardFrame;
    QSizeF keyArea;
    double scale = 1.0;
    double chromeScale = 1.0;
};
[[nodiscard]] PanelFitState beginFit(QRectF keyboardFrame, QSizeF keyArea);

struct FitInputs
{
    int layoutRows = 0;     // R
    double layoutUnits = 0; // U, the widest row's key units; 15 when the layout has no rows
    int stripRows = 0;      // rows of the keys-under-the-keyboard strip, 0 when it has no key
    int panelColumns = 0;
    int panelRows = 0;
};
// The window frame that shows a floating panel of the given grid size inside the keyboard.
[[nodiscard]] QRectF fittedFrame(const PanelFitState& fit, const FitInputs& inputs, std::optional<QRectF> visible);

// Gaps of the key grid.
[[nodiscard]] double keyGap(double panelScale);
[[nodiscard]] double rowGap(double panelScale);
[[nodiscard]] double rowHeight(double height, int rowCount, double panelScale);
// Widths of the keys of one row (in key units) across `width`.
[[nodiscard]] QList<double> keyWidths(const QList<double>& units, double width, double panelScale);

// The minimized puck: margin around the circle and the square window's side.
[[nodiscard]] double puckMargin(double puckSize);
[[nodiscard]] double puckWindowSide(double puckSize);
// The puck window resized to `side`, holding its left edge and vertical centre.
[[nodiscard]] QRectF puckResizedFrame(QRectF frame, double side);

} // namespace PanelGeometry

