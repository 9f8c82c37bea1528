/*
 * Checks the chrome's size arithmetic with plain numbers, without creating a widget. Each function
 * under test takes sizes and scales and returns a set of metrics or a rectangle, which is compared
 * with values worked out by hand. Most attention goes to the places where a rule changes: caps at
 * small scales, lower limits for tiny cells, and clamping at an edge or a minimum size. The
 * expected rows are positional, so they depend on the field order of the result types.
 */
#include "keyboard/chrome/chromegeometry.h"

#include <gtest/gtest.h>

using namespace ChromeGeometry;

// The column width is what remains of the cell after two gaps, split in three: (90 - 2 × 4.4) / 3,
// about 27.07. At half the panel scale the gap is held to 2.4, which leaves wider columns of about
// 28.4. The base border is nonzero only in the rows with the bold flag.
TEST(ChromeGeometry, ArrowClusterMetricsAndFloors)
{
    const struct {
        const char* name;
        double keyWidth, keyHeight, cell, ps, font;
        bool bold;
        ArrowClusterMetrics expected;
    } cases[] = {
        // u = min(90 / 3, 40 / 2) = 20: every metric under its panel-scale cap.
        {"ordinary", 90, 40, 90, 1, 1.1, false, {20, 4.4, (90 - 8.8) / 3, 6.4, 16, 1.6, 0}},
        // Caps bite at small panel scale.
        {"capped", 90, 40, 90, 0.5, 1.0, true, {20, 2.4, (90 - 4.8) / 3, 4.5, 8, 1.5, 1.0}},
        // Under 3 wide or 2 high, u is 1 and the floors hold.
        {"tiny cell", 2, 1.5, 20, 1, 1.1, false, {1, 1.5, (20 - 3) / 3.0, 2, 7, 1.5, 0}},
        // Narrower than 2 × g + 3: each column is 1 point.
        {"narrow", 2, 1.5, 3, 1, 1.1, false, {1, 1.5, 1, 2, 7, 1.5, 0}},
        {"bold outline", 90, 40, 90, 1, 1.1, true, {20, 4.4, (90 - 8.8) / 3, 6.4, 16, 1.6, 1.6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = arrowCluster(c.keyWidth, c.keyHeight, c.cell, c.ps, c.font, c.bold);
        EXPECT_DOUBLE_EQ(m.unit, c.expected.unit);
        EXPECT_DOUBLE_EQ(m.gap, c.expected.gap);
        EXPECT_DOUBLE_EQ(m.column, c.expected.column);
        EXPECT_DOUBLE_EQ(m.corner, c.expected.corner);
        // Compared with a small tolerance, unlike the other metrics, which must agree to within a
        // few units in the last place.
        EXPECT_NEAR(m.glyph, c.expected.glyph, 1e-9);
        EXPECT_DOUBLE_EQ(m.ledge, c.expected.ledge);
        EXPECT_DOUBLE_EQ(m.baseBorder, c.expected.baseBorder);
    }
}

// Positive dx widens and positive dy makes the frame taller. Since y grows upwards, the origin
// moves to hold the top edge: 300 + 20 = 320 high gives y = 700 - 320 = 380. Far past the minimum
// the size stops at 280 × 150, so y becomes 550.
TEST(ChromeGeometry, CornerResizeKeepsTopLeftWithinMinimumAndScreen)
{
    // y grows upwards: the top edge is y + height = 700.
    const QRectF start(100, 400, 760, 300);
    const QSizeF screen(1440, 875);
    const struct {
        const char* name;
        double dx, dy;
        std::optional<QSizeF> visible;
        QRectF expected;
    } cases[] = {
        {"grows down and right", 40, 20, screen, {100, 380, 800, 320}},
        {"past the minimum up and left", -2000, -2000, screen, {100, 550, 280, 150}},
        {"capped at the visible size, position kept", 5000, 5000, screen, {100, 700 - 875, 1440, 875}},
        {"on no screen: not capped", 5000, 5000, std::nullopt, {100, 700 - 5300, 5760, 5300}},
        {"no motion", 0, 0, screen, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF r = cornerResizedFrame(start, c.dx, c.dy, c.visible);
        EXPECT_EQ(r, c.expected);
        // Stated apart from the expected rectangles, so a mistaken row in the table cannot hide a
        // corner that moved.
        EXPECT_DOUBLE_EQ(r.x(), start.x());
        EXPECT_DOUBLE_EQ(r.y() + r.height(), 700);
    }
}

// The arguments are the scale, the font scale and the luxury style. The title follows both scales
// down to its floor: 17 × 0.5 × 1.1 is 9.35, so 13 is used.
TEST(ChromeGeometry, HeaderMetrics)
{
    const auto plain = header(1, 1.1, false);
    EXPECT_DOUBLE_EQ(plain.corner, 10);
    EXPECT_EQ(plain.padding, QMarginsF(7, 4, 7, 4));
    EXPECT_DOUBLE_EQ(plain.titleSize, 17 * 1.1);
    const auto lux = header(2, 1.0, true);
    EXPECT_DOUBLE_EQ(lux.corner, 24);
    EXPECT_EQ(lux.padding, QMarginsF(18, 10, 18, 10));
    EXPECT_EQ(lux.button, QSizeF(80, 72)); // buttons keep 40 × 36 × ps in either style
    EXPECT_DOUBLE_EQ(lux.buttonCorner, 18);
    // 17 × s under 13 keeps the title at 13.
    EXPECT_DOUBLE_EQ(header(0.5, 1.1, false).titleSize, 13);
}

// The arguments are content scale, chrome scale, font scale and luxury style. With all scales at 1
// the two styles can be compared directly.
TEST(ChromeGeometry, ChipMetricsPlainAndLuxury)
{
    const auto plain = chips(1, 1, 1, false);
    EXPECT_DOUBLE_EQ(plain.corner, 9);
    EXPECT_DOUBLE_EQ(plain.paddingH, 11);
    EXPECT_DOUBLE_EQ(plain.paddingV, 6.6);
    EXPECT_DOUBLE_EQ(plain.dictationPaddingH, 13.2);
    EXPECT_DOUBLE_EQ(plain.dictationPaddingV, 7.7);
    const auto lux = chips(1, 1, 1, true);
    EXPECT_DOUBLE_EQ(lux.corner, 11);
    EXPECT_DOUBLE_EQ(lux.paddingH, 13.2);
    EXPECT_DOUBLE_EQ(lux.paddingV, 7.7);
    EXPECT_DOUBLE_EQ(lux.dictationPaddingH, 15.4);
    EXPECT_DOUBLE_EQ(lux.dictationPaddingV, 8.8);
    // The strip follows the content scale, the dictation chip the chrome scale.
    const auto mixed = chips(0.5, 2, 1.1, false);
    // Unequal scales show which one each metric uses: 13.2 × 1.1 × 0.5 = 7.26 for the strip and
    // 14.3 × 1.1 × 2 = 31.46 for dictation. The minimum height below takes the chrome scale but
    // not the font scale.
    EXPECT_DOUBLE_EQ(mixed.fontSize, 13.2 * 1.1 * 0.5);
    EXPECT_DOUBLE_EQ(mixed.dictationFontSize, 14.3 * 1.1 * 2);
    EXPECT_DOUBLE_EQ(mixed.dictationMinHeight, 37.4 * 2);
}

// The bubble starts at the chip's left edge unless it would pass the row's right edge: 800 + 320
// is over 900, so it starts at 900 - 320 = 580. In a row of 110 that sum would be -10, and x stops
// at 0. The top is the chip's bottom plus 5 × s, which gives 32.5 at half scale.
TEST(ChromeGeometry, HintBubblePlacement)
{
    const struct {
        const char* name;
        double rowWidth;
        QRectF chip;
        double s;
        HintPlacement expected;
    } cases[] = {
        {"under the chip", 900, {100, 0, 60, 30}, 1, {100, 35, 320}},
        {"moved left to end at the row's edge", 900, {800, 0, 60, 30}, 1, {580, 35, 320}},
        {"row under 128: 120 wide", 126, {50, 0, 40, 30}, 1, {6, 35, 120}},
        {"row of at most 120: from its left edge", 110, {50, 0, 40, 30}, 1, {0, 35, 120}},
        {"scaled", 900, {100, 0, 60, 30}, 0.5, {100, 32.5, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = hintBubble(c.rowWidth, c.chip, c.s);
        EXPECT_DOUBLE_EQ(h.x, c.expected.x);
        EXPECT_DOUBLE_EQ(h.top, c.expected.top);
        EXPECT_DOUBLE_EQ(h.width, c.expected.width);
    }
}
