#include "app/x11positioncheck.h"

#include "platform/linux/x11errortrap.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QWidget>

#include <X11/Xlib.h>

namespace {

// None off X11 (the offscreen platform of the tests included).
Display* x11Display()
{
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The window's top-left corner on the root window, as the server has it now.
std::optional<QPoint> serverPosition(Display* display, const QWidget& window)
{
    int x = 0;
    int y = 0;
    ::Window child = 0;
    X11ErrorTrap::begin(display);
    const bool sameScreen = XTranslateCoordinates(display, static_cast<::Window>(window.winId()),
                                                  DefaultRootWindow(display), 0, 0, &x, &y, &child);
    if (X11ErrorTrap::end(display) != 0 || !sameScreen)
        return std::nullopt;
    return QPoint(x, y);
}

// When to look again after a report the server agreed with, from the report on (ms). Seen under
// openbox: the frame reaches its place within milliseconds, later on a loaded machine; each
// look is one round trip.
constexpr int lookDelays[] = {50, 250, 1500};

} // namespace

void X11PositionCheck::watch(QWidget* window, bool lookLater)
{
    // Positions in device pixels would need scaling; the check stays out of that case.
    if (!window || !x11Display() || window->devicePixelRatioF() != 1.0)
        return;
    window->installEventFilter(new X11PositionCheck(window, lookLater));
}

X11PositionCheck::X11PositionCheck(QWidget* window, bool lookLater)
    : QObject(window), m_window(window), m_lookLater(lookLater)
{
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &X11PositionCheck::lookAgain);
}

std::optional<QPoint> X11PositionCheck::correction(QPoint reported, QPoint before, std::optional<QPoint> onServer)
{
    if (!onServer || *onServer == reported || *onServer != before)
        return std::nullopt;
    return before;
}

std::optional<QPoint> X11PositionCheck::lateCorrection(QPoint reported, QPoint recorded, std::optional<QPoint> onServer)
{
    if (!onServer || recorded != reported || *onServer == reported)
        return std::nullopt;
    return onServer;
}

bool X11PositionCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window system's reports: our own moves are what we asked for.
    if (event->type() != QEvent::Move || !event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    Display* display = x11Display();
    if (!display || !window->isVisible())
        return false;
    const auto* move = static_cast<const QMoveEvent*>(event);
    const std::optional<QPoint> onServer = serverPosition(display, *window);
    if (const auto back = correction(move->pos(), move->oldPos(), onServer)) {
        // The window is already there: this only sets Qt's record right (the window manager
        // answers the request with the same place).
        window->setGeometry(QRect(*back, window->size()));
    } else if (m_lookLater && onServer == move->pos() && move->pos() != move->oldPos()) {
        m_reported = move->pos();
        m_looks = 0;
        m_later.start(lookDelays[0]);
    }
    return false;
}

void X11PositionCheck::lookAgain()
{
    Display* display = x11Display();
    if (!display || !m_window->isVisible())
        return;
    const QPoint recorded = m_window->geometry().topLeft();
    if (const auto place = lateCorrection(m_reported, recorded, serverPosition(display, *m_window)))
        m_window->setGeometry(QRect(*place, m_window->size()));
    else if (recorded == m_reported && ++m_looks < int(std::size(lookDelays)))
        m_later.start(lookDelays[m_looks]);
}
