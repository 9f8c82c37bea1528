#include "app/floatingpanelwindow.h"

#include "app/compositorwatch.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace {

Display* x11Display()
{
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// Asks the window manager to add a state to a mapped window (EWMH _NET_WM_STATE).
void addNetWmState(Display* display, Window window, const char* first, const char* second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, first, False));
    event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(display, second, False)) : 0;
    event.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The pixels whose centres lie inside `path`: the drawing's edge pixels, half covered, go with
// whichever side holds most of them.
QRegion regionOf(const QPainterPath& path, QSize size)
{
    if (size.isEmpty())
        return {};
    QBitmap bitmap(size);
    bitmap.clear();
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawPath(path);
    painter.end();
    return QRegion(bitmap);
}

} // namespace

FloatingPanelWindow::FloatingPanelWindow(const QString& identifier, Kind kind, QWidget* parent)
    : QWidget(parent,
              // A tool window that never takes focus: clicks on the keys must leave the keyboard
              // focus with the application being typed into.
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::NoDropShadowWindowHint | (kind == Kind::overlay ? Qt::BypassWindowManagerHint : Qt::Widget))
    , m_kind(kind)
{
    setObjectName(identifier);
    setWindowRole(identifier);
    setWindowTitle(QString());
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&CompositorWatch::shared(), &CompositorWatch::runningChanged, this, &FloatingPanelWindow::applyShape);
}

void FloatingPanelWindow::setContent(QWidget* content)
{
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
}

void FloatingPanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    if (m_outline)
        applyShape();
}

void FloatingPanelWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The native window exists from here on, and is not mapped yet; a window made again
    // (Qt does when its flags change) starts with X's default input region.
    applyInputShape();
}

void FloatingPanelWindow::setOutline(Outline outline)
{
    m_outline = std::move(outline);
    applyShape();
}

void FloatingPanelWindow::setInput(Input input)
{
    if (m_input == input)
        return;
    m_input = input;
    applyInputShape();
}

void FloatingPanelWindow::applyShape()
{
    m_outlineRegion = m_outline ? regionOf(m_outline(size()), size()) : QRegion();
    if (m_outline && !CompositorWatch::shared().isRunning())
        setMask(m_outlineRegion);
    else
        clearMask();
    if (m_input == Input::outline)
        applyInputShape();
}

void FloatingPanelWindow::applyInputShape()
{
    Display* display = x11Display();
    if (!display || !testAttribute(Qt::WA_WState_Created) || (m_input == Input::whole && !m_inputShaped))
        return;
    const auto window = static_cast<Window>(internalWinId());
    m_inputShaped = m_input != Input::whole;
    if (m_input == Input::whole) {
        XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet); // X's default
    } else {
        const qreal ratio = devicePixelRatioF();
        const QRegion region =
            m_input == Input::none ? QRegion() : QTransform::fromScale(ratio, ratio).map(m_outlineRegion);
        std::vector<XRectangle> rects;
        for (const QRect& r : region)
            rects.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                             static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                ShapeSet, Unsorted);
    }
    XFlush(display);
}

void FloatingPanelWindow::showWithoutActivating()
{
    show();
    applyX11Hints();
}

void FloatingPanelWindow::applyX11Hints()
{
    Display* display = x11Display();
    // No window manager looks at an overlay's requests.
    if (!display || m_kind == Kind::overlay)
        return;
    const auto window = static_cast<Window>(winId());
    // On every desktop: the property for window managers that read it at map time, the
    // message for those that only honour requests on mapped windows.
    const long allDesktops = 0xFFFFFFFF;
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = desktop;
    event.xclient.format = 32;
    event.xclient.data.l[0] = allDesktops;
    event.xclient.data.l[1] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    addNetWmState(display, window, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY");
    addNetWmState(display, window, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
    XFlush(display);
}
