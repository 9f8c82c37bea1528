// The hub window, the settings panel over it, the login item and the editor kept in front.

#include "appdelegatefixture.h"

#include "app/desktopentry.h"
#include "app/loginitem.h"
#include "app/settingspanelwindowcontroller.h"
#include "app/settingswindowcontroller.h"
#include "app/settingswindowcoordinator.h"
#include "app/windowroom.h"
#include "app/statusmenubuilder.h"
#include "platform/log.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Checks window placement first as plain arithmetic on rectangles, then on live windows through
// the AppDelegateTest fixture. The live tests fill ShellHooks with content factories before
// makeDelegate(), then call the delegate's open methods and look at the resulting widgets. Delays
// run on the test platform's clock, which the tests advance by hand, and the stacking order is
// whatever they put in windowStack. The login item and status menu tests need no delegate.
TEST(SettingsPanelPlacementTest, SizesFollowTheHub)
{
    using P = SettingsPanelWindowController;
    // The screens lie side by side and differ in size, so the expected rectangle shows which one
    // was chosen.
    const QRect screen(0, 0, 1920, 1080), other(1920, 0, 1280, 1024);
    struct Row
    {
        const char* name;
        std::optional<QRect> content, frame, anchorScreen;
        QSize size;
        std::optional<QRect> centredOn;
    };
    // Over a large enough anchor the panel takes 88% of the content's width and 86% of its height:
    // 1200 x 800 gives 1056 x 688, and 900 x 600 gives 792 x 516. It is centred on the frame, not
    // the content. At 799 wide it falls back to 1040 x 720 on the anchor's screen, and without an
    // anchor to the same size on the given screen.
    const Row rows[] = {
        {"over the hub", QRect(100, 120, 1200, 800), QRect(100, 90, 1200, 830), other, QSize(1056, 688), QRect(100, 90, 1200, 830)},
        {"over a 900 x 600 anchor", QRect(0, 0, 900, 600), QRect(0, 0, 900, 600), other, QSize(792, 516), QRect(0, 0, 900, 600)},
        {"anchor too narrow", QRect(0, 0, 799, 600), QRect(0, 0, 799, 600), other, QSize(1040, 720), other},
        {"no visible anchor", std::nullopt, std::nullopt, std::nullopt, QSize(1040, 720), screen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const P::Placement place = P::placement(row.content, row.frame, row.anchorScreen, screen);
        EXPECT_EQ(place.size, row.size);
        EXPECT_EQ(place.centredOn, row.centredOn);
    }
}

// Where our windows open on small screens with the keyboard where it first opens: (140, 140)
// from the bottom-left, 760 x 300. Frames include a 36-pixel title bar.
TEST(WindowRoomTest, OurWindowsOpenBesideTheKeyboard)
{
    struct Row
    {
        const char* name;
        QSize screen;
        QSize preferred, minimum;
        // True allows the keyboard to be moved aside but does not demand it; a false row must find
        // room at the first try.
        bool keyboardMoves;
    };
    // Added to preferred and minimum sizes alike, because place() is compared on whole frames.
    const QSize decoration(16, 44);
    const Row rows[] = {
        {"hub at 1366 x 768", {1366, 768}, QSize(1200, 800) + decoration, QSize(720, 360) + decoration, true},
        {"hub at 1280 x 720", {1280, 720}, QSize(1200, 800) + decoration, QSize(720, 360) + decoration, true},
        {"settings at 1366 x 768", {1366, 768}, QSize(1040, 720) + decoration, QSize(640, 360) + decoration, true},
        {"bug report at 1366 x 768", {1366, 768}, QSize(440, 547) + decoration, QSize(440, 420) + decoration, false},
        {"feedback at 1366 x 768", {1366, 768}, QSize(420, 468) + decoration, QSize(420, 400) + decoration, false},
        {"hub at 1920 x 1080", {1920, 1080}, QSize(1200, 800) + decoration, QSize(720, 360) + decoration, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect area(QPoint(), row.screen);
        // Qt counts y from the top: on a 768-pixel screen the keyboard starts at 768 - 140 - 300 =
        // 328.
        QRect keyboard(140, row.screen.height() - 140 - 300, 760, 300);
        std::optional<QRect> frame = WindowRoom::place(area, {keyboard}, row.preferred, row.minimum, area.center());
        if (!frame) {
            ASSERT_TRUE(row.keyboardMoves) << "no room beside the keyboard";
            // The hub at 1366 x 768 takes this path: its minimum frame is 736 x 404, but only 328
            // pixels are free above the keyboard and 466 to its right. With the keyboard at the
            // bottom edge, 468 are free above it and the hub fits.
            keyboard = WindowRoom::asideFrame(area, keyboard);
            EXPECT_EQ(keyboard, QRect(140, row.screen.height() - 300, 760, 300)) << "aside: the bottom edge, x kept";
            frame = WindowRoom::place(area, {keyboard}, row.preferred, row.minimum, area.center());
        }
        ASSERT_TRUE(frame.has_value());
        EXPECT_TRUE(area.contains(*frame));
        EXPECT_FALSE(frame->intersects(keyboard));
        // The frame may shrink below the preferred size to fit, but not below the minimum.
        EXPECT_GE(frame->width(), row.minimum.width());
        EXPECT_GE(frame->height(), row.minimum.height());
        EXPECT_LE(frame->width(), row.preferred.width());
        EXPECT_LE(frame->height(), row.preferred.height());
    }

    // Free parts: the bands around an obstacle, the largest first; a window that fits whole
    // keeps its wanted centre.
    const QRect area(0, 0, 1000, 800);
    // Each band runs the full length of its side, so bands overlap at the corners. By area they
    // are 500000, 240000, 100000 and 80000, which is the expected order.
    EXPECT_EQ(WindowRoom::freeAreas(area, {QRect(100, 500, 600, 200)}),
              (QList<QRect>{QRect(0, 0, 1000, 500), QRect(700, 0, 300, 800), QRect(0, 700, 1000, 100), QRect(0, 0, 100, 800)}));
    // The corner is the centre less half the size: 500 - 200 = 300 and 400 - 150 = 250.
    EXPECT_EQ(WindowRoom::place(area, {}, QSize(400, 300), QSize(400, 300), QPoint(500, 400)), QRect(300, 250, 400, 300));
    // With the whole area covered, even a 10 x 10 minimum finds no place.
    EXPECT_EQ(WindowRoom::place(area, {area}, QSize(400, 300), QSize(10, 10), QPoint(500, 400)), std::nullopt);
}

TEST_F(AppDelegateTest, HubIsResizableAndOpensInsideTheScreen)
{
    ShellHooks hooks;
    hooks.makeHubContent = [] { return new QLabel(QStringLiteral("Today")); };
    makeDelegate(false, hooks).openSettings();
    QWidget* hub = delegate->settingsWindow()->window();
    EXPECT_EQ(hub->windowTitle(), u"Murnavel");
    EXPECT_EQ(hub->minimumSize(), QSize(720, 360));
    // A maximum above the opening width shows that the size is not fixed.
    EXPECT_GT(hub->maximumSize().width(), 1200);
    const QRect area = hub->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(hub->frameGeometry()))
        << "the hub reaches off the screen: " << QDebug::toString(hub->frameGeometry()).toStdString() << " in "
        << QDebug::toString(area).toStdString();
    // The decoration is measured on the live window, since it depends on the platform. The size is
    // then capped by the screen: an area of 1024 x 768 would give a frame of just that size.
    const QSize decoration = hub->frameGeometry().size() - hub->size();
    EXPECT_EQ(hub->frameGeometry().size(), (QSize(1200, 800) + decoration).boundedTo(area.size()));
    ASSERT_NE(hub->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(hub->findChild<QLabel*>()->text(), u"Today");

    // A size the user gave it is kept for the next opening.
    hub->resize(740, 400);
    hub->hide();
    // The same widget is shown again, so the hub pointer stays valid after hide().
    delegate->openSettings();
    EXPECT_EQ(hub->size(), QSize(740, 400));
    EXPECT_TRUE(area.contains(hub->frameGeometry()));

    // Moved while open, it comes back to where it opens when shown again.
    const QRect placed = hub->frameGeometry();
    hub->move(area.topLeft() + QPoint(3, 5));
    // Makes sure that the move took effect; otherwise the comparison after reopening would prove
    // nothing.
    ASSERT_NE(hub->frameGeometry(), placed);
    delegate->openSettings();
    EXPECT_EQ(hub->frameGeometry(), placed);
}

TEST_F(AppDelegateTest, SettingsPanelOpensOverTheHubAndGoesAwayOnEscapeClickOrClose)
{
    std::optional<QString> shownCategory;
    ShellHooks hooks;
    hooks.makeSettingsContent = [&](SettingsWindowCoordinator& coordinator) {
        // Records the category only when the coordinator signals a change, so the variable also
        // shows when no change was signalled.
        QObject::connect(&coordinator, &SettingsWindowCoordinator::pendingCategoryChanged,
                         [&](const std::optional<QString>& category) { shownCategory = category; });
        return new QLabel(QStringLiteral("Settings"));
    };
    makeDelegate(false, hooks);
    delegate->openSettingsPanelWindow(QStringLiteral("privacy"));
    SettingsPanelWindowController* panel = delegate->settingsPanelWindow();
    ASSERT_NE(panel, nullptr);
    QWidget* hub = delegate->settingsWindow()->window();
    ASSERT_TRUE(hub->isVisible()) << "the hub opens first";
    EXPECT_TRUE(panel->window()->isVisible());
    // A normal window (title bar, close button), resizable, inside the screen.
    EXPECT_FALSE(panel->window()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel->window()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(panel->window()->minimumSize(), QSize(640, 360));
    EXPECT_TRUE(hub->screen()->availableGeometry().contains(panel->window()->frameGeometry()));
    EXPECT_EQ(shownCategory, QStringLiteral("privacy"));
    // As a child window of the hub, the panel is kept above it and is destroyed with it.
    EXPECT_EQ(panel->window()->parentWidget(), hub);

    // A click on the hub right after activation only activated the application.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // 300 ms is expected to fall within the grace after activation, so the next click on the hub
    // must not dismiss the panel.
    testplatform::clock().advance(300ms);
    QTest::mouseClick(hub, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->window()->isVisible());
    // A click inside the panel leaves it open; a later click on the hub dismisses it. (The
    // click above may itself have activated the application: wait out the grace again.)
    testplatform::clock().advance(500ms);
    // Clicked after the grace has passed, so it is the click's place that keeps the panel open and
    // not the timing.
    QTest::mouseClick(panel->window(), Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->window()->isVisible());
    QTest::mouseClick(hub, Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->window()->isVisible());

    // A second show without a category keeps the page; Escape dismisses; so does closing the hub.
    shownCategory.reset();
    delegate->openSettingsPanelWindow(std::nullopt);
    // The variable was reset before this opening, so a value here would mean that the page had
    // been changed.
    EXPECT_FALSE(shownCategory.has_value());
    ASSERT_TRUE(panel->window()->isVisible());
    QTest::keyClick(panel->window(), Qt::Key_Escape);
    EXPECT_FALSE(panel->window()->isVisible());
    // Its close button hides it the same way, to be shown again.
    delegate->openSettingsPanelWindow(std::nullopt);
    ASSERT_TRUE(panel->window()->isVisible());
    // close() returns false because the close is refused and the panel hides instead. The window
    // survives, so the same pointer serves for the next opening.
    EXPECT_FALSE(panel->window()->close());
    EXPECT_FALSE(panel->window()->isVisible());
    delegate->openSettingsPanelWindow(std::nullopt);
    hub->close();
    EXPECT_FALSE(panel->window()->isVisible());
    panel->dismiss(); // already hidden: nothing changes
    EXPECT_FALSE(panel->window()->isVisible());
}

// A panel editor window for the opener's tests.
class FakeEditor : public PanelEditorWindow
{
public:
    QWidget widget;
    // Counts showWindow() calls, which tells a reused editor from a newly made one.
    int shows = 0;
    // The interface hands out a mutable widget from a const method, hence the cast.
    [[nodiscard]] QWidget* window() const override { return const_cast<QWidget*>(&widget); }
    void showWindow() override
    {
        ++shows;
        widget.show();
    }
    // Only reports whether the editor is showing and raises nothing, so the test judges a re-raise
    // by the log.
    bool bringToFrontIfShowing() override { return widget.isVisible() && !widget.isMinimized(); }
};

TEST_F(AppDelegateTest, EditorIsReusedWhileOpenAndKeptInFront)
{
    int made = 0;
    FakeEditor* last = nullptr;
    ShellHooks hooks;
    hooks.makePanelEditor = [&]() -> std::unique_ptr<PanelEditorWindow> {
        ++made;
        auto editor = std::make_unique<FakeEditor>();
        // The caller owns the editor; this pointer is only for looking at it and must not be used
        // once the editor is closed.
        last = editor.get();
        return editor;
    };
    makeDelegate(false, hooks);
    delegate->openPanelEditor();
    delegate->openPanelEditor();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(last->shows, 2);

    // Another window covers the editor after 0.25 s: raised, with the delay in the log.
    LogStore::shared().clear();
    // The list runs from front to back, so the editor's id in second place means that another
    // window covers it.
    windowStack->frontToBack = {0xBEEF, quint64(last->widget.winId())};
    testplatform::clock().advance(250ms);
    const auto logged = [] {
        QStringList lines;
        for (const LogEntry& entry : LogStore::shared().recent())
            if (entry.message.startsWith(u"editor was behind"))
                lines << entry.message;
        return lines;
    };
    QStringList lines = logged();
    ASSERT_FALSE(lines.isEmpty());
    // The same message may be logged more than once; what counts is that no other text or delay
    // appears.
    lines.removeDuplicates();
    EXPECT_EQ(lines, QStringList{QStringLiteral("editor was behind another window after 0.25s; re-raising")});
    const auto count = logged().size();
    windowStack->frontToBack = {quint64(last->widget.winId())};
    // With the editor now first in the list, checks that come due in these 600 ms must add no
    // line.
    testplatform::clock().advance(600ms);
    EXPECT_EQ(logged().size(), count) << "raised again while in front";

    // Closed: the next open makes a fresh editor.
    last->onClose();
    // Runs whatever the close left queued before the next opening, which must then raise the count
    // from 1 to 2.
    QCoreApplication::processEvents();
    delegate->openPanelEditor();
    EXPECT_EQ(made, 2);
}

TEST(LoginItemTest, AutostartEntryStartsTheProgramQuietly)
{
    // The space in the path is deliberate: the Exec line has to quote the program, or a launcher
    // would split it at the space.
    LoginItem item(QStringLiteral("/opt/Murnavel Apps/murnavel"));
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isEnabled());
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The %u field lets the desktop pass a link to the program, which goes with the scheme in the
    // MimeType line.
    EXPECT_TRUE(text.contains(u"Exec=\"/opt/Murnavel Apps/murnavel\" --login-item %u\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"MimeType=x-scheme-handler/murnavel;\n"));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    // Switching off removes the entry file itself, not just a setting within it.
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

} // namespace

// Pictures for docs/ under a real X server, when asked:
//   MURNAVEL_SHELL_SCREENSHOTS=$PWD/docs QT_QPA_PLATFORM=xcb xvfb-run -a build/tests/app/test_app \
//     --gtest_filter='*ShellScreenshots*'
TEST_F(AppDelegateTest, ShellScreenshots)
{
    const QString folder = qEnvironmentVariable("MURNAVEL_SHELL_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set MURNAVEL_SHELL_SCREENSHOTS to a folder to write the pictures";
    makeDelegate().finishLaunching();
    QMenu* menu = delegate->statusMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(40, 40));
    // The grab waits until the menu is exposed, so that it has its final size and look.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // save() returns false if the file cannot be written, for example when the folder does not
    // exist.
    EXPECT_TRUE(menu->grab().save(folder + QStringLiteral("/tray-menu.png")));
    menu->hide();

    // makeAlert() returns a plain pointer, so the unique_ptr takes over its deletion. The box is
    // opened with show() rather than exec(), which would block the test.
    const std::unique_ptr<QMessageBox> alert(
        BundleLocationGuard::makeAlert({QStringLiteral("/tmp/murnavel"), QStringLiteral("/tmp")}));
    alert->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.get()));
    EXPECT_TRUE(alert->grab().save(folder + QStringLiteral("/location-alert.png")));
}

namespace {

TEST(StatusMenuBuilderTest, UpdateItemOnlyWithADriver)
{
    const StatusMenuBuilder::State state;
    // The state stays the same in both calls, so a difference in titles can only come from the
    // driver flag.
    const auto titles = [&](bool driver) {
        QStringList list;
        for (const StatusMenuBuilder::Item& item : StatusMenuBuilder::items(state, driver))
            list << item.title;
        return list;
    };
    EXPECT_FALSE(titles(false).contains(u"Check for Updates…"));
    const QStringList withDriver = titles(true);
    ASSERT_TRUE(withDriver.contains(u"Check for Updates…"));
    // The update item comes directly after Settings: if that is at index 2, this one must be at 3.
    EXPECT_EQ(withDriver.indexOf(u"Check for Updates…"), withDriver.indexOf(u"Settings…") + 1);
}

} // namespace
