#include "platform/linux/x11errortrap.h"

#include <QHash>
#include <QMutex>

#include <X11/Xlib.h>

namespace {

QMutex mutex;
QHash<Display*, int> trapped; // display -> first error code (0 while none)
XErrorHandler previous = nullptr;
bool installed = false;

int handler(Display* display, XErrorEvent* event)
{
    {
        QMutexLocker lock(&mutex);
        if (const auto it = trapped.find(display); it != trapped.end()) {
            if (*it == 0)
                *it = event->error_code;
            return 0;
        }
    }
    return previous ? previous(display, event) : 0;
}

} // namespace

namespace X11ErrorTrap {

void begin(Display* display)
{
    QMutexLocker lock(&mutex);
    if (!installed) {
        previous = XSetErrorHandler(handler);
        installed = true;
    }
    trapped.insert(display, 0);
}

int end(Display* display)
{
    XSync(display, False);
    QMutexLocker lock(&mutex);
    // The display stays adopted: a late error must not reach Xlib's default handler, which
    // ends the process.
    return std::exchange(trapped[display], 0);
}

void forget(Display* display)
{
    QMutexLocker lock(&mutex);
    trapped.remove(display);
}

} // namespace X11ErrorTrap
