/*
 * Checks where the emoji window appears and how it behaves as a window. Placement is tested first
 * as plain arithmetic on rectangles, then with real windows beside a keyboard that leaves room and
 * one that does not. The middle test follows one window through show, focus, close and show again,
 * and compares the reported states with that sequence. The last test registers the keyboard with a
 * process-wide placement service and has to remove it before it ends.
 */
#include "app/emojipickerwindowcontroller.h"
#include "app/ownwindowplacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

TEST(EmojiPickerWindow, PlacedBesideTheKeyboardWithinTheVisibleFrame)
{
    const QSize picker(270, 310);
    const QRect screen(0, 0, 1440, 900);
    const struct {
        const char* name;
        QRect keyboard;
        std::optional<QRect> visible;
        QPoint topLeft;
    } cases[] = {
        // Vertical centre 250 = the keyboard's; 10 points to its right.
        {"beside", QRect(100, 100, 760, 300), screen, QPoint(870, 95)},
        {"pinned to the right edge, over the keyboard", QRect(540, 100, 760, 300), screen, QPoint(1170, 95)},
        {"pulled up from the bottom", QRect(100, 650, 760, 250), screen, QPoint(870, 590)},
        {"pulled down from the top", QRect(100, 0, 760, 150), screen, QPoint(870, 0)},
        {"top edge wins on a short screen", QRect(100, 20, 760, 150), QRect(0, 25, 1440, 200), QPoint(870, 25)},
        {"second screen", QRect(3000, 500, 760, 300), QRect(1440, 0, 1920, 1080), QPoint(3090, 495)},
        {"wider than the screen: its left edge", QRect(0, 100, 100, 300), QRect(0, 0, 200, 900), QPoint(0, 95)},
        {"no screen: unclamped", QRect(1300, 800, 760, 300), std::nullopt, QPoint(2070, 795)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmojiPickerWindowController::positionBesideKeyboard(c.keyboard, c.visible, picker), c.topLeft);
    }
}

TEST(EmojiPickerWindow, ShowsBesideTheKeyboardAndReportsItsState)
{
    auto* content = new QLabel(QStringLiteral("content"));
    EmojiPickerWindowController controller(content);
    // Connected before the first show, so that the list of states at the end is complete.
    QSignalSpy shown(&controller, &EmojiPickerWindowController::showEmojiPickerChanged);
    QWidget* window = controller.window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Emoji & Symbols"));
    EXPECT_EQ(window->objectName(), QStringLiteral("murnavel.emoji"));
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(window->minimumSize(), QSize(270, 310));
    EXPECT_EQ(window->maximumSize(), QSize(270, 310));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(window->isVisible());

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget keyboard;
    keyboard.setWindowFlags(Qt::Tool);
    // Near the left edge, so that 300 + 10 + 270 pixels fit beside it and no clamping hides the
    // gap checked below.
    keyboard.setGeometry(available.x() + 20, available.y() + 40, 300, 200);
    keyboard.show();

    controller.show(&keyboard);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(content->window(), window);
    const QPoint expected = EmojiPickerWindowController::positionBesideKeyboard(
        keyboard.frameGeometry(), available, window->frameGeometry().size());
    EXPECT_EQ(window->frameGeometry().topLeft(), expected);
    // QRect::right() is x + width - 1, hence the extra 1 before the gap of 10.
    EXPECT_EQ(window->frameGeometry().left(), keyboard.frameGeometry().right() + 1 + 10);

    // Only the search field lets the window take focus, until an emoji is chosen.
    ASSERT_NE(window->windowHandle(), nullptr);
    controller.acceptFocusForTyping();
    // Read from the native window, whose flags can change while it stays on screen;
    // QWidget::setWindowFlags would hide it.
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    controller.releaseFocus();
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // The close button hides the window; the next show reuses it.
    window->close();
    EXPECT_FALSE(window->isVisible());
    controller.show(nullptr); // no anchor: centred on the screen
    EXPECT_EQ(controller.window(), window);
    // Whole-number division by 10 lets the two centres differ by a few pixels.
    EXPECT_EQ(window->frameGeometry().center().x() / 10, available.center().x() / 10);
    controller.closePicker();
    EXPECT_FALSE(window->isVisible());

    QList<bool> states;
    for (const auto& args : shown)
        states.append(args.at(0).toBool());
    // One entry each for show, close, show and closePicker; changing the focus flag reports
    // nothing.
    EXPECT_EQ(states, (QList<bool>{true, false, true, false}));
}

namespace {

// A keyboard as wide as the screen leaves no room beside it: the picker goes where the keyboard
// does not cover it (above), so its search results stay in view after an emoji is chosen and
// the keyboard is raised again.
TEST(EmojiPickerWindow, NeverUnderAWideKeyboard)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget keyboard;
    // Without a frame the geometry set here and the frame geometry compared below are the same.
    keyboard.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    keyboard.setGeometry(available.x(), available.bottom() - 300, available.width(), 300);
    keyboard.show();
    // The callbacks capture the local keyboard by reference. They report its frame and could move
    // it, which the geometry check below would notice.
    OwnWindowPlacement::install({[&] { return QList<QRect>{keyboard.frameGeometry()}; },
                                 [&]() -> std::optional<QRect> { return keyboard.frameGeometry(); },
                                 [&](const QRect& frame) { keyboard.setGeometry(frame); }});
    EmojiPickerWindowController controller(new QLabel(QStringLiteral("content")));
    controller.show(&keyboard);
    EXPECT_FALSE(controller.window()->frameGeometry().intersects(keyboard.frameGeometry()));
    EXPECT_TRUE(available.contains(controller.window()->frameGeometry()));
    EXPECT_EQ(keyboard.geometry(), QRect(available.x(), available.bottom() - 300, available.width(), 300))
        << "a picker never moves the keyboard";
    // Must run before the keyboard goes out of scope, or the installed callbacks would refer to a
    // dead widget. The checks above are EXPECT and not ASSERT, as an ASSERT that fails would
    // return past this line.
    OwnWindowPlacement::uninstall();
}

} // namespace
