/*
 * Checks the arithmetic behind the keyboard panel's window: scales, opacity, sizes, frames and key
 * widths. The functions take plain values and return results, so no window is created. Window
 * frames are y-up, so QRectF::bottom(), which is y plus height, is the edge seen at the top;
 * ScreenFlip converts to and from Qt's y-down frames. A fit takes two steps: beginFit() records
 * the keyboard frame and its key area, then fittedFrame() derives the panel's frame from that
 * record.
 */
#include "keyboard/panelgeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PanelGeometry;

TEST(PanelGeometry, ScalesAndCornerRadiusFromWindowSize)
{
    struct Row
    {
        double w, h, content, chrome, radius;
    };
    // In the second row the width is 1.0 x 980 and the height 1.5 x 387: content takes the
    // smaller, 1.0, and chrome the mean, 1.25. Both scales stop at 0.2 and 3.0. The radius is 14 x
    // content, but the last row's 2.8 is raised to 3.
    const Row rows[] = {
        {490, 193.5, 0.5, 0.5, 7},
        {980, 580.5, 1.0, 1.25, 14},
        {280, 150, 0.2857, 0.3367, 4},
        {980, 387, 1.0, 1.0, 14},
        {4000, 2000, 3.0, 3.0, 14 * 3.0},
        {100, 50, 0.2, 0.2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        const Scales s = scales(QSizeF(row.w, row.h));
        EXPECT_NEAR(s.content, row.content, 0.0001);
        EXPECT_NEAR(s.chrome, row.chrome, 0.0001);
        EXPECT_NEAR(cornerRadius(QSizeF(row.w, row.h), s.content), row.radius, 0.0001);
    }
}

TEST(PanelGeometry, IdleDimDelaySnapsToTensBetweenTenAndSixty)
{
    // Halves round up, so 15 gives 20 and 25 gives 30. The range is applied too: 75 ends at 60,
    // while zero, negative and NaN settings end at 10.
    const std::pair<double, int> rows[] = {{4, 10}, {5, 10}, {14, 10}, {15, 20}, {25, 30}, {64, 60}, {75, 60},
                                           {0, 10}, {-30, 10}, {std::numeric_limits<double>::quiet_NaN(), 10}};
    for (const auto& [setting, seconds] : rows) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(idleDimDelay(setting).count(), seconds);
    }
}

TEST(PanelGeometry, EffectiveOpacityAndShadow)
{
    // Dimmed at 0.72: 0.1 drops the shadow, 0.3 keeps it.
    EXPECT_NEAR(effectiveOpacity(0.1, dimmedFactor(0.72), false), 0.072, 1e-9);
    EXPECT_FALSE(hasShadow(effectiveOpacity(0.1, 0.72, false)));
    EXPECT_NEAR(effectiveOpacity(0.3, 0.72, false), 0.216, 1e-9);
    EXPECT_TRUE(hasShadow(effectiveOpacity(0.3, 0.72, false)));
    // Reduce transparency keeps the panel opaque even while dimmed.
    EXPECT_EQ(effectiveOpacity(0.1, 0.72, true), 1.0);
    // Out-of-range settings are clamped.
    EXPECT_EQ(effectiveOpacity(0.0, 1.0, false), 0.05);
    EXPECT_EQ(effectiveOpacity(std::nan(""), 1.0, false), 0.05);
    EXPECT_EQ(effectiveOpacity(7, 1.0, false), 1.0);
    EXPECT_EQ(dimmedFactor(0.0), 0.05);
    EXPECT_EQ(dimmedFactor(2.0), 1.0);
}

TEST(PanelGeometry, StoredAndOpeningSizes)
{
    // The stored height may go down to 130 while a panel opens at no less than 150, so a stored
    // 300 x 130 opens at 300 x 150.
    EXPECT_EQ(storedPanelSize(QSizeF(300, 120)), QSizeF(300, 130));
    EXPECT_EQ(storedPanelSize(QSizeF(250, 120)), QSizeF(280, 130));
    EXPECT_EQ(storedPanelSize(QSizeF(700, 140)), QSizeF(700, 140));
    EXPECT_EQ(openingPanelSize(QSizeF(100, 120)), QSizeF(280, 150));
    EXPECT_EQ(openingPanelSize(QSizeF(900, 320)), QSizeF(900, 320));
}

TEST(PanelGeometry, SizeRequestKeepsAspectAndTopEdge)
{
    const QRectF frame(100, 200, 760, 300); // top edge at y = 500
    const QRectF small = sizeRequestFrame(frame, 0.2, std::nullopt);
    EXPECT_EQ(small.width(), 280); // not 196
    EXPECT_NEAR(small.height(), 150, 1e-9); // 300/760*280 = 110.5, raised to the minimum
    EXPECT_EQ(small.x(), 100);
    EXPECT_NEAR(small.bottom(), 500, 1e-9);

    const QRectF big = sizeRequestFrame(frame, 1.0, std::nullopt);
    EXPECT_EQ(big.width(), 980);
    EXPECT_NEAR(big.height(), 300.0 / 760 * 980, 1e-9);
    EXPECT_NEAR(big.bottom(), 500, 1e-9);

    // Capped by the visible frame.
    const QRectF capped = sizeRequestFrame(frame, 2.0, QRectF(0, 0, 1280, 400));
    EXPECT_EQ(capped.width(), 1280);
    EXPECT_EQ(capped.height(), 400);
}

TEST(PanelGeometry, FitToFloatingPanelAndBack)
{
    const QRectF keyboard(200, 100, 980, 387);
    const PanelFitState fit = beginFit(keyboard, QSizeF(964, 250));
    EXPECT_EQ(fit.scale, 1.0);
    EXPECT_EQ(fit.chromeScale, 1.0);

    FitInputs inputs;
    inputs.layoutRows = 6;
    inputs.layoutUnits = 15;
    inputs.panelColumns = 30;
    inputs.panelRows = 8;
    const QRectF frame = fittedFrame(fit, inputs, std::nullopt);
    // A panel cell is a quarter of a key unit wide and a quarter of a row high: 15 x 4 = 60 and 6
    // x 4 = 24. One gap is added before dividing because the last cell has none after it, and the
    // frame takes it off again: 16 + 30 x 16.147 - 4.8 gives a width of about 495.6.
    const double cellW = (964 + 4.8) / 60;
    const double cellH = (250 + 4.6) / 24;
    EXPECT_NEAR(frame.width(), 980 - 964 + 30 * cellW - 4.8, 1e-9);
    EXPECT_NEAR(frame.height(), 387 - 250 + 42 + 8 * cellH - 4.6, 1e-9);
    EXPECT_NEAR(frame.center().x(), keyboard.center().x(), 1e-9);
    EXPECT_NEAR(frame.bottom(), keyboard.bottom(), 1e-9); // the top edge stays

    // A tiny panel is raised to the window minimum; a screen clamps the origin.
    inputs.panelColumns = 1;
    inputs.panelRows = 1;
    const QRectF tiny = fittedFrame(fit, inputs, QRectF(0, 0, 1280, 800));
    EXPECT_GE(tiny.width(), 280);
    EXPECT_GE(tiny.height(), 150);

    // Without a measured key area the keyboard's frame is kept.
    EXPECT_EQ(fittedFrame(beginFit(keyboard, QSizeF()), inputs, std::nullopt), keyboard);
}

TEST(PanelGeometry, GridGapsRowsAndKeyWidths)
{
    EXPECT_EQ(keyGap(0.2), 1.5);
    EXPECT_EQ(rowGap(0.2), 1.5);
    // Five gaps of 4.6 need 23 of the 10 available, so the height is held at 1 and does not turn
    // negative.
    EXPECT_EQ(rowHeight(10, 6, 1.0), 1); // too small for the gaps
    EXPECT_EQ(rowHeight(100, 0, 1.0), 100); // no rows counts as one
    // Nine gaps of 4.8 leave 356.8 for ten equal keys, hence 35.68.
    const QList<double> widths = keyWidths(QList<double>(10, 1.0), 400, 1.0);
    ASSERT_EQ(widths.size(), 10);
    for (double w : widths)
        EXPECT_NEAR(w, 35.68, 1e-9);
    // Width is shared by units: 1.5 of 15 is a tenth of the 395.2 left after one gap.
    const QList<double> mixed = keyWidths({1.5, 13.5}, 400, 1.0);
    EXPECT_NEAR(mixed[0], (400 - 4.8) / 10, 1e-9);
    EXPECT_TRUE(keyWidths({}, 400, 1.0).isEmpty());
}

TEST(PanelGeometry, PuckSizes)
{
    EXPECT_NEAR(puckWindowSide(60), 76.8, 1e-9);
    EXPECT_NEAR(puckMargin(100), 14, 1e-9);
    EXPECT_NEAR(puckWindowSide(100), 128, 1e-9);
    // 14 percent of 40 is 5.6, raised to 6, and two such margins make the side 52.
    EXPECT_EQ(puckMargin(40), 6);
    EXPECT_EQ(puckWindowSide(40), 52);
    // Holds the left edge and the vertical centre.
    const QRectF resized = puckResizedFrame(QRectF(50, 300, 76.8, 76.8), 128);
    EXPECT_EQ(resized.x(), 50);
    EXPECT_NEAR(resized.center().y(), 300 + 38.4, 1e-9);
}

TEST(PanelGeometry, ScreenFlipRoundTrips)
{
    const ScreenFlip flip(800);
    const QRectF yUp(140, 140, 760, 300);
    // The new y is 800 - (140 + 300) = 360, since the flip has to measure from the opposite edge.
    EXPECT_EQ(flip.toQt(yUp), QRectF(140, 360, 760, 300));
    EXPECT_EQ(flip.fromQt(flip.toQt(yUp)), yUp);
}
