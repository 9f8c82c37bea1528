#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The chrome's measurements as pure functions of the scales and settings, so that the views
// and the tests share one formula. Sizes are in points; every view computes them at each
// layout.
namespace ChromeGeometry {

// --- Arrow-key cluster --------------------------------------------------------------------

struct ArrowClusterMetrics
{
    double unit = 1;    // max(min(keyWidth / 3, keyHeight / 2), 1): every key metric follows it
    double gap = 1.5;
    double column = 1;  // width of each of the three columns
    double corner = 2;
    double glyph = 7;
    double ledge = 1.5;
    double baseBorder = 0; // the idle border of a bold-outline theme
};

[[nodiscard]] ArrowClusterMetrics arrowCluster(double keyWidth, double keyHeight, double cellWidth, double panelScale,
                                               double themeFontScale, bool boldOutline);

// --- Corner resize --------------------------------------------------------------------------

inline constexpr QSizeF minimumResizeSize{280, 150};

// The window frame after the grip moved `dx` right and `dy` down since the drag began, in
// screen coordinates with y growing upwards: the size grows with the pointer, is at least
// 280 × 150 and, when the window is on a screen, at most that screen's visible size; the left
// and top edges of `start` stay where they are. Only the size is capped, so the window may
// still reach past the screen's right or bottom edge.
[[nodiscard]] QRectF cornerResizedFrame(const QRectF& start, double dx, double dy,
                                        const std::optional<QSizeF>& visibleScreenSize);

// --- Header bar -----------------------------------------------------------------------------

struct HeaderMetrics
{
    double corner = 10;
    QMarginsF padding;
    double spacing = 10;
    QSizeF button{40, 36};
    double buttonCorner = 9;
    double dragAreaHeight = 28;
    double titleSize = 18.7;
};

[[nodiscard]] HeaderMetrics header(double panelScale, double themeFontScale, bool luxury);

// --- AI chip row ----------------------------------------------------------------------------

struct ChipMetrics
{
    double corner = 9;
    double paddingH = 11;
    double paddingV = 6.6;
    double fontSize = 13.2;
    double spacing = 6;         // between the chips of the strip (panelScale)
    double rowSpacing = 6;      // between the strip and the dictation chip (chromeScale)
    double dictationPaddingH = 13.2;
    double dictationPaddingV = 7.7;
    double dictationMinHeight = 37.4;
    double dictationSpacing = 8;
    double dictationIconSize = 17.6;
    double dictationFontSize = 14.3;
    friend bool operator==(const ChipMetrics&, const ChipMetrics&) = default;
};

[[nodiscard]] ChipMetrics chips(double panelScale, double chromeScale, double themeFontScale, bool luxury);

// Where the hint bubble hangs under the chip at `chip` (row coordinates) in a row `rowWidth`
// wide: x and width; its top is the chip's bottom + 5 × s.
struct HintPlacement
{
    double x = 0;
    double top = 0;
    double width = 120;
};

[[nodiscard]] HintPlacement hintBubble(double rowWidth, const QRectF& chip, double panelScale);

} // namespace ChromeGeometry
