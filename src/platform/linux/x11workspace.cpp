#include "platform/linux/x11workspace.h"

#include "platform/linux/x11ownkeypresses.h"

#include <QGuiApplication>
#include <QHash>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>

namespace {

// Windows vanish while we look at them: their errors are expected, not fatal.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

class ScopedErrorTrap
{
public:
    explicit ScopedErrorTrap(Display* display) : m_display(display), m_previous(XSetErrorHandler(ignoreXErrors)) {}
    ~ScopedErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

} // namespace

struct X11Workspace::Private
{
    // The window and application found for a process, see runningApplication(). An entry
    // stands until its window is destroyed (the window's StructureNotify is selected for it).
    mutable QHash<qint32, std::pair<Window, RunningApplication>> applicationByProcess;
    // A _NET_ACTIVE_WINDOW change taken from the queue outside readEvents(), still to report.
    mutable bool activationPending = false;
    // The process of the window manager's active window, until it announces another one.
    mutable std::optional<std::optional<qint32>> activeProcess;

    Display* display = nullptr;
    QSocketNotifier* notifier = nullptr;
    // The RECORD extension needs a connection of its own for the recorded data. Its replies are
    // read on a thread of their own: every key the keyboard posts and every click on its keys
    // is recorded too, and waking the main thread for each of them only to drop it cost more
    // than the key itself. Only what is global reaches the main thread.
    Display* recordDisplay = nullptr;
    XRecordContext recordContext = 0;
    std::thread recordReader;
    int stopReader = -1;   // an eventfd: written once to end the reader
    // The reader's own connection for asking which window is under a click.
    xcb_connection_t* query = nullptr;
    xcb_window_t queryRoot = XCB_NONE;
    X11Workspace::OwnWindows own;
    X11Workspace* owner = nullptr;
    // The application last reported in front (0: none). Window managers re-announce the active
    // window when focus moves between windows of one application or merely returns to the same
    // one; only a change of application is an activation.
    qint32 reportedFront = 0;

    // A click on one of our own windows is not "global": like the platform's global monitors,
    // report only what happens in other applications. Reacting to our own key clicks would
    // read the focused field on every click, before the key is even handled. The windows on
    // the way down to the point are walked as the server stacks them (mapped ones only); one
    // made by our connection, or a frame around one, is ours.
    bool overOwnWindow(const XRecordInterceptData* data) const
    {
        if (!query || own.mask == 0 || data->data_len * 4 < 24)
            return false;
        // The recorded xEvent: rootX and rootY are the 16-bit fields at bytes 20 and 22.
        qint16 rootX = 0;
        qint16 rootY = 0;
        std::memcpy(&rootX, data->data + 20, sizeof rootX);
        std::memcpy(&rootY, data->data + 22, sizeof rootY);
        xcb_window_t window = queryRoot;
        for (int depth = 0; depth < 16; ++depth) {
            xcb_generic_error_t* error = nullptr;
            auto* reply = xcb_translate_coordinates_reply(
                query, xcb_translate_coordinates(query, queryRoot, window, rootX, rootY), &error);
            std::free(error);
            const xcb_window_t child = reply ? reply->child : XCB_NONE;
            std::free(reply);
            if (child == XCB_NONE)
                return false;
            if (own.contains(child))
                return true;
            window = child;
        }
        return false;
    }

    // On the reader thread.
    static void recorded(XPointer self, XRecordInterceptData* data)
    {
        auto* d = reinterpret_cast<Private*>(self);
        if (data->category == XRecordFromServer && data->data) {
            X11Workspace* owner = d->owner;
            const auto report = [owner](void (Workspace::*signal)()) {
                QMetaObject::invokeMethod(owner, [owner, signal] { Q_EMIT(owner->*signal)(); }, Qt::QueuedConnection);
            };
            // Nothing about a key is passed on; its code is only matched against the keys this
            // process posted itself, which are not global key presses.
            switch (data->data[0] & 0x7f) {
            case KeyPress:
                if (!X11OwnKeyPresses::shared().takeRecorded(data->data[1]))
                    report(&Workspace::globalKeyDown);
                break;
            case ButtonPress:
                if (!d->overOwnWindow(data))
                    report(&Workspace::globalMouseDown);
                break;
            case ButtonRelease:
                if (!d->overOwnWindow(data))
                    report(&Workspace::globalMouseUp);
                break;
            default: break;
            }
        }
        XRecordFreeData(data);
    }

    // On the reader thread, once the context is enabled.
    void readRecordedInput()
    {
        XRecordProcessReplies(recordDisplay);
        pollfd fds[2] = {{ConnectionNumber(recordDisplay), POLLIN, 0}, {stopReader, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;
            XRecordProcessReplies(recordDisplay);
        }
    }

    // Takes every event already read or waiting on the socket (no round trip): forgets the
    // applications whose window went away and notes an activation for readEvents().
    void takeEvents() const
    {
        while (XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == activeWindow) {
                activationPending = true;
                activeProcess.reset();
            }
            else if (event.type == DestroyNotify)
                forgetWindow(event.xdestroywindow.window);
        }
    }

    // takeEvents() outside readEvents(): an activation taken from the queue is reported from
    // the event loop.
    void takeEventsOffTheLoop() const
    {
        takeEvents();
        if (activationPending && owner)
            QMetaObject::invokeMethod(owner, &X11Workspace::readEvents, Qt::QueuedConnection);
    }

    void forgetWindow(Window window) const
    {
        for (auto it = applicationByProcess.begin(); it != applicationByProcess.end();)
            it = it->first == window ? applicationByProcess.erase(it) : std::next(it);
    }

    Atom activeWindow = None;
    Atom wmPid = None;
    Atom clientList = None;
    Atom gtkApplicationId = None;
    Atom kdeDesktopFile = None;
    Atom utf8String = None;

    QByteArray stringProperty(Window window, Atom property) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        QByteArray out;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data && format == 8)
            out = QByteArray(reinterpret_cast<const char*>(data), int(count));
        if (data)
            XFree(data);
        return out;
    }

    QList<unsigned long> cardinals(Window window, Atom property) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        QList<unsigned long> out;
        if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                out << reinterpret_cast<unsigned long*>(data)[i];
        if (data)
            XFree(data);
        return out;
    }

    // The top-level window that holds `window` (a child of the root).
    Window topLevel(Window window) const
    {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        for (int depth = 0; window != None && depth < 32; ++depth) {
            if (!XQueryTree(display, window, &root, &parent, &children, &count))
                return None;
            if (children)
                XFree(children);
            if (parent == root || parent == None)
                return window;
            window = parent;
        }
        return None;
    }

    Window frontWindow() const
    {
        const Window root = DefaultRootWindow(display);
        const auto active = cardinals(root, activeWindow);
        if (!active.isEmpty() && active.first() != None)
            return Window(active.first());
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return None;
        return topLevel(focus);
    }

    // The top-level window of `processID`: the newest managed one, or with no window manager
    // the topmost child of the root; `shownOnly` skips unmapped (minimized, withdrawn) windows.
    Window windowOf(qint32 processID, bool shownOnly) const
    {
        const Window root = DefaultRootWindow(display);
        QList<Window> windows;
        for (const unsigned long w : cardinals(root, clientList))
            windows << Window(w);
        if (windows.isEmpty()) {
            // No window manager: the root's own children are the top-level windows.
            Window rootOut = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, root, &rootOut, &parent, &children, &count)) {
                for (unsigned int i = 0; i < count; ++i)
                    windows << children[i];
                if (children)
                    XFree(children);
            }
        }
        // Both lists run bottom (oldest) to top (newest).
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            const auto pid = cardinals(*it, wmPid);
            if (!pid.isEmpty() && qint32(pid.first()) == processID && (!shownOnly || isViewable(*it)))
                return *it;
        }
        return None;
    }

    bool isViewable(Window window) const
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    std::optional<RunningApplication> application(Window window) const
    {
        if (window == None)
            return std::nullopt;
        const auto pid = cardinals(window, wmPid);
        if (pid.isEmpty())
            return std::nullopt;
        RunningApplication app;
        app.processID = qint32(pid.first());
        QByteArray desktopId = stringProperty(window, gtkApplicationId);
        if (desktopId.isEmpty())
            desktopId = stringProperty(window, kdeDesktopFile);
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(display, window, &hint)) {
            app.localizedName = QString::fromLocal8Bit(hint.res_class);
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        app.bundleIdentifier = desktopId.isEmpty() ? app.localizedName : QString::fromUtf8(desktopId);
        return app;
    }
};

X11Workspace::X11Workspace(QObject* parent) : X11Workspace(qtWindows(), parent) {}

X11Workspace::X11Workspace(OwnWindows own, QObject* parent) : Workspace(parent), d(std::make_unique<Private>())
{
    d->own = own;
    d->display = XOpenDisplay(nullptr);
    if (!d->display)
        return;
    d->activeWindow = XInternAtom(d->display, "_NET_ACTIVE_WINDOW", False);
    d->wmPid = XInternAtom(d->display, "_NET_WM_PID", False);
    d->clientList = XInternAtom(d->display, "_NET_CLIENT_LIST", False);
    d->gtkApplicationId = XInternAtom(d->display, "_GTK_APPLICATION_ID", False);
    d->kdeDesktopFile = XInternAtom(d->display, "_KDE_NET_WM_DESKTOP_FILE", False);
    XSelectInput(d->display, DefaultRootWindow(d->display), PropertyChangeMask);
    XFlush(d->display);
    d->notifier = new QSocketNotifier(ConnectionNumber(d->display), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11Workspace::readEvents);
    d->owner = this;
    if (const auto front = frontmostApplication())
        d->reportedFront = front->processID;
    startInputMonitor();
}

X11Workspace::~X11Workspace()
{
    if (d->recordReader.joinable()) {
        const quint64 stop = 1;
        [[maybe_unused]] const auto written = ::write(d->stopReader, &stop, sizeof stop);
        d->recordReader.join();
    }
    if (d->stopReader >= 0)
        ::close(d->stopReader);
    if (d->recordContext) {
        XRecordDisableContext(d->display, d->recordContext);
        XRecordFreeContext(d->display, d->recordContext);
        XFlush(d->display);
    }
    if (d->recordDisplay)
        XCloseDisplay(d->recordDisplay);
    if (d->query)
        xcb_disconnect(d->query);
    if (d->display)
        XCloseDisplay(d->display);
}

X11Workspace::OwnWindows X11Workspace::qtWindows()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() ? OwnWindows::of(x11->connection()) : OwnWindows{};
}

X11Workspace::OwnWindows X11Workspace::OwnWindows::of(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    return setup ? OwnWindows{setup->resource_id_base, setup->resource_id_mask} : OwnWindows{};
}

void X11Workspace::startInputMonitor()
{
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(d->display, &major, &minor))
        return;
    d->recordDisplay = XOpenDisplay(DisplayString(d->display));
    if (!d->recordDisplay)
        return;
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return;
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    d->recordContext = XRecordCreateContext(d->display, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!d->recordContext)
        return;
    XSync(d->display, False);
    int screen = 0;
    d->query = xcb_connect(DisplayString(d->display), &screen);
    if (xcb_connection_has_error(d->query)) {
        xcb_disconnect(d->query);
        d->query = nullptr;
    } else {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d->query));
        for (int i = 0; i < screen && it.rem > 0; ++i)
            xcb_screen_next(&it);
        d->queryRoot = it.rem > 0 ? it.data->root : XCB_NONE;
    }
    d->stopReader = eventfd(0, EFD_CLOEXEC);
    if (d->stopReader < 0)
        return;
    // Enabled here, so that what happens once the workspace exists is recorded.
    if (!XRecordEnableContextAsync(d->recordDisplay, d->recordContext, &Private::recorded,
                                   reinterpret_cast<XPointer>(d.get())))
        return;
    XFlush(d->recordDisplay);
    d->recordReader = std::thread([d = d.get()] { d->readRecordedInput(); });
}

void X11Workspace::readEvents()
{
    d->takeEvents();
    if (!std::exchange(d->activationPending, false))
        return;
    const auto front = frontmostApplication();
    const qint32 processID = front ? front->processID : 0;
    if (processID == d->reportedFront)
        return;
    d->reportedFront = processID;
    Q_EMIT applicationActivated(processID);
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    if (!d->display)
        return std::nullopt;
    ScopedErrorTrap trap(d->display);
    return d->application(d->frontWindow());
}

std::optional<qint32> X11Workspace::inputFocusProcessID() const
{
    if (!d->display)
        return std::nullopt;
    d->takeEventsOffTheLoop();
    if (d->activeProcess)
        return *d->activeProcess;
    ScopedErrorTrap trap(d->display);
    const auto active = d->cardinals(DefaultRootWindow(d->display), d->activeWindow);
    const Window window = d->frontWindow();
    const auto pid = window == None ? QList<unsigned long>{} : d->cardinals(window, d->wmPid);
    const std::optional<qint32> process = pid.isEmpty() ? std::nullopt : std::optional<qint32>(qint32(pid.first()));
    // Only the window manager's answer is announced when it changes; the input focus without
    // one is not.
    if (!active.isEmpty() && active.first() != None)
        d->activeProcess = process;
    return process;
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint32 processID) const
{
    if (!d->display)
        return std::nullopt;
    // Every field read asks this, and finding the window asks every top-level window for its
    // process: the last answer stands while its window lives, answered without a round trip
    // (its destruction is already on the socket, or still on its way, when the window is gone).
    d->takeEventsOffTheLoop();
    if (const auto it = d->applicationByProcess.constFind(processID); it != d->applicationByProcess.constEnd())
        return it->second;
    ScopedErrorTrap trap(d->display);
    const Window window = d->windowOf(processID, false);
    auto app = window == None ? std::nullopt : d->application(window);
    if (app && app->processID == processID) {
        if (d->applicationByProcess.size() > 64) {   // processes come and go: keep it small
            for (const auto& [cached, _] : std::as_const(d->applicationByProcess))
                XSelectInput(d->display, cached, NoEventMask);
            d->applicationByProcess.clear();
        }
        // Watched first, then asked again: a window that still answers for the process after
        // its StructureNotify is selected will report its destruction.
        XSelectInput(d->display, window, StructureNotifyMask);
        const auto pid = d->cardinals(window, d->wmPid);
        if (!pid.isEmpty() && qint32(pid.first()) == processID)
            d->applicationByProcess.insert(processID, {window, *app});
    }
    return app;
}

bool X11Workspace::activateApplication(qint32 processID)
{
    if (!d->display || processID <= 0)
        return false;
    ScopedErrorTrap trap(d->display);
    const Window window = d->windowOf(processID, true);
    if (window == None)
        return false;
    const Window root = DefaultRootWindow(d->display);
    if (!d->cardinals(root, d->clientList).isEmpty()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = d->activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;   // from a pager-like tool: honoured without focus-stealing checks
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(d->display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(d->display, window);
        XSetInputFocus(d->display, window, RevertToParent, CurrentTime);
    }
    XFlush(d->display);
    return true;
}

QString X11Workspace::ownBundleIdentifier() const
{
    return QGuiApplication::desktopFileName();
}
