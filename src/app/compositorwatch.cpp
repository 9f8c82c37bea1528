/*
 * Tracks whether a compositing manager runs on the X11 screen by watching who owns its selection.
 * The constructor subscribes to owner changes and takes a first reading; after that
 * nativeEventFilter picks out the matching XFixes events and refresh emits runningChanged when the
 * answer differs. On platforms other than xcb the constructor returns before subscribing.
 */
#include "app/compositorwatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <cstring>

CompositorWatch& CompositorWatch::shared()
{
    static QPointer<CompositorWatch> watch;
    // The application owns the watch and the QPointer clears when it is deleted, so a later call
    // builds a new one.
    if (!watch)
        watch = new CompositorWatch(qApp);
    return *watch;
}

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent)
{
    if (QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    m_display = x11 ? x11->display() : nullptr;
    if (!m_display)
        return;
    // Screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, name.constData(), False);
    int eventBase = 0, errorBase = 0;
    if (XFixesQueryExtension(m_display, &eventBase, &errorBase)) {
        m_selectionNotify = eventBase + XFixesSelectionNotify;
        XFixesSelectSelectionInput(m_display, DefaultRootWindow(m_display), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // Read after subscribing, so a change between the two steps still arrives as an event.
    m_running = XGetSelectionOwner(m_display, m_selection) != None;
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the top bit, which marks events sent by another client.
    if ((event->response_type & 0x7f) != m_selectionNotify)
        return false;
    // The wire form: type, subtype, sequence (4 bytes), window, owner, then the selection atom.
    quint32 selection = 0;
    std::memcpy(&selection, reinterpret_cast<const char*>(event) + 12, sizeof selection);
    if (selection == m_selection)
        refresh();
    return false; // Qt follows the same selection for its own use
}

void CompositorWatch::refresh()
{
    const bool running = XGetSelectionOwner(m_display, m_selection) != None;
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}
