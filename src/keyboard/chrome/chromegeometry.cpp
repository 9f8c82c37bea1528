/*
 * Turns scales, theme flags and rectangles into sizes and positions, with no state and no widgets.
 * Most results grow with a scale, and limits keep some of them usable at small scales.
 */
#include "keyboard/chrome/chromegeometry.h"

#include <algorithm>

namespace ChromeGeometry {

ArrowClusterMetrics arrowCluster(double keyWidth, double keyHeight, double cellWidth, double ps, double themeFontScale,
                                 bool boldOutline)
{
    ArrowClusterMetrics m;
    // A 60 × 50 key gives a unit of min(20, 25) = 20. At panel scale 1 the gap is then min(4.4,
    // 4.8) = 4.4 and the corner min(6.4, 9) = 6.4.
    m.unit = std::max(std::min(keyWidth / 3, keyHeight / 2), 1.0);
    m.gap = std::max(std::min(0.22 * m.unit, 4.8 * ps), 1.5);
    m.column = std::max((cellWidth - 2 * m.gap) / 3, 1.0);
    m.corner = std::max(std::min(0.32 * m.unit, 9 * ps), 2.0);
    m.glyph = std::max(std::min(0.8 * m.unit, 16 * ps * themeFontScale), 7.0);
    m.ledge = std::max(std::min(0.08 * m.unit, 3 * ps), 1.5);
    m.baseBorder = boldOutline ? std::max(1.6 * ps, 1.0) : 0;
    return m;
}

QRectF cornerResizedFrame(const QRectF& start, double dx, double dy, const std::optional<QSizeF>& visible)
{
    double w = std::max(start.width() + dx, minimumResizeSize.width());
    double h = std::max(start.height() + dy, minimumResizeSize.height());
    // Applied after the minimum, so on a screen smaller than 280 × 150 the screen's size wins.
    if (visible) {
        w = std::min(w, visible->width());
        h = std::min(h, visible->height());
    }
    // y grows upwards: the top edge is the frame's largest y.
    const double top = start.y() + start.height();
    // A frame at y 100 and 200 high has its top at 300; grown to 250 it moves to y 50 and the top
    // stays.
    return {start.x(), top - h, w, h};
}

HeaderMetrics header(double ps, double themeFontScale, bool luxury)
{
    HeaderMetrics m;
    m.corner = (luxury ? 12 : 10) * ps;
    const double side = (luxury ? 9 : 7) * ps;
    const double vertical = (luxury ? 5 : 4) * ps;
    m.padding = QMarginsF(side, vertical, side, vertical);
    m.spacing = 10 * ps;
    m.button = QSizeF(40 * ps, 36 * ps);
    m.buttonCorner = 9 * ps;
    m.dragAreaHeight = 28 * ps;
    m.titleSize = std::max(17 * ps * themeFontScale, 13.0);
    return m;
}

ChipMetrics chips(double ps, double cs, double themeFontScale, bool luxury)
{
    ChipMetrics m;
    m.corner = (luxury ? 11 : 9) * ps;
    m.paddingH = (luxury ? 13.2 : 11) * ps;
    m.paddingV = (luxury ? 7.7 : 6.6) * ps;
    m.fontSize = 13.2 * themeFontScale * ps;
    m.spacing = 6 * ps;
    m.rowSpacing = 6 * cs;
    // The dictation chip follows the chrome scale, unlike the strip's chips, which follow the
    // panel scale.
    const double dictationScale = themeFontScale * cs;
    m.dictationPaddingH = (luxury ? 15.4 : 13.2) * cs;
    m.dictationPaddingV = (luxury ? 8.8 : 7.7) * cs;
    m.dictationMinHeight = 37.4 * cs;
    m.dictationSpacing = 8 * cs;
    m.dictationIconSize = 17.6 * dictationScale;
    m.dictationFontSize = 14.3 * dictationScale;
    return m;
}

HintPlacement hintBubble(double rowWidth, const QRectF& chip, double s)
{
    HintPlacement h;
    h.width = std::min(std::max(rowWidth - 8 * s, 120.0), 320 * s);
    // Starts at the chip's left edge but shifts left to stay in the row: with width 320 in a row
    // of 400, a chip at 200 gives x = 80.
    h.x = std::min(std::max(0.0, chip.left()), std::max(0.0, rowWidth - h.width));
    h.top = chip.bottom() + 5 * s;
    return h;
}

} // namespace ChromeGeometry
