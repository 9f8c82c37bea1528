/*
 * Inspects windows through plain Xlib and the SHAPE extension, so a test can check what the server
 * really holds for them. A window is usually found by its role first, and its handle is then
 * passed to the geometry, visibility and region queries on the same connection. FakeCompositor
 * stands apart: it opens its own connection and claims the compositor selection for as long as it
 * lives.
 */
#include "support/x11shapes.h"

#include <X11/Xatom.h>
#include <functional>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace x11shapes {

namespace {

// Returns the window's role, or an empty array when it has none. The atom is cached for the last
// display used, since atom numbers belong to one server. The length 256 counts 32-bit units, so at
// most 1024 bytes are read.
QByteArray role(Display* display, Window window)
{
    static Atom atom = 0;
    static Display* atomDisplay = nullptr;
    if (atomDisplay != display) {
        atom = XInternAtom(display, "WM_WINDOW_ROLE", False);
        atomDisplay = display;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray value;
    if (XGetWindowProperty(display, window, atom, 0, 256, False, XA_STRING, &type, &format, &count, &after, &data)
            == Success
        && data) {
        value = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    }
    if (data)
        XFree(data);
    return value;
}

// Joins the shape's rectangles into one region, in the window's own coordinates; no rectangles
// give an empty region.
QRegion shapeRegion(Display* display, Window window, int kind)
{
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
    QRegion region;
    for (int i = 0; i < count; ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return region;
}

} // namespace

Window findByRole(Display* display, const QByteArray& wanted)
{
    // Searches depth first: each child is tested before its descendants, and the first match ends
    // the loops. The root itself is not tested, and 0 means not found. An empty `wanted` would
    // match the first window without a role. It is a std::function so that it can call itself.
    std::function<Window(Window)> search = [&](Window parent) -> Window {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = role(display, children[i]) == wanted ? children[i] : search(children[i]);
        if (children)
            XFree(children);
        return found;
    };
    return search(DefaultRootWindow(display));
}

QRect screenGeometry(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // The x and y among the attributes are relative to the parent, which may be a window manager's
    // frame, so the window's origin is translated to root coordinates instead. Width and height
    // leave out the border.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

bool isViewable(Display* display, Window window)
{
    XWindowAttributes attributes{};
    // IsViewable requires the ancestors to be mapped as well, not just the window.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool hasBoundingShape(Display* display, Window window)
{
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned int w = 0, h = 0, cw = 0, ch = 0;
    // Xlib needs somewhere to put all the extents, though only the bounding flag is used.
    XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    return bounding;
}

QRegion inputRegion(Display* display, Window window)
{
    return shapeRegion(display, window, ShapeInput);
}

QRegion boundingRegion(Display* display, Window window)
{
    return shapeRegion(display, window, ShapeBounding);
}

FakeCompositor::FakeCompositor(const QString& name)
    : m_display(XOpenDisplay(name.toLocal8Bit().constData()))
{
    if (!m_display)
        return;
    // Builds the same per-screen name that compositorRuns() asks for, so that function sees this
    // object as a compositor.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, selection.constData(), False);
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
    // Waits until the server has handled the claim, so other connections see it once the
    // constructor returns.
    XSync(m_display, False);
}

FakeCompositor::~FakeCompositor()
{
    if (!m_display)
        return;
    // The server gives up a selection when its owner window is destroyed, which ends the claim.
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool FakeCompositor::owns() const
{
    // Compares with this object's own window, because another client may have taken the selection
    // over since.
    return m_display && XGetSelectionOwner(m_display, m_selection) == m_window;
}

} // namespace x11shapes
