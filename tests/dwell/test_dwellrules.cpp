/*
 * Checks the dwell rules that need no engine: parsing action names, finding the target under a
 * point, planning an activation, scroll speed, menu and panel placement, and the text written to
 * logs. Nearly all work from their arguments alone, so table rows do not affect one another. The
 * panel move gate is the exception: it remembers whether the header is disarmed and where, so the
 * calls in its test depend on their order.
 */
#include "dwell/dwellhit.h"

#include <gtest/gtest.h>

#include <QSizeF>

namespace {

// The role decides the kind of hit a frame resolves to, except for suggestion chips, which come
// back as keys even from a panel frame.
DwellHitFrame keyFrame(QRectF r) { return {r, DwellTargetRole::key}; }
DwellHitFrame panelFrame(QRectF r) { return {r, DwellTargetRole::panel}; }

} // namespace

TEST(DwellRules, ActionRawValuesParseExactly)
{
    EXPECT_EQ(fromRaw<DwellAction>(u"pause"), DwellAction::pause);
    EXPECT_EQ(fromRaw<DwellAction>(u"leftClick"), DwellAction::leftClick);
    // Letter case and punctuation count. An unknown name gives no value, not a default action.
    EXPECT_FALSE(fromRaw<DwellAction>(u"Pause"));
    EXPECT_FALSE(fromRaw<DwellAction>(u"left-click"));
}

TEST(DwellRules, ResolverPicksTheSmallestFrameWithinOnePoint)
{
    // The first point lies in three frames: wide has an area of 12000, small and same-area 1600
    // each, so the order of this list settles the tie. The zero-width frame can only be reached
    // through the one-point margin, as 300.5 is half a point past its edge.
    const DwellFrames frames{{QStringLiteral("wide"), keyFrame({0, 0, 200, 60})},
                             {QStringLiteral("small"), keyFrame({10, 10, 40, 40})},
                             {QStringLiteral("same-area"), keyFrame({10, 10, 40, 40})},
                             {QStringLiteral("zero-width"), keyFrame({300, 0, 0, 20})},
                             {QStringLiteral("suggest-2"), panelFrame({400, 0, 50, 20})},
                             {QStringLiteral("bar"), panelFrame({500, 0, 50, 20})}};
    const struct
    {
        QPointF point;
        DwellHit expected;
    } cases[] = {
        {{20, 20}, DwellHit::key(QStringLiteral("small"))}, // first of equal areas wins
        {{100, 30}, DwellHit::key(QStringLiteral("wide"))},
        {{300.5, 10}, DwellHit::key(QStringLiteral("zero-width"))},
        {{-0.5, 10}, DwellHit::key(QStringLiteral("wide"))},  // half a point outside still hits
        {{-1.5, 10}, DwellHit::none()},                       // 1.5 points outside does not
        {{410, 10}, DwellHit::key(QStringLiteral("suggest-2"))}, // chips are keys whatever their role
        {{510, 10}, DwellHit::panel(QStringLiteral("bar"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DwellGeometry::text(c.point).toStdString());
        EXPECT_EQ(DwellHitResolver::resolve(c.point, true, frames), c.expected);
    }
}

TEST(DwellRules, ActivationPlanAndAutoRevert)
{
    using K = DwellPanelActivation::Kind;
    // An ordinary key such as q.tab follows the action: right click and drag are injected, double
    // click activates twice, pause and the scroll menu fall back to one activation. The dwell
    // controls and the move header get a single left activation whatever the action, so a pending
    // right click or drag cannot keep the user from pressing them.
    const struct
    {
        DwellAction action;
        const char16_t* id;
        DwellPanelActivation expected;
    } plans[] = {
        {DwellAction::rightClick, u"dwell-toolbar-pause", {K::activate, DwellAction::leftClick}},
        {DwellAction::rightClick, u"q.tab", {K::inject, DwellAction::rightClick}},
        {DwellAction::dragDrop, u"q.tab", {K::inject, DwellAction::dragDrop}},
        {DwellAction::dragDrop, u"header-move", {K::activate, DwellAction::leftClick}},
        {DwellAction::doubleClick, u"q.tab", {K::activateTwice, DwellAction::leftClick}},
        {DwellAction::doubleClick, u"dwell-options-pause", {K::activate, DwellAction::leftClick}},
        {DwellAction::pause, u"q.tab", {K::activate, DwellAction::leftClick}},
        {DwellAction::scrollMenu, u"q.tab", {K::activate, DwellAction::leftClick}},
    };
    for (const auto& p : plans) {
        SCOPED_TRACE(QString::fromUtf16(p.id).toStdString());
        EXPECT_EQ(DwellPanelActivation::plan(p.action, QString::fromUtf16(p.id)), p.expected);
    }
    // A one-shot action returns to left click only when both flags are true; either one being
    // false gives no value.
    EXPECT_EQ(DwellAutoRevert::next(DwellAction::dragDrop, true, true), DwellAction::leftClick);
    EXPECT_EQ(DwellAutoRevert::next(DwellAction::rightClick, true, true), DwellAction::leftClick);
    EXPECT_FALSE(DwellAutoRevert::next(DwellAction::dragDrop, false, true));
    EXPECT_FALSE(DwellAutoRevert::next(DwellAction::doubleClick, true, false));
    // These four give no value even with both flags set: left click is already the action to
    // return to, and the other three stay until changed.
    for (const DwellAction a : {DwellAction::leftClick, DwellAction::pause, DwellAction::scrollMenu, DwellAction::optionsMenu})
        EXPECT_FALSE(DwellAutoRevert::next(a, true, true));
}

TEST(DwellRules, ScrollDriveSpeedsAndDirections)
{
    const QRectF menu(100, 100, 150, 104); // maxY 204, maxX 250
    // The expected values are lines for one tick, so a speed of 8 gives 8 * 0.016 = 0.128 lines.
    const double tick = 0.016;
    // Speed grows with the distance from the nearest menu edge and then levels off: 20 past maxY
    // gives 8, 50 gives 9.6, 114 gives 48, and 296 still gives 48.
    const struct
    {
        QPointF pointer;
        DwellScrollHint hint;
        double horizontal;
        double vertical;
    } cases[] = {
        {{150, 150}, {}, 0, 0},
        {{100, 204}, {}, 0, 0},                            // on the edge counts as inside
        {{150, 224}, {true, false, false, false}, 0, 8 * tick},
        {{150, 254}, {true, false, false, false}, 0, 9.6 * tick},
        {{150, 318}, {true, false, false, false}, 0, 48 * tick},
        {{150, 500}, {true, false, false, false}, 0, 48 * tick},
        {{150, 80}, {false, true, false, false}, 0, -8 * tick},
        {{270, 150}, {false, false, false, true}, -8 * tick, 0}, // right of the menu scrolls right
        {{80, 224}, {true, false, true, false}, 8 * tick, 8 * tick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DwellGeometry::text(c.pointer).toStdString());
        // Each axis is measured by itself, so the corner case at (80, 224), 20 outside on both,
        // gets the full 8 on both. The signs differ by axis: a pointer past maxX gives negative
        // horizontal lines, one past maxY positive vertical lines.
        const auto drive = DwellScrollDrive::drive(c.pointer, menu, tick);
        EXPECT_EQ(drive.hint, c.hint);
        EXPECT_NEAR(drive.horizontalLines, c.horizontal, 1e-9);
        EXPECT_NEAR(drive.verticalLines, c.vertical, 1e-9);
    }
    // A menu rectangle without width gives no direction at all.
    EXPECT_EQ(DwellScrollDrive::drive({0, 0}, QRectF(0, 0, 0, 10), tick).hint, DwellScrollHint{});
}

TEST(DwellRules, MenuRectsStayInsideTheVisibleFrame)
{
    const QRectF visible(0, 0, 1440, 875);
    // The menu is centred on the point: x would be 10 - 75 = -65 and is moved in to the margin of
    // 4, while y is 400 - 52 = 348 and fits.
    EXPECT_EQ(DwellScrollMenuMetrics::rect({10, 400}, visible), QRectF(4, 348, 150, 104));
    EXPECT_EQ(DwellScrollMenuMetrics::rect({1430, 400}, visible), QRectF(1440 - 4 - 150, 348, 150, 104));
    // The frame is smaller than the menu, so no position fits. The centred rectangle comes back
    // unclamped, with the -65 that was corrected above.
    EXPECT_EQ(DwellScrollMenuMetrics::rect({10, 400}, QRectF(0, 0, 100, 50)), QRectF(-65, 348, 150, 104));
    // The options menu starts 16 past the point in x and ends 8 short of it in y: 400 - 8 - 220 =
    // 172. With y at 30 the same sum gives -198, which is clamped to 4.
    EXPECT_EQ(DwellOptionsMenuMetrics::rect({500, 400}, visible), QRectF(516, 172, 232, 220));
    EXPECT_EQ(DwellOptionsMenuMetrics::rect({500, 30}, visible), QRectF(516, 4, 232, 220));
    EXPECT_EQ(DwellOptionsMenuMetrics::rect({1400, 30}, visible), QRectF(1440 - 4 - 232, 4, 232, 220));
}

// A panel smaller than 120 needs only its own size in view. The 60-wide panel on the 50-wide
// screen therefore has a low end of 60 - 60 = 0 and a high end of 50 - 60 = -10.
TEST(DwellRules, ClampPanelOriginKeeps120PointsVisibleAndTheTopInside)
{
    const QList<QRectF> screens{QRectF(0, 0, 1440, 875)};
    const QSizeF size(600, 300);
    // With a width of 600, x may run from 120 - 600 = -480 to 1440 - 120 = 1320.
    EXPECT_EQ(clampPanelOrigin({-2000, 100}, size, screens), QPointF(-480, 100));
    EXPECT_EQ(clampPanelOrigin({3000, 100}, size, screens), QPointF(1320, 100));
    // The y limits are not symmetric: the high end keeps the whole panel inside, 875 - 300 = 575,
    // while the low end needs only 120 points in view, 120 - 300 = -180.
    EXPECT_EQ(clampPanelOrigin({100, 2000}, size, screens), QPointF(100, 575));
    EXPECT_EQ(clampPanelOrigin({100, -2000}, size, screens), QPointF(100, -180));
    // A range left empty by a narrow screen: its low end wins.
    EXPECT_EQ(clampPanelOrigin({30, 10}, QSizeF(60, 100), {QRectF(0, 0, 50, 875)}), QPointF(0, 10));
    // Without screens there is nothing to clamp to, so the point comes back unchanged.
    EXPECT_EQ(clampPanelOrigin({-9, -9}, size, {}), QPointF(-9, -9));
}

TEST(DwellRules, MoveGateRearmsBeyond24Points)
{
    const DwellHit header = DwellHit::panel(QStringLiteral("header-move"));
    DwellPanelMoveGate gate;
    EXPECT_EQ(gate.armed(header, {0, 0}, false), DwellHit::none());
    gate.headerDisarmed = true;
    gate.disarmAnchor = {100, 100};
    // Exactly 24 from the anchor is still too near; 25, further down, re-arms the gate and returns
    // the header in the same call.
    EXPECT_EQ(gate.armed(header, {124, 100}, true), DwellHit::none());
    EXPECT_TRUE(gate.headerDisarmed);
    // Having no target under the pointer does not count as leaving the header, so the gate stays
    // disarmed.
    EXPECT_EQ(gate.armed(DwellHit::none(), {110, 100}, true), DwellHit::none());
    EXPECT_TRUE(gate.headerDisarmed);
    EXPECT_EQ(gate.armed(header, {125, 100}, true), header);
    EXPECT_FALSE(gate.headerDisarmed);

    gate.headerDisarmed = true; // another target near the drop spot re-arms too
    EXPECT_EQ(gate.armed(DwellHit::key(QStringLiteral("q.a")), {101, 100}, true), DwellHit::key(QStringLiteral("q.a")));
    EXPECT_FALSE(gate.headerDisarmed);
}

TEST(DwellRules, LogFormsRedactTextRevealingIdentifiers)
{
    // An identifier can carry what the user types, as in suggest-hello, so everything after such a
    // prefix is replaced. The hyphen belongs to the prefix: key-a is redacted, but keyboard-toggle
    // is a fixed name and stays readable. Hits that are neither key nor panel share one form.
    const struct
    {
        DwellHit hit;
        const char16_t* expected;
    } cases[] = {
        {DwellHit::key(QStringLiteral("suggest-hello")), u"suggest-‹redacted›"},
        {DwellHit::key(QStringLiteral("key-a")), u"key-‹redacted›"},
        {DwellHit::panel(QStringLiteral("emoji-😀")), u"emoji-‹redacted›"},
        {DwellHit::key(QStringLiteral("correction-teh")), u"correction-‹redacted›"},
        {DwellHit::key(QStringLiteral("keyboard-toggle")), u"keyboard-toggle"},
        {DwellHit::panel(QStringLiteral("header-move")), u"header-move"},
        {DwellHit::screen(), u"screen/corner"},
        {DwellHit::cornerHit(DwellCorner::topLeft), u"screen/corner"},
        {DwellHit::none(), u"screen/corner"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hit.logForm(), QString::fromUtf16(c.expected));
}
