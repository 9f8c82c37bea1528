#include "x11clipboardowner.h"

#include <X11/Xlib.h>

struct X11ClipboardOwner::Private
{
    Display* display = nullptr;
    Window window = 0;
};

std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::connect()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<X11ClipboardOwner> owner(new X11ClipboardOwner);
    owner->d = std::make_unique<Private>();
    owner->d->display = display;
    owner->d->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    return owner;
}

X11ClipboardOwner::~X11ClipboardOwner()
{
    if (d && d->display) {
        XDestroyWindow(d->display, d->window);
        XCloseDisplay(d->display);
    }
}

void X11ClipboardOwner::takeClipboard()
{
    const Atom clipboard = XInternAtom(d->display, "CLIPBOARD", False);
    XSetSelectionOwner(d->display, clipboard, d->window, CurrentTime);
    XFlush(d->display);
}
