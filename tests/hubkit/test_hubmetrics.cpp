/*
 * Checks the flow layout, the metric card with its sparkline, and the change observer against
 * exact expected values. The flow layout is tested first as plain arithmetic on sizes and then on
 * real widgets, which separates a wrong sum from a wrong placement. Sparkline points and delta
 * texts come from static functions, so their tables run without building a widget.
 */
#include "hub/kit/flowlayout.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubmetriccard.h"
#include "hub/kit/onvaluechange.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Gives a failed sparkline expectation the whole series, such as "(0,26) (60,2)", instead of one
// coordinate.
std::string text(const QList<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(u' ').toStdString();
}

} // namespace

// With a gap of 6, two 40-wide children take 40 + 6 + 40 = 86. A third would need 132 of the 100
// offered, so it wraps to y = 20 + 6 = 26 and the height becomes 46. The reported width is the
// offered one, even when a child is wider.
TEST(FlowLayout, ArrangesLikeWordsInAParagraph)
{
    struct Row
    {
        const char* name;
        std::optional<double> width;
        QList<QSizeF> sizes;
        QList<QRectF> frames;
        QSizeF size;
    };
    const QList<Row> rows{
        {"three 40-wide children in 100", 100.0, {{40, 20}, {40, 20}, {40, 20}},
         {{0, 0, 40, 20}, {46, 0, 40, 20}, {0, 26, 40, 20}}, {100, 46}},
        {"one child wider than the row", 100.0, {{150, 20}}, {{0, 0, 150, 20}}, {100, 20}},
        {"exactly filling the row stays on it", 86.0, {{40, 20}, {40, 20}}, {{0, 0, 40, 20}, {46, 0, 40, 20}}, {86, 20}},
        {"rows as tall as their tallest child", 100.0, {{40, 20}, {40, 30}, {40, 10}},
         {{0, 0, 40, 20}, {46, 0, 40, 30}, {0, 36, 40, 10}}, {100, 46}},
        {"no children", 100.0, {}, {}, {100, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FlowLayout::Arrangement a = FlowLayout::arrange(6, row.width, row.sizes);
        EXPECT_EQ(a.frames, row.frames);
        EXPECT_EQ(a.size, row.size);
    }
    // Without a width nothing wraps: the third child starts at 2 * (40 + 6) = 92, and the
    // arrangement reports an infinite width.
    const FlowLayout::Arrangement open = FlowLayout::arrange(6, std::nullopt, {{40, 20}, {40, 20}, {40, 20}});
    EXPECT_TRUE(std::isinf(open.size.width()));
    EXPECT_EQ(open.frames.last(), QRectF(92, 0, 40, 20));
}

TEST(FlowLayout, PlacesWidgetsWhereTheArrangementSays)
{
    QWidget box;
    auto* flow = new FlowLayout(6, &box);
    QList<QLabel*> labels;
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel;
        label->setFixedSize(40, 20);
        flow->addWidget(label);
        labels.append(label);
    }
    EXPECT_EQ(flow->heightForWidth(100), 46);
    box.resize(100, 46);
    box.show();
    // Applies the pending layout now, so the positions can be read without running the event loop.
    flow->activate();
    EXPECT_EQ(labels[1]->pos(), QPoint(46, 0));
    EXPECT_EQ(labels[2]->pos(), QPoint(0, 26));
}

// The height of 28 leaves 2 at the top and bottom, so y = 26 - 24 * value / max, with max at least
// 0.001. For 0.0005 that gives 26 - 12 = 14, and for -1 with max 1 it gives 50, outside the frame.
// A single value sits at x = 0.
TEST(HubSparkline, MapsValuesIntoTheFrameWithZeroAsBaseline)
{
    const QSizeF frame(60, 28);
    struct Row
    {
        const char* name;
        QList<double> values;
        QList<QPointF> points;
    };
    const QList<Row> rows{
        {"none", {}, {}},
        {"one value", {5}, {{0, 2}}},
        {"two values span the width", {0, 1}, {{0, 26}, {60, 2}}},
        {"flat positive series 2 below the top", {3, 3, 3}, {{0, 2}, {30, 2}, {60, 2}}},
        {"zeros 2 above the bottom", {0, 0, 0}, {{0, 26}, {30, 26}, {60, 26}}},
        {"below 0.001 scales by 0.001", {0.0005, 0.0005}, {{0, 14}, {60, 14}}},
        {"negative values fall below the margin", {-1, 1}, {{0, 50}, {60, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QPointF> points = HubSparkline::normalizedPoints(row.values, frame);
        // Stops here on a wrong count, because the loop indexes both lists.
        ASSERT_EQ(points.size(), row.points.size()) << text(points);
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), row.points[i].x(), 1e-9) << text(points);
            EXPECT_NEAR(points[i].y(), row.points[i].y(), 1e-9) << text(points);
        }
    }
}

// The arrow carries the sign and the number is the bare magnitude, without digit grouping. Zero
// counts as a rise.
TEST(HubMetricCard, DeltaTextsAndColours)
{
    struct Row
    {
        qint64 delta;
        bool percent;
        const char16_t* text;
        QColor colour;
    };
    const QList<Row> rows{
        {12, true, u"\u2191 12%", HubDesignTokens::mint()},
        {-3, false, u"\u2193 3", HubDesignTokens::coral()},
        {0, true, u"\u2191 0%", HubDesignTokens::mint()},
        {1234567, false, u"\u2191 1234567", HubDesignTokens::mint()},
        {std::numeric_limits<qint64>::max(), false, u"\u2191 9223372036854775807", HubDesignTokens::mint()},
        // No positive qint64 holds this magnitude: it is taken unsigned.
        {std::numeric_limits<qint64>::min(), false, u"\u2193 9223372036854775808", HubDesignTokens::coral()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.delta);
        EXPECT_EQ(HubMetricCard::deltaText(row.delta, row.percent), QString::fromUtf16(row.text));
        EXPECT_EQ(HubMetricCard::deltaColour(row.delta), row.colour);
    }
}

TEST(HubMetricCard, ShowsOnlyWhatItIsGiven)
{
    HubMetricCard bare({QStringLiteral("Dictations"), QStringLiteral("3"), std::nullopt, true, {}, HubDesignTokens::coral(),
                        std::nullopt});
    EXPECT_EQ(bare.deltaBadge(), nullptr);
    EXPECT_EQ(bare.sparkline(), nullptr);
    EXPECT_EQ(bare.findChild<QLabel*>(QStringLiteral("metric-caption")), nullptr);

    HubMetricCard full({QStringLiteral("AI rewrites"), QStringLiteral("4"), -2, false, {0.5}, HubDesignTokens::mint(),
                        QStringLiteral("incl. estimate")});
    ASSERT_NE(full.deltaBadge(), nullptr);
    EXPECT_EQ(full.deltaBadge()->text(), QStringLiteral("\u2193 2"));
    ASSERT_NE(full.sparkline(), nullptr);
    // The same height as the frame in the sparkline table above.
    EXPECT_EQ(full.sparkline()->height(), 28);
    EXPECT_NE(full.findChild<QLabel*>(QStringLiteral("metric-caption")), nullptr);
}

TEST(OnValueChange, RunsOnceForEachChangeAndNeverForTheFirstValue)
{
    QStringList seen;
    auto observer = onValueChange<QString>([&](const QString& v) { seen.append(v); });
    // The first value only sets what later ones are compared with. Comparison is with the previous
    // value, so returning to A after B counts as a change.
    observer.observe(QStringLiteral("A"));
    observer.observe(QStringLiteral("A"));
    EXPECT_TRUE(seen.isEmpty());
    observer.observe(QStringLiteral("B"));
    observer.observe(QStringLiteral("B"));
    observer.observe(QStringLiteral("A"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}
