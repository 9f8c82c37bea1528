// Our windows stay wholly on a screen: placed where asked when that fits, moved and shrunk
// onto the screen they overlap most otherwise, and again when the screens change.

#include "app/screenkeeper.h"
#include "keyboard/screenfit.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(ScreenKeeper, FitsAFrameOntoTheScreenItOverlapsMost)
{
    const QRect small(0, 0, 800, 600);
    const QRect right(800, 0, 1280, 1024);
    const QSize minimum(280, 150);
    struct Case
    {
        const char* name;
        QRect frame;
        QList<QRect> screens;
        QRect expected;
    };
    const Case cases[] = {
        {"fits: stays where it is", QRect(20, 300, 760, 280), {small}, QRect(20, 300, 760, 280)},
        // The keyboard's opening place on an 800 x 600 screen: its right keys were off-screen.
        {"past the right edge: moved left", QRect(140, 180, 760, 280), {small}, QRect(40, 180, 760, 280)},
        {"below the bottom: moved up", QRect(10, 500, 760, 280), {small}, QRect(10, 320, 760, 280)},
        {"wider and taller than the screen: shrunk to it", QRect(-50, -20, 1000, 700), {small}, QRect(0, 0, 800, 600)},
        {"on a screen that went away: onto the nearest", QRect(2500, 100, 760, 280), {small, right},
         QRect(1320, 100, 760, 280)},
        {"straddling two screens: onto the one with more of it", QRect(700, 100, 760, 280), {small, right},
         QRect(800, 100, 760, 280)},
        {"a screen smaller than the minimum: the screen's size", QRect(0, 0, 400, 300), {QRect(0, 0, 200, 100)},
         QRect(0, 0, 200, 100)},
        {"no screens known: untouched", QRect(5000, 5000, 760, 280), {}, QRect(5000, 5000, 760, 280)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenFit::fitted(c.frame, c.screens, minimum), c.expected);
    }
}

TEST(ScreenKeeper, MovesShownWindowsBackWhenTheScreensChange)
{
    QList<QRect> screens{QRect(0, 0, 1440, 900)};
    ScreenKeeper keeper([&] { return screens; });
    QWidget keyboard(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    keyboard.setMinimumSize(280, 150);
    keyboard.setGeometry(140, 480, 760, 280);
    QWidget hidden(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    hidden.setGeometry(1000, 600, 68, 68);
    keeper.keep(&keyboard);
    keeper.keep(&hidden);
    keyboard.show();
    EXPECT_EQ(keyboard.geometry(), QRect(140, 480, 760, 280));

    // The screen became 800 x 600 (xrandr): the letter rows would be below it.
    screens = {QRect(0, 0, 800, 600)};
    keeper.screensChanged();
    EXPECT_EQ(keyboard.geometry(), QRect(40, 320, 760, 280));
    // A hidden window is fitted when it is shown, not before.
    EXPECT_EQ(hidden.geometry(), QRect(1000, 600, 68, 68));
    hidden.show();
    EXPECT_EQ(hidden.geometry(), QRect(732, 532, 68, 68));

    // A window placed off-screen is brought back at its next show.
    keyboard.hide();
    keyboard.setGeometry(-400, 100, 760, 280);
    keyboard.show();
    EXPECT_EQ(keyboard.geometry(), QRect(0, 100, 760, 280));
}
