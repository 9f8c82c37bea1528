/*
 * Computes sizes, opacities and frames from its arguments alone, with no shared state. Scales come
 * from the ratio of a window to the design size, and the gap functions turn a scale into the
 * spacing that row heights and key widths subtract. For a floating panel, beginFit captures the
 * keyboard's frame and scale first, and fittedFrame then derives the window from that capture.
 * Where a minimum and the visible screen conflict, the screen limit is applied last and wins.
 */
#include "keyboard/panelgeometry.h"

#include <algorithm>
#include <cmath>

namespace PanelGeometry {

namespace {

double clampScale(double value)
{
    // std::clamp would hand NaN straight through, since its comparisons with NaN are false.
    if (std::isnan(value))
        return 0.2;
    return std::clamp(value, 0.2, 3.0);
}

Scales scalesFromRatios(double wr, double hr)
{
    const double base = std::min(hr, wr);
    // A 980 by 774 window has ratios 1 and 2: content 1.0, chrome 1.0 + 0.5 * 1 = 1.5. A window
    // that is relatively wide gets the same value for both.
    return {clampScale(base), clampScale(base + 0.5 * std::max(hr - wr, 0.0))};
}

} // namespace

Scales scales(QSizeF window)
{
    return scalesFromRatios(window.width() / designWidth, window.height() / designHeight);
}

// 12% of the shorter side, capped by the scaled 14 and never under 3: 980 by 387 at scale 1 gives
// 46.44, so 14.
double cornerRadius(QSizeF window, double contentScale)
{
    const double shorter = std::min(window.width(), window.height());
    return std::max(3.0, std::min(0.12 * shorter, 14.0 * contentScale));
}

std::chrono::seconds idleDimDelay(double settingSeconds)
{
    // std::round rounds halves away from zero; NaN fails the comparison and takes the floor.
    const double d = std::round(settingSeconds / 10.0) * 10.0;
    // 25 rounds to 30 and 4 to 0, which takes the floor. The cap at 60 comes before the cast, so a
    // huge setting cannot overflow the int.
    if (d >= 10)
        return std::chrono::seconds(static_cast<int>(std::min(d, 60.0)));
    return std::chrono::seconds(10);
}

double effectiveOpacity(double panelOpacity, double dimFactor, bool reduceTransparency)
{
    if (reduceTransparency)
        return 1.0;
    // The floor of 0.05 holds for the setting only; a dim factor of 0.5 still takes it down to
    // 0.025.
    const double opacity = (std::isnan(panelOpacity) || panelOpacity < 0.05) ? 0.05 : std::min(panelOpacity, 1.0);
    return opacity * dimFactor;
}

double dimmedFactor(double idleDimOpacity)
{
    if (std::isnan(idleDimOpacity))
        return 0.05;
    return std::clamp(idleDimOpacity, 0.05, 1.0);
}

bool hasShadow(double effectiveOpacity)
{
    return effectiveOpacity > 0.18;
}

// A 200 by 120 window is stored as 280 by 130, and openingPanelSize then raises that to 280 by
// 150.
QSizeF storedPanelSize(QSizeF window)
{
    return {std::max(window.width(), minimumWindowWidth), std::max(window.height(), minimumStoredHeight)};
}

QSizeF openingPanelSize(QSizeF stored)
{
    return {std::max(stored.width(), minimumWindowWidth), std::max(stored.height(), minimumWindowHeight)};
}

QRectF sizeRequestFrame(QRectF frame, double scale, std::optional<QRectF> visible)
{
    double width = std::max(scale * designWidth, minimumWindowWidth);
    if (visible)
        width = std::min(width, visible->width());
    // Uses the width after its limits, so the aspect follows the final width; the max guards
    // against dividing by zero. 980 by 387 at scale 0.5 gives 490 by 193.5.
    double height = frame.height() / std::max(1.0, frame.width()) * width;
    height = std::max(height, minimumWindowHeight);
    if (visible)
        height = std::min(height, visible->height());
    // y up: the top edge is y + height.
    return QRectF(frame.x(), frame.y() + frame.height() - height, width, height);
}

PanelFitState beginFit(QRectF keyboardFrame, QSizeF keyArea)
{
    const Scales s = scalesFromRatios(keyboardFrame.width() / designWidth, keyboardFrame.height() / designHeight);
    return {keyboardFrame, keyArea, s.content, s.chrome};
}

// Works from the captured frame, not from an earlier result, so repeated calls with other grid
// sizes do not add up. Without a usable key area or grid, the captured frame comes back unchanged.
QRectF fittedFrame(const PanelFitState& fit, const FitInputs& inputs, std::optional<QRectF> visible)
{
    if (fit.keyArea.width() <= 0 || fit.keyArea.height() <= 0 || inputs.panelColumns <= 0 || inputs.panelRows <= 0)
        return fit.keyboardFrame;
    const double s = fit.scale;
    const double units = inputs.layoutRows > 0 ? inputs.layoutUnits : 15.0;
    // Rounds up to blocks of four rows: 4 strip rows make 1 block, 5 make 2.
    const int stripBlocks = inputs.stripRows > 0 ? (inputs.stripRows + 3) / 4 : 0;
    const double kGap = keyGap(s);
    const double rGap = rowGap(s);
    // Extra height with lower bounds: 42 at scale 1, 28 at scale 0.5.
    const double header = std::max(34 * s, 24.0) + std::max(8 * s, 4.0);
    // A cell is a quarter of a key unit with its gap. One gap is added because n keys have n - 1
    // gaps: (955.2 + 4.8) / 60 = 16 for 15 units at scale 1.
    const double cellW = (fit.keyArea.width() + kGap) / (std::max(units, 1.0) * 4);
    const double cellH = (fit.keyArea.height() + rGap) / (std::max(inputs.layoutRows + stripBlocks, 1) * 4);

    const QRectF& kb = fit.keyboardFrame;
    // Swaps the key area for the panel's grid and keeps the surround: 980 - 955.2 + (20 * 16 -
    // 4.8) = 340 for 20 columns.
    double width = kb.width() - fit.keyArea.width() + (inputs.panelColumns * cellW - kGap);
    double height = kb.height() - fit.keyArea.height() + header + (inputs.panelRows * cellH - rGap);
    width = std::max(width, minimumWindowWidth);
    height = std::max(height, minimumWindowHeight);
    if (visible) {
        width = std::min(width, visible->width());
        height = std::min(height, visible->height());
    }
    // Centred on the keyboard with the top edge held, then moved inside the visible frame. The
    // size was limited first, so both edges can fit.
    double x = kb.center().x() - width / 2;
    double y = kb.y() + kb.height() - height;
    if (visible) {
        x = std::max(x, visible->x());
        x = std::min(x, visible->x() + visible->width() - width);
        y = std::max(y, visible->y());
        y = std::min(y, visible->y() + visible->height() - height);
    }
    return QRectF(x, y, width, height);
}

double keyGap(double panelScale)
{
    return std::max(4.8 * panelScale, 1.5);
}

double rowGap(double panelScale)
{
    return std::max(4.6 * panelScale, 1.5);
}

// Shares out what the gaps leave: 218.4 over 5 rows at scale 1 is (218.4 - 18.4) / 5 = 40. A count
// below 1 is treated as 1.
double rowHeight(double height, int rowCount, double panelScale)
{
    const int n = std::max(rowCount, 1);
    return std::max((height - rowGap(panelScale) * (n - 1)) / n, 1.0);
}

QList<double> keyWidths(const QList<double>& units, double width, double panelScale)
{
    QList<double> widths;
    if (units.isEmpty())
        return widths;
    double total = 0;
    for (double u : units)
        total += u;
    // Units {1, 1, 2} across 209.6 at scale 1 leave 200 after two gaps, so 50, 50 and 100.
    const double available = std::max(width - (units.size() - 1) * keyGap(panelScale), 1.0);
    widths.reserve(units.size());
    for (double u : units)
        widths.append(total > 0 ? u / total * available : 0.0);
    return widths;
}

// The floor of 6 applies to pucks below about 43; a puck of 50 gets 7, and so a window side of 64.
double puckMargin(double puckSize)
{
    return std::max(0.14 * puckSize, 6.0);
}

double puckWindowSide(double puckSize)
{
    return puckSize + 2 * puckMargin(puckSize);
}

QRectF puckResizedFrame(QRectF frame, double side)
{
    // Half the height difference goes to y: 64 high at y 100 resized to 78 moves to y 93, with the
    // centre still at 132.
    return QRectF(frame.x(), frame.y() + (frame.height() - side) * 0.5, side, side);
}

} // namespace PanelGeometry
