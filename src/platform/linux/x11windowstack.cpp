/*
 * Reads the window manager's stacking list from the root window, walks it from the top down and
 * keeps the viewable windows whose state and type do not rule them out. The constructor opens the
 * connection that every query uses and the destructor closes it. If the display could not be
 * opened, the result is an empty list.
 */
#include "platform/linux/x11windowstack.h"

#include "platform/linux/x11errortrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The atoms of an atom-list property of `window`.
QList<Atom> atomList(Display* display, Window window, Atom property)
{
    // Stays empty when the property is missing or unreadable, so such a window counts as having no
    // state or type.
    QList<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &remaining,
                           &data) == Success && data && format == 32) {
        // Xlib returns format 32 data as an array of C longs, 8 bytes each on 64-bit Linux, so it
        // must be read as Atom and not as 32-bit integers.
        const auto* values = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            atoms.append(values[i]);
    }
    if (data)
        XFree(data);
    return atoms;
}

} // namespace

struct X11WindowStack::Private
{
    Display* display = nullptr;
};

X11WindowStack::X11WindowStack() : d(std::make_unique<Private>())
{
    d->display = XOpenDisplay(nullptr);
}

X11WindowStack::~X11WindowStack()
{
    if (d->display)
        XCloseDisplay(d->display);
}

QList<quint64> X11WindowStack::normalWindowsFrontToBack() const
{
    QList<quint64> windows;
    Display* display = d->display;
    if (!display)
        return windows;
    const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    const Atom windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);

    // A listed window can be destroyed before it is queried; without the trap, Xlib's default
    // handler would end the process on that error.
    X11ErrorTrap::begin(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success && data && format == 32) {
        const auto* list = reinterpret_cast<const Window*>(data);
        // Counts down without letting the unsigned index wrap: a count of 3 visits 2, 1, 0, and a
        // count of 0 visits nothing.
        for (unsigned long i = count; i-- > 0;) {
            const Window window = list[i];
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
                continue;
            const QList<Atom> states = atomList(display, window, state);
            if (states.contains(above) || states.contains(hidden) || atomList(display, window, windowType).contains(dock))
                continue;
            windows.append(quint64(window));
        }
    }
    if (data)
        XFree(data);
    (void)X11ErrorTrap::end(display);
    return windows;
}
