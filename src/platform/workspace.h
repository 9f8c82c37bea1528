#pragma once

#include <QObject>
#include <QString>

#include <optional>

// A running application as the desktop names it. On Linux the bundle identifier is the
// desktop-entry id, or the X11 WM_CLASS when the window names no desktop entry.
struct RunningApplication
{
    qint32 processID = 0;
    QString bundleIdentifier;
    QString localizedName;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The desktop around the accessibility layer: which application is in front, activation
// reports, and global input monitors that say only that a key or button moved.
class Workspace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Workspace() override = default;

    [[nodiscard]] virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    [[nodiscard]] virtual std::optional<RunningApplication> runningApplication(qint32 processID) const = 0;
    // The process of the window that has the input focus (the active window), as cheaply as the
    // platform can tell it: asked with every key. None when no window has it or its process is
    // not known.
    [[nodiscard]] virtual std::optional<qint32> inputFocusProcessID() const
    {
        const auto front = frontmostApplication();
        return front ? std::optional<qint32>(front->processID) : std::nullopt;
    }
    // This application's own identifier; empty when it has none.
    [[nodiscard]] virtual QString ownBundleIdentifier() const = 0;
    // Brings the application's window to the front with the keyboard focus, so that keys go to
    // it again (the keyboard's own windows can hold the focus for a search field); false when
    // the process shows no window.
    virtual bool activateApplication(qint32 processID) = 0;

Q_SIGNALS:
    // Another application came to the front (not another window of the same one);
    // `processID` is 0 when the report names no application.
    void applicationActivated(qint32 processID);
    // Carry nothing about the key or button: physical typing is never recorded. Mouse buttons
    // on the application's own windows and the keys it posts itself are not reported (as the
    // platform's global monitors leave out the application's own events).
    void globalKeyDown();
    void globalMouseDown();
    void globalMouseUp();
    // The system woke from sleep (the shell relays logind's report).
    void didWake();
};
