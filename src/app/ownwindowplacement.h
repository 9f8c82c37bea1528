#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

// The one rule for where our own windows open (the hub, the settings window, the report and
// feedback forms, the emoji picker): never under our floating windows. A window goes into the
// part of its screen's work area that the keyboard, the puck and the picker leave free, as
// large as it wants or as that part allows (down to its minimum); only when no free part holds
// its minimum does the keyboard move aside, to the bottom edge of the screen. The floating
// windows are installed once by the application; with none installed (tests of one window,
// no keyboard yet) a window only stays inside the work area. Main thread only.
class OwnWindowPlacement
{
public:
    struct Floating
    {
        // Frames of the floating windows now shown, the keyboard's included.
        std::function<QList<QRect>()> frames;
        // The keyboard's frame while it is shown.
        std::function<std::optional<QRect>()> keyboardFrame;
        std::function<void(const QRect&)> moveKeyboard;
    };
    static void install(Floating floating);
    static void uninstall();

    struct Request
    {
        QSize preferred; // content size
        QSize minimum;   // content size
        // Where the window's centre should be; the centre of the work area when none.
        std::optional<QPoint> centre;
        // May the keyboard move aside when there is no room beside it.
        bool mayMoveKeyboard = true;
        // Floating windows to leave out (a picker placed beside the keyboard ignores itself).
        const QWidget* ignore = nullptr;
    };
    // Sizes and moves the top-level `window` (shown or not); shows nothing. Answers the frame
    // it was given.
    static QRect place(QWidget* window, const Request& request);

    // The decoration the window manager gives `window` (an estimate before it is first shown).
    [[nodiscard]] static QMargins decoration(const QWidget* window);
};
