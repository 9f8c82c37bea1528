#pragma once

#include "platform/workspace.h"

class QSocketNotifier;
struct xcb_connection_t;

// The frontmost application on X11: the active window (_NET_ACTIVE_WINDOW, or the input focus
// when no window manager runs), its process (_NET_WM_PID) and its identifier: the desktop-entry
// id the toolkit published (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE), else the class of
// WM_CLASS. An activation is reported when the active window moves to another application.
//
// Key presses and mouse buttons anywhere on the display are watched through the RECORD
// extension; only the fact that one happened is passed on, never which key.
class X11Workspace : public Workspace
{
    Q_OBJECT
public:
    // The windows a connection makes: their ids share its resource base.
    struct OwnWindows
    {
        quint32 base = 0;
        quint32 mask = 0;
        [[nodiscard]] bool contains(quint32 window) const { return mask != 0 && (window & ~mask) == base; }
        [[nodiscard]] static OwnWindows of(xcb_connection_t* connection);
    };

    // Clicks on Qt's windows are ours, not global.
    explicit X11Workspace(QObject* parent = nullptr);
    // Clicks on the windows of `own` are ours, not global.
    explicit X11Workspace(OwnWindows own, QObject* parent = nullptr);
    ~X11Workspace() override;

    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] std::optional<RunningApplication> runningApplication(qint32 processID) const override;
    // The active window's process, kept until the window manager announces another active
    // window; without a window manager the input focus is asked each time.
    [[nodiscard]] std::optional<qint32> inputFocusProcessID() const override;
    [[nodiscard]] QString ownBundleIdentifier() const override;
    // Asks the window manager (_NET_ACTIVE_WINDOW); without one, raises the window and gives
    // it the input focus.
    bool activateApplication(qint32 processID) override;

private:
    [[nodiscard]] static OwnWindows qtWindows();
    void readEvents();
    void startInputMonitor();

    struct Private;
    std::unique_ptr<Private> d;
};
