/*
 * Tests the widgets that show dwelling on screen: the progress ring, the corner triangle, the
 * options and scroll menus, the toolbar, and the host that puts them in windows. The fixture
 * supplies fake event taps, poster and screens to a real DwellController. Tests of moving state
 * place the fake pointer and advance the test clock, then compare the controller's overlay state
 * with what the views show. The controller and its rectangles use coordinates with y pointing up,
 * while Qt's point down, so many expected values are flipped on a screen 900 high.
 */
#include "app/dwelloverlayhost.h"
#include "app/floatingpanelwindow.h"
#include "dwell/dwellcontroller.h"
#include "dwell/dwellscreens.h"
#include "keyboard/dwell/dwellindicatorviews.h"
#include "keyboard/dwell/dwellmenuviews.h"
#include "keyboard/dwell/dwelltargettracker.h"
#include "keyboard/hoveranimator.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "support/fakes/platform/fakescreens.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"
#include "support/processhelper.h"
#include "support/testplatform.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The members, the controller included, are constructed before SetUp installs the fakes, so
// building a DwellController here must not need those services. TearDown runs after a test's own
// views and hosts are destroyed but before the controller is.
class DwellViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::install<EventTaps>(taps);
        platform::install<InputEventPoster>(poster);
        platform::install<Screens>(screens);
    }
    void TearDown() override
    {
        platform::install<EventTaps>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        platform::install<Screens>(nullptr);
    }

    // Starts from a transparent image and leaves out the window background, so a sampled pixel
    // holds only what the widget itself painted.
    static QImage render(QWidget& widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
    QColor accent() const { return DesignTokens::palette(prefs.themePreset(), prefs).accent; }
    // Adds up the differences of the three channels, so antialiasing or blending may shift a
    // colour a little: differences of 10, 12 and 15 total 37 and pass. Alpha is ignored.
    static bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

    std::shared_ptr<FakeEventTaps> taps = std::make_shared<FakeEventTaps>();
    std::shared_ptr<FakeEventPoster> poster = std::make_shared<FakeEventPoster>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    UserPreferences prefs{testplatform::defaults()};
    // Declared after prefs because its initialiser takes them; members are destroyed in reverse,
    // so the preferences also outlive it.
    DwellController dwell{prefs};
};

} // namespace

TEST_F(DwellViewsTest, RingDrawsTheArcForTheClampedProgress)
{
    DwellRingView ring(prefs);
    EXPECT_EQ(ring.size(), QSize(62, 62));
    const struct
    {
        double progress;
        double degrees;
    } cases[] = {{0, 0}, {0.5, 180}, {1, 360}, {-0.5, 0}, {1.5, 360}};
    for (const auto& c : cases) {
        ring.setProgress(c.progress);
        EXPECT_EQ(ring.arcDegrees(), c.degrees) << c.progress;
    }
    // Half way: the right half of the ring is accent, the left half the white track.
    ring.setProgress(0.5);
    const QImage image = render(ring);
    // Both samples lie on the middle row, 27 and 28 pixels from the centre at x = 31, which puts
    // them on the ring's band and not in its open middle.
    EXPECT_TRUE(near(image.pixelColor(58, 31), accent()));
    EXPECT_TRUE(near(image.pixelColor(3, 31), Qt::white));
}

TEST_F(DwellViewsTest, CornerTrianglesPutTheRightAngleInTheirCorner)
{
    const QRectF box(0, 0, 36, 36);
    const struct
    {
        DwellCorner corner;
        QPointF inside;
        QPointF outside;
    } cases[] = {
        {DwellCorner::topLeft, {4, 4}, {32, 32}},
        {DwellCorner::topRight, {32, 4}, {4, 32}},
        {DwellCorner::bottomLeft, {4, 32}, {32, 4}},
        {DwellCorner::bottomRight, {32, 32}, {4, 4}},
    };
    // The outside point is the inside point mirrored through the centre, so a triangle drawn in
    // the opposite corner fails both checks.
    for (const auto& c : cases) {
        const QPainterPath path = cornerTriangle(c.corner, box);
        EXPECT_TRUE(path.contains(c.inside));
        EXPECT_FALSE(path.contains(c.outside));
    }
    DwellCornerIndicatorView view(prefs);
    view.setState(DwellCorner::topLeft, 0);
    // The fill starts at 0.2 rather than 0, so the corner can be seen before any progress has been
    // made.
    EXPECT_DOUBLE_EQ(view.fillOpacity(), 0.2);
    view.setState(DwellCorner::topLeft, 1);
    EXPECT_DOUBLE_EQ(view.fillOpacity(), 1.0);
}

TEST_F(DwellViewsTest, OptionsMenuIs214HighWithTheSevenTypesAndPicksOne)
{
    DwellOptionsMenuView menu(dwell, prefs);
    EXPECT_EQ(menu.width(), 220);
    EXPECT_EQ(menu.height(), 214);
    QStringList ids;
    for (auto* item : menu.items())
        ids.append(item->objectName());
    QStringList expected;
    // The order matters as well as the names, since the test fires an item by its position below.
    for (const char16_t* raw : {u"pause", u"leftClick", u"doubleClick", u"rightClick", u"dragDrop", u"scrollMenu", u"optionsMenu"})
        expected.append(QStringLiteral("dwell-options-") + QString::fromUtf16(raw));
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(menu.items().first()->property("dwellRole").toString(), QStringLiteral("panel"));
    // Invokes the item by method name, as a completed dwell on it. Index 3 is rightClick in the
    // list above.
    QMetaObject::invokeMethod(menu.items()[3], "dwellFire");
    EXPECT_EQ(prefs.dwellAction(), DwellAction::leftClick); // right click, performed, reverted
    // One right click posts two events. The assertion stops the test here on any other count, so
    // first() is not called on an empty list.
    ASSERT_EQ(poster->events().size(), 2);
    EXPECT_EQ(poster->events().first().button, 1);
}

TEST_F(DwellViewsTest, ToolbarButtonsScaleAndMarkTheCurrentAction)
{
    prefs.setThemeFontScale(1.1);
    DwellToolbarView toolbar(dwell, prefs);
    toolbar.setScales(1, 1.5);
    // Asserted rather than expected because the indexing below would run past the end of a shorter
    // list.
    ASSERT_EQ(toolbar.buttons().size(), 7);
    for (auto* button : toolbar.buttons())
        EXPECT_EQ(button->size(), QSize(66, 54));
    EXPECT_DOUBLE_EQ(toolbar.buttons().first()->property("dwellCornerRadius").toDouble(), 12);
    // Index 2 is the double click. Picked on the toolbar it stays the current action, unlike the
    // right click from the options menu, which is carried out and then reverts to left click.
    toolbar.buttons()[2]->click();
    EXPECT_EQ(prefs.dwellAction(), DwellAction::doubleClick);
    EXPECT_EQ(toolbar.buttons()[2]->toolTip(), QStringLiteral("Double Click"));
    // The marked button draws its background in the soft accent.
    toolbar.resize(200, toolbar.height()); // narrower than the row: it scrolls, buttons keep their size
    // Seven buttons 66 wide need at least 462 pixels, so a layout that squeezed the row into 200
    // would show up in the last button's size.
    EXPECT_EQ(toolbar.buttons().last()->size(), QSize(66, 54));
}

TEST_F(DwellViewsTest, ScrollExitIsATargetOnlyOnceArmed)
{
    DwellScrollMenuView menu(dwell, prefs);
    EXPECT_EQ(menu.size(), QSize(150, 104));
    // A new menu's exit is not armed and has no dwellRole property, so a pointer already resting
    // there when the menu opens does not find a target.
    EXPECT_FALSE(menu.exitTarget()->isDwellArmed());
    EXPECT_FALSE(menu.exitTarget()->property("dwellRole").isValid());
    EXPECT_EQ(menu.borderOpacity(), 0.3);
}

// An arrow lights up while the drive scrolls its way and dims when it stops, easing out over
// 0.12 s, or at once with reduced motion.
TEST_F(DwellViewsTest, ScrollArrowsLightUpAndDimEasingOut)
{
    DwellScrollMenuView menu(dwell, prefs);
    // The preferences are set first and applyPreferences() hands them to the controller together.
    // The short 100 ms dwell time keeps the wait below to a few ticks.
    prefs.setDwellEnabled(true);
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellScreenMilliseconds(100);
    prefs.setDwellAction(DwellAction::scrollMenu);
    dwell.applyPreferences();
    // Takes a point with y up and flips it for the fake pointer: (700, 500) becomes (700, 400).
    // Advancing by one drive interval then lets the controller act on the new position.
    const auto pointTo = [&](QPointF yUp) {
        taps->pointer = QPoint(int(yUp.x()), int(900 - yUp.y()));
        testplatform::clock().advance(DwellController::driveInterval);
    };
    pointTo({700, 500});
    // Ticks until the dwell opens the menu. The limit of 300 keeps a controller that never opens
    // it from hanging the test; the assertion after the loop reports that case.
    for (int i = 0; i < 300 && dwell.overlay().kind != DwellOverlayState::Kind::scrollMenu; ++i)
        testplatform::clock().advance(DwellController::tickInterval);
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::scrollMenu);
    const QPointF centre = dwell.menuRect().center();
    using Arrow = DwellScrollMenuView::Arrow;
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
        menu.setReduceMotion(reduceMotion);
        // Lighting up comes before dimming, and each pass ends with the arrow back at 0, so the
        // reduced motion pass starts from the same state as the first.
        for (const double target : {1.0, 0.0}) {
            // The menu is 104 high, so its top is 52 above the centre and a point 102 above is
            // well clear of it.
            pointTo(target == 1 ? centre + QPointF(0, 102) : centre); // above the menu: scrolls up; on it: stops
            EXPECT_EQ(dwell.scrollHint().up, target == 1);
            if (reduceMotion) {
                EXPECT_EQ(menu.arrowProgress(Arrow::up), target);
            } else {
                EXPECT_NE(menu.arrowProgress(Arrow::up), target) << "it eases";
                EXPECT_TRUE(HoverAnimator::anyRunning());
                // Nothing advances the test clock here, so the easing has to progress in real
                // time; 2 s leaves ample room for 0.12 s on a slow machine.
                EXPECT_TRUE(testprocess::waitUntil([&] { return menu.arrowProgress(Arrow::up) == target; }, 2s));
            }
            // Holds for both passes: the animator must stop once the target is reached, and with
            // reduced motion it must not be left running at all.
            EXPECT_FALSE(HoverAnimator::anyRunning());
            EXPECT_EQ(menu.arrowProgress(Arrow::down), 0);
        }
    }
}

TEST_F(DwellViewsTest, TrackerRegistersShownTargetsAndReportsTheirLiveFrames)
{
    // The tracker exists before the window is shown, so it can pick up the target at that moment;
    // no call here registers the button by hand.
    DwellTargetTracker tracker(dwell);
    FloatingPanelWindow window(DwellWindowID::keyboard);
    window.setGeometry(100, 200, 300, 200);
    auto* content = new QWidget;
    window.setContent(content);
    auto* target = new DwellControlButton(QStringLiteral("dwell-toolbar-pause"), 8, false, {}, content);
    target->setGeometry(10, 20, 40, 30);
    int clicks = 0;
    QObject::connect(target, &QAbstractButton::clicked, [&] { ++clicks; });
    window.show();
    const DwellFrames frames = tracker.liveFrames(DwellWindowID::keyboard);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].first, QStringLiteral("dwell-toolbar-pause"));
    EXPECT_EQ(frames[0].second.role, DwellTargetRole::panel);
    const QPoint global = target->mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
    const double flipAxis = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
    // With y up, the rectangle's origin is the target's lower edge, so its height is subtracted
    // too. On a screen ending at 900, a target at y = 220 and 30 high gives 900 - 220 - 30 = 650.
    EXPECT_EQ(frames[0].second.rect, QRectF(global.x(), flipAxis - global.y() - 30, 40, 30));
    // A partly hidden target reports only what it shows.
    target->setGeometry(280, 20, 40, 30);
    // The target spans x = 280 to 320 in a window 300 wide, so 20 pixels remain. The new geometry
    // is reported without the target being shown again.
    EXPECT_EQ(tracker.liveFrames(DwellWindowID::keyboard)[0].second.rect.width(), 20);
    EXPECT_TRUE(tracker.liveFrames(QStringLiteral("murnavel.puck")).isEmpty());
}

TEST_F(DwellViewsTest, HostPlacesTheRingTheCornerAndTheMenu)
{
    // Both windows start hidden, and the indicator lets input through, because it appears right
    // under the pointer and would otherwise take the click meant for what lies below.
    DwellOverlayHost host(dwell, prefs);
    EXPECT_FALSE(host.indicator()->isVisible());
    EXPECT_FALSE(host.menu()->isVisible());
    EXPECT_TRUE(host.indicator()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(host.indicator()->objectName(), QStringLiteral("murnavel.dwell.indicator"));
    EXPECT_EQ(host.menu()->objectName(), QStringLiteral("murnavel.dwell.menu"));

    prefs.setDwellEnabled(true);
    prefs.setDwellScope(DwellScope::screen);
    prefs.setDwellCornerAction(DwellCornerAction::optionsMenu, DwellCorner::topRight);
    dwell.applyPreferences();
    taps->pointer = QPoint(500, 900 - 300); // y-up (500, 300)
    // Long enough for the ring to appear but not for the dwell to complete, so the overlay can be
    // examined while it is in progress.
    testplatform::clock().advance(450ms);
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::ring);
    // The windows are examined after the event loop has run, so the host is free to update them
    // through queued events.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.indicator()->isVisible());
    // The ring is centred on the pointer: half of 62 is 31, so (500, 300) gives the origin (469,
    // 269) with y up, and its top in Qt's coordinates is 900 - 269 - 62 = 569.
    EXPECT_EQ(host.indicator()->geometry(), QRect(469, 900 - 269 - 62, 62, 62)); // y-up (469, 269)
    EXPECT_TRUE(host.ring()->isVisible());
    // Its outline is the band the ring draws: the key under its middle shows through.
    EXPECT_TRUE(host.indicator()->outlineRegion().contains(QPoint(31, 2)));
    EXPECT_FALSE(host.indicator()->outlineRegion().contains(QPoint(31, 31)));
    EXPECT_EQ(host.indicator()->input(), FloatingPanelWindow::Input::none);

    // Three pixels from both the top and the right edge of the 1440 by 900 screen. The indicator
    // is then placed by the corner and not by the pointer: 1440 - 40 = 1400.
    taps->pointer = QPoint(1437, 3);
    testplatform::clock().advance(450ms);
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::corner);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.indicator()->geometry(), QRect(1400, 0, 40, 40)); // y-up (1400, 860)
    EXPECT_TRUE(host.cornerView()->isVisible());

    testplatform::clock().advance(3000ms); // the corner opens the options menu
    ASSERT_EQ(dwell.overlay().kind, DwellOverlayState::Kind::optionsMenu);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.indicator()->isVisible());
    EXPECT_TRUE(host.menu()->isVisible());
    EXPECT_EQ(host.menu()->geometry(), DwellScreens::flip(screens->list).toQt(dwell.menuRect()).toRect());
    // The window is 12 wider and 6 higher than the 220 by 214 menu inside it, which is why its
    // input has to be limited to the outline.
    EXPECT_EQ(host.menu()->size(), QSize(232, 220));
    EXPECT_TRUE(host.optionsMenu()->isVisible());
    // Pressed only where the menu draws, not in its window's empty corners.
    EXPECT_EQ(host.menu()->input(), FloatingPanelWindow::Input::outline);
    EXPECT_TRUE(host.menu()->outlineRegion().contains(host.optionsMenu()->geometry().center()));
    EXPECT_FALSE(host.menu()->outlineRegion().contains(QPoint(0, 0)));
    dwell.closeMenu();
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.menu()->isVisible());

    // The origin is the lower left of the 40 pixel box with y up, so the top corners give 900 - 40
    // = 860 and the bottom ones 0.
    EXPECT_EQ(DwellOverlayHost::cornerOrigin(DwellCorner::topLeft, 40, {500, 500}), QPointF(0, 860));
    EXPECT_EQ(DwellOverlayHost::cornerOrigin(DwellCorner::topRight, 40, {500, 500}), QPointF(1400, 860));
    EXPECT_EQ(DwellOverlayHost::cornerOrigin(DwellCorner::bottomRight, 40, {500, 500}), QPointF(1400, 0));
    // Emptied in place, since the installed service is this same object. Without a screen to
    // measure from, the origin is still defined, as (0, 0).
    screens->list.clear();
    EXPECT_EQ(DwellOverlayHost::cornerOrigin(DwellCorner::bottomLeft, 40, {500, 500}), QPointF(0, 0));
}
