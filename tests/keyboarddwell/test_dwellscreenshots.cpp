// Pictures of dwell's overlays for docs/: set MURNAVEL_DWELL_SCREENSHOTS to a folder (run under
// Xvfb with QT_QPA_PLATFORM=xcb for the desktop's fonts and rendering).

#include "dwell/dwellcontroller.h"
#include "keyboard/dwell/dwellindicatorviews.h"
#include "keyboard/dwell/dwellmenuviews.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "support/fakes/platform/fakescreens.h"
#include "platform/service.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The opaque gradient has to cover the whole image first, because a QImage created from a size
// starts with undefined pixels.
QImage backdrop(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, QColor(0x3a, 0x4a, 0x6b));
    gradient.setColorAt(1, QColor(0x6b, 0x7d, 0x9c));
    p.fillRect(image.rect(), gradient);
    // A window of another application underneath.
    p.fillRect(QRect(20, 20, size.width() - 40, size.height() - 40), QColor(0xf4, 0xf4, 0xf2));
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRect(36, 30, size.width() - 60, 24), Qt::AlignLeft, QStringLiteral("Untitled — Text Editor"));
    return image;
}

// Draws the widget without showing it. DrawChildren without DrawWindowBackground leaves the
// backdrop visible wherever the view paints nothing.
void place(QImage& image, QWidget& widget, QPoint at)
{
    QPainter p(&image);
    widget.render(&p, at, {}, QWidget::DrawChildren);
}

// The tip is the pointer's exact position and the arrow's body extends down and to the right of
// it, so callers pass the point being dwelt on.
void drawPointer(QImage& image, QPointF tip)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 18));
    arrow.lineTo(tip + QPointF(5, 14));
    arrow.lineTo(tip + QPointF(9, 21));
    arrow.lineTo(tip + QPointF(11, 20));
    arrow.lineTo(tip + QPointF(8, 13));
    arrow.lineTo(tip + QPointF(13, 13));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
}

} // namespace

TEST(DwellScreenshots, OverlaysAndToolbar)
{
    const QString folder = qEnvironmentVariable("MURNAVEL_DWELL_SCREENSHOTS");
    // Skipping before any service is installed means there is nothing to undo on this path.
    if (folder.isEmpty())
        GTEST_SKIP() << "set MURNAVEL_DWELL_SCREENSHOTS to a folder to write the pictures";
    auto taps = std::make_shared<FakeEventTaps>();
    platform::install<EventTaps>(taps);
    platform::install<InputEventPoster>(std::make_shared<FakeEventPoster>());
    platform::install<Screens>(std::make_shared<FakeScreens>());
    UserPreferences prefs(testplatform::defaults());
    DwellController dwell(prefs);

    QImage ring = backdrop({320, 200});
    DwellRingView ringView(prefs);
    ringView.setProgress(0.62);
    // The ring view is 62 pixels square, so at (129, 69) its centre is (160, 100), exactly where
    // the pointer's tip goes.
    place(ring, ringView, {129, 69});
    drawPointer(ring, {160, 100});
    EXPECT_TRUE(ring.save(QDir(folder).filePath(QStringLiteral("dwell-ring.png"))));

    QImage corner = backdrop({320, 200});
    {
        // The inner scope ends this painter before place() opens its own, since an image can have
        // only one active painter at a time.
        QPainter p(&corner);
        p.fillRect(QRect(0, 0, 320, 20), QColor(0x22, 0x22, 0x22)); // the top bar
    }
    DwellCornerIndicatorView cornerView(prefs);
    cornerView.resize(40, 40);
    cornerView.setState(DwellCorner::topRight, 0.55);
    // At x = 280 the 40 wide view ends at the image's right edge, 320, so the triangle sits in the
    // corner as it would on a screen.
    place(corner, cornerView, {280, 0});
    drawPointer(corner, {314, 3});
    EXPECT_TRUE(corner.save(QDir(folder).filePath(QStringLiteral("dwell-corner.png"))));

    QImage menus = backdrop({480, 280});
    DwellScrollMenuView scroll(dwell, prefs);
    place(menus, scroll, {30, 70});
    // The scroll menu is 150 wide and starts at x = 30, so x = 105 is its middle, and y = 40 is 30
    // above its top: the pointer is shown where it scrolls up.
    drawPointer(menus, {105, 40});
    DwellOptionsMenuView options(dwell, prefs);
    place(menus, options, {220, 40});
    EXPECT_TRUE(menus.save(QDir(folder).filePath(QStringLiteral("dwell-menus.png"))));

    // Chosen before the toolbar is built, so that the picture shows an action other than the
    // default left click marked as current.
    prefs.setDwellAction(DwellAction::doubleClick);
    QImage toolbar(QSize(420, 64), QImage::Format_ARGB32);
    toolbar.fill(DesignTokens::palette(prefs.themePreset(), prefs).panelSurface);
    DwellToolbarView toolbarView(dwell, prefs);
    toolbarView.setScales(1, 1);
    // The size hint is read after the scales are set because the buttons' size depends on them.
    // The next line centres the result in the 64 high image: a height of 44 would start at y = 10.
    toolbarView.resize(toolbarView.sizeHint());
    place(toolbar, toolbarView, {4, (64 - toolbarView.height()) / 2});
    EXPECT_TRUE(toolbar.save(QDir(folder).filePath(QStringLiteral("dwell-toolbar.png"))));

    // Installed services outlast this test, so the fakes are taken out again for whatever runs
    // next in the process.
    platform::install<EventTaps>(nullptr);
    platform::install<InputEventPoster>(nullptr);
    platform::install<Screens>(nullptr);
}
