/*
 * Asks an X server whether a window manager or a compositor is present, each time over a
 * short-lived connection of its own. Both functions return false when the display cannot be
 * opened.
 */
#include "support/windowmanager.h"

#include "support/processhelper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testprocess {

bool waitForWindowManager(const QString& name)
{
    Display* display = XOpenDisplay(name.toLocal8Bit().constData());
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // Polls with waitUntil()'s default limit of 20 seconds, running the event loop meanwhile.
    const bool managed = waitUntil([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The call also succeeds when the property is absent, so the count of one item is what
        // proves it is set.
        const bool set = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                            &format, &count, &after, &data) == Success && count == 1;
        if (data)
            XFree(data);
        return set;
    });
    XCloseDisplay(display);
    return managed;
}

bool compositorRuns(const QString& name)
{
    Display* display = XOpenDisplay(name.toLocal8Bit().constData());
    if (!display)
        return false;
    // The selection name ends in the screen number, "_NET_WM_CM_S0" for screen 0; an owner of 0
    // means nobody holds it.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const bool runs = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != 0;
    XCloseDisplay(display);
    return runs;
}

} // namespace testprocess
