/*
 * Drives the minimized puck, the windows that host it and the keyboard panel, and the
 * accessibility display settings, checking what they store, emit and show. The host tests build a
 * RecordingSession first and hand it to a host; preferences set on it change the views, and
 * results come back through its preferences and its list of calls. Idle dimming and key repeat run
 * on the test platform's clock, which moves only when a test advances it, so their time limits are
 * hit exactly. The dwell fill animation is waited for in real time instead.
 */
#include "app/accessibilitydisplay.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyview.h"
#include "keyboard/minimizedpuckview.h"
#include "recordingsession.h"
#include "support/testplatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Display options under the test's control. Editing options emits nothing by itself; a listener
// hears of it only through announce().
class SettableSource : public DisplayOptionsSource
{
public:
    DisplayOptions options;
    DisplayOptions read() const override { return options; }
    // The signal is emitted without values, so a listener has to call read() to learn what the
    // options are now.
    void announce() { Q_EMIT changed(); }
};

} // namespace

TEST(MinimizedPuck, ClickRestoresDragMovesAndRecords)
{
    RecordingSession session;
    int restores = 0;
    // The callback holds a reference to restores, which is declared before the host and so
    // outlives it.
    MinimizedPuckHost host(session, [&restores] { ++restores; });
    host.show(QPointF(300, 300));
    MinimizedPuckView* puck = host.view();
    const QPoint start = host.window()->pos();

    // Moving less than 24 points is still a click.
    puck->pressAt(QPointF(100, 100));
    // Distance is the straight line, not the sum of both axes: 10 + 20 would be over the limit of
    // 24, but the square root of 10² + 20² is under it.
    puck->moveTo(QPointF(110, 120)); // 22.4 points
    puck->releaseAt(QPointF(110, 120));
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(host.window()->pos(), start);

    // Exactly 24 points commits a drag, which follows the pointer from there and does not restore.
    puck->pressAt(QPointF(100, 100));
    puck->moveTo(QPointF(124, 100));
    EXPECT_TRUE(puck->isDragCommitted());
    EXPECT_FALSE(puck->isIdleTimerArmed());
    // The window's offset counts from the point where the drag was committed, not from the press:
    // (164, 130) minus (124, 100) is (40, 30). Counted from the press it would be (64, 30), and
    // the puck would jump by 24 as the drag began.
    puck->moveTo(QPointF(164, 130));
    EXPECT_EQ(host.window()->pos(), start + QPoint(40, 30));
    puck->releaseAt(QPointF(164, 130));
    // Still the one restore from the first click; the drag's release adds none.
    EXPECT_EQ(restores, 1);
    EXPECT_TRUE(session.prefs->hasSavedPuckFrame());
    EXPECT_EQ(QPointF(session.prefs->savedPuckFrameOriginX(), session.prefs->savedPuckFrameOriginY()), puck->hostOrigin());
}

TEST(MinimizedPuck, IdleDimsAfterThreeSecondsAndComesBackAtOnce)
{
    RecordingSession session;
    MinimizedPuckHost host(session, [] {});
    host.show(QPointF(100, 100));
    QCoreApplication::processEvents(); // the deferred hover update arms the timer
    MinimizedPuckView* puck = host.view();
    EXPECT_TRUE(puck->isIdleTimerArmed());
    // One millisecond short, then exactly 3000 ms: the limit itself already dims.
    testplatform::clock().advance(2999ms);
    EXPECT_FALSE(puck->isPuckDimmed());
    testplatform::clock().advance(1ms);
    EXPECT_TRUE(puck->isPuckDimmed());
    EXPECT_EQ(puck->currentPuckDimOpacity(), 0.45);
    // Hovering undims without any clock step and also disarms the timer, so the puck can't dim
    // under a resting pointer.
    puck->updatePuckHoverState(true);
    EXPECT_FALSE(puck->isPuckDimmed());
    EXPECT_FALSE(puck->isIdleTimerArmed());

    // Off: never dims; on again while away: dims 3 s later.
    puck->updatePuckHoverState(false);
    session.prefs->setPuckIdleDimmingEnabled(false);
    testplatform::clock().advance(10s);
    EXPECT_EQ(puck->currentPuckDimOpacity(), 1.0);
    // No hover change follows, so switching the preference on has to arm the timer by itself.
    session.prefs->setPuckIdleDimmingEnabled(true);
    testplatform::clock().advance(3s);
    EXPECT_TRUE(puck->isPuckDimmed());
}

// The dwell fill glides to each new width over 50 ms, linearly; with reduce motion it jumps.
TEST(MinimizedPuck, DwellFillGlidesLinearlyUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        RecordingSession session;
        session.display.reduceMotion = reduce;
        MinimizedPuckHost host(session, [] {});
        host.show(QPointF(100, 100));
        MinimizedPuckView* puck = host.view();
        // dwellProgress() gives the target at once, while shownDwellProgress() is what the fill
        // currently displays and may lag behind.
        puck->setDwellProgress(0.5);
        EXPECT_EQ(puck->dwellProgress(), 0.5);
        if (reduce) {
            EXPECT_EQ(puck->dwellFillAnimation(), nullptr);
            EXPECT_EQ(puck->shownDwellProgress(), 0.5);
            continue;
        }
        const QVariantAnimation* glide = puck->dwellFillAnimation();
        ASSERT_NE(glide, nullptr);
        EXPECT_EQ(glide->duration(), 50);
        EXPECT_EQ(glide->easingCurve().type(), QEasingCurve::Linear);
        EXPECT_EQ(glide->endValue().toDouble(), 0.5);
        // No events have been processed since the glide began, so the shown value is still short
        // of the target.
        EXPECT_LT(puck->shownDwellProgress(), 0.5);
        // The 2000 ms is only an upper bound for a slow machine; the glide itself lasts 50 ms.
        EXPECT_TRUE(QTest::qWaitFor([puck] { return puck->shownDwellProgress() == 0.5; }, 2000));
        // A new step starts from where the fill stands.
        puck->setDwellProgress(0.8);
        ASSERT_NE(puck->dwellFillAnimation(), nullptr);
        // Starting at 0.5 rather than 0 keeps the fill from dropping back at each step.
        EXPECT_EQ(puck->dwellFillAnimation()->startValue().toDouble(), 0.5);
    }
}

// The expected widths fit 1.28 times the puck size, rounded up to whole pixels: 100 gives 128, and
// 40 gives 51.2, hence 52.
TEST(MinimizedPuck, WindowFollowsPuckSizeHoldingLeftEdgeAndCentre)
{
    RecordingSession session;
    MinimizedPuckHost host(session, [] {});
    host.show(QPointF(200, 200));
    QWidget* window = host.window();
    EXPECT_EQ(window->width(), 77); // 76.8 on whole pixels
    const int left = window->x();
    const double centre = window->geometry().center().y();
    session.prefs->setPuckSize(100);
    EXPECT_EQ(window->width(), 128);
    EXPECT_EQ(window->height(), 128);
    EXPECT_EQ(window->x(), left);
    // QRect::center() is in whole pixels, and an odd height of 77 and an even one of 128 can't
    // share an exact centre, hence the tolerance of one pixel.
    EXPECT_NEAR(window->geometry().center().y(), centre, 1.0);
    session.prefs->setPuckSize(40);
    EXPECT_EQ(window->width(), 52);
}

TEST(MinimizedPuckHost, ShowKeepsThePuckOnScreenAndAnnouncesEachTime)
{
    RecordingSession session;
    MinimizedPuckHost host(session, [] {});
    QSignalSpy shown(&host, &MinimizedPuckHost::puckShown);
    // Far outside on both axes, so each coordinate has to be pulled back.
    host.show(QPointF(-5000, 90000));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(host.window()->geometry())) << host.window()->geometry().x() << ","
                                                            << host.window()->geometry().y();
    // What gets stored is the corrected origin, not the one asked for.
    EXPECT_EQ(QPointF(session.prefs->savedPuckFrameOriginX(), session.prefs->savedPuckFrameOriginY()),
              host.view()->hostOrigin());
    // The puck is already visible at this very place, yet the signal is emitted again.
    host.show(host.view()->hostOrigin());
    EXPECT_EQ(shown.count(), 2);
}

TEST(KeyboardPanelHost, OpensAtStoredSizeNeverFocusedAndStoresResizes)
{
    struct Row
    {
        double storedW, storedH;
        QSize opened;
    };
    // Each stored side is raised to its minimum, so 100 x 120 opens as 280 x 150, while 900 x 320
    // is large enough and stays as it is.
    for (const Row& row : {Row{100, 120, QSize(280, 150)}, Row{900, 320, QSize(900, 320)}}) {
        SCOPED_TRACE(row.storedW);
        RecordingSession session;
        session.prefs->setKeyboardPanelWidth(row.storedW);
        session.prefs->setKeyboardPanelHeight(row.storedH);
        KeyboardPanelHost host(session);
        EXPECT_EQ(host.panel()->size(), row.opened);
        EXPECT_EQ(host.panel()->objectName(), QStringLiteral("murnavel.keyboard"));
        EXPECT_TRUE(host.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(host.panel()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(host.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_FALSE(host.panel()->isVisible());
        // Opens with its bottom-left corner at (140, 140), y up.
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(host.panel()->x(), 140);
        // QRect::bottom() is the last row inside the rectangle, so 1 is added to compare true
        // edges: on a screen 800 high starting at 0, the panel's lower edge lies at 660.
        EXPECT_EQ(host.panel()->geometry().bottom() + 1, primary.bottom() + 1 - 140);
    }

    RecordingSession session;
    KeyboardPanelHost host(session);
    host.showPanel();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    host.panel()->resize(700, 140); // below the minimum only programmatically
    EXPECT_EQ(session.prefs->keyboardPanelWidth(), 700);
    EXPECT_EQ(session.prefs->keyboardPanelHeight(), 150); // the window keeps its minimum height

    // While a custom panel is fitted no size is stored.
    host.view()->fitWindow({false, true, std::nullopt, 0});
    host.panel()->resize(800, 400);
    EXPECT_EQ(session.prefs->keyboardPanelWidth(), 700);
    // Ending the fit lets sizes be stored again: 800 was passed over, and the next resize to 820
    // is kept.
    host.view()->fitWindow({true, false, std::nullopt, 0});
    host.panel()->resize(820, 330);
    EXPECT_EQ(session.prefs->keyboardPanelWidth(), 820);

    session.calls.clear();
    // The window is on screen in both cases here; whether predictions restart follows the
    // session's own panelVisible.
    session.panelVisible = false;
    host.refreshAfterBecomingVisible();
    EXPECT_TRUE(session.calls.isEmpty());
    session.panelVisible = true;
    host.refreshAfterBecomingVisible();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("restartPredictionRefresh")});
}

TEST(AccessibilityDisplay, AnnouncesOnlyChangesInOrder)
{
    auto owned = std::make_unique<SettableSource>();
    // Ownership moves into the display below, so this plain pointer is good only while the display
    // lives.
    SettableSource* source = owned.get();
    // Set before the display is built, so it belongs to the starting state and is never announced
    // as a change.
    source->options.increaseContrast = true;
    AccessibilityDisplay display(std::move(owned));
    EXPECT_TRUE(display.increaseContrast());

    QStringList order;
    QObject::connect(&display, &AccessibilityDisplay::reduceMotionChanged, [&](bool v) { order << QStringLiteral("motion:%1").arg(v); });
    QObject::connect(&display, &AccessibilityDisplay::reduceTransparencyChanged, [&](bool v) { order << QStringLiteral("transparency:%1").arg(v); });
    QObject::connect(&display, &AccessibilityDisplay::increaseContrastChanged, [&](bool v) { order << QStringLiteral("contrast:%1").arg(v); });
    QObject::connect(&display, &AccessibilityDisplay::differentiateWithoutColorChanged, [&](bool v) { order << QStringLiteral("colour:%1").arg(v); });

    source->announce();
    EXPECT_TRUE(order.isEmpty());
    // Assigned in the opposite order to the signals expected below, which shows that the display
    // fixes their order.
    source->options.reduceTransparency = true;
    source->options.reduceMotion = true;
    source->announce();
    EXPECT_EQ(order, (QStringList{QStringLiteral("motion:1"), QStringLiteral("transparency:1")}));
    order.clear();
    source->options.reduceTransparency = false;
    source->announce();
    // Reduce motion is still on but unchanged, so it isn't announced again.
    EXPECT_EQ(order, QStringList{QStringLiteral("transparency:0")});
}

TEST(KeyboardPanelHost, HeldKeyRepeatsThroughTheKeyRepeatManager)
{
    RecordingSession session;
    KeyboardPanelHost host(session);
    host.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.panel()));
    KeyView* key = host.view()->grid()->keyView(QStringLiteral("q.q"));
    ASSERT_NE(key, nullptr);
    // The press itself types once, before any time passes.
    QTest::mousePress(key, Qt::LeftButton);
    EXPECT_EQ(session.calls.count(QStringLiteral("tap:q.q")), 1);
    testplatform::clock().advance(500ms);
    EXPECT_EQ(session.calls.count(QStringLiteral("tap:q.q")), 1);
    // The first 500 ms brought no repeat; these two steps bring two, which with the press makes 3.
    testplatform::clock().advance(100ms);
    testplatform::clock().advance(100ms);
    EXPECT_EQ(session.calls.count(QStringLiteral("tap:q.q")), 3);
    QTest::mouseRelease(key, Qt::LeftButton);
    // Releasing ends the repeat, so the count stays at 3 however far the clock moves on.
    testplatform::clock().advance(300ms);
    EXPECT_EQ(session.calls.count(QStringLiteral("tap:q.q")), 3);
}
