#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <optional>

class QWidget;

// Keeps Qt's record of where a window sits true to the X server. When the window manager takes
// back a window that is shown again, Qt can record a place the window only passed through on
// its way (the screen's corner) while the window sits where it was asked to be, and nothing
// corrects that record until the window moves: dwell then looks for the keys in the wrong place,
// and a move the window manager runs starts from the wrong pointer place, throwing the window
// off the screen. So each move the window system reports is checked with the server, and once
// more a little later: a window manager that frames a window it shows again can put the frame
// in the corner first and move it to its place after Qt asked, telling Qt nothing of the move.
class X11PositionCheck : public QObject
{
    Q_OBJECT
public:
    // Checks `window` for as long as it lives; nothing off X11. `lookLater`: also the later
    // looks (the puck, which openbox places after Qt asked; the keyboard's placement moves it
    // itself and is left to the first check).
    static void watch(QWidget* window, bool lookLater = false);

    // Where to put a window back after the window system reported it moved from `before` to
    // `reported`: to `before` when the server has it there still (the report was false), else
    // nowhere.
    [[nodiscard]] static std::optional<QPoint> correction(QPoint reported, QPoint before, std::optional<QPoint> onServer);
    // The later look at a report the server agreed with when it came: where Qt's record of the
    // window (still `recorded`) should go, the server's place when the window has since moved
    // there with no report, else nowhere (a move of ours or a later report changed the record).
    [[nodiscard]] static std::optional<QPoint> lateCorrection(QPoint reported, QPoint recorded,
                                                              std::optional<QPoint> onServer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    X11PositionCheck(QWidget* window, bool lookLater);
    void lookAgain();

    QWidget* m_window;
    QTimer m_later;
    QPoint m_reported; // the report the later looks are about
    int m_looks = 0;
    bool m_lookLater;
};
