#pragma once

// Another process's windows as the X server sees them: found by their WM_WINDOW_ROLE, with
// their X Shape regions; and a stand-in compositing manager that only owns its selection.

#include <QByteArray>
#include <QRect>
#include <QRegion>
#include <QString>

#include <X11/Xlib.h>

namespace x11shapes {

// The window whose WM_WINDOW_ROLE is `role`, anywhere under the root (inside a window
// manager's frame, too); 0 when there is none.
Window findByRole(Display* display, const QByteArray& role);

// The window's geometry on the screen, and whether it is mapped and shown.
QRect screenGeometry(Display* display, Window window);
bool isViewable(Display* display, Window window);

// Whether the window has a bounding shape of its own (it is cut to something).
bool hasBoundingShape(Display* display, Window window);

// The window's input region in its own coordinates (its whole rectangle unless shaped).
QRegion inputRegion(Display* display, Window window);

// The window's bounding region in its own coordinates.
QRegion boundingRegion(Display* display, Window window);

// Owns _NET_WM_CM_S<screen> on `display` while it lives, as a compositing manager does.
class FakeCompositor
{
public:
    explicit FakeCompositor(const QString& display);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    [[nodiscard]] bool owns() const;

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_selection = 0;
};

} // namespace x11shapes
