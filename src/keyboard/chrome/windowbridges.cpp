#include "keyboard/chrome/windowbridges.h"

#include "keyboard/chrome/chromegeometry.h"
#include "settings/designtokens.h"
#include "keyboard/chrome/chromelook.h"
#include "keyboard/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

WindowDragHandle::WindowDragHandle(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WindowDragHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressGlobal = event->globalPosition();
    // Where the window is, from the press as the display reported it rather than from Qt's
    // record of the window, which can lag after the window was shown again.
    QWidget* w = window();
    const QPointF client = event->globalPosition() - QPointF(mapTo(w, event->position()));
    m_pressOrigin = client.toPoint() + (w->pos() - w->geometry().topLeft());
    event->accept();
}

void WindowDragHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressGlobal || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // From the pointer's screen position, which the moving window does not shift.
    QWidget* w = window();
    const QPoint wanted = m_pressOrigin + (event->globalPosition() - *m_pressGlobal).toPoint();
    const QRect kept = ScreenFit::fitted(QRect(wanted, w->frameGeometry().size()), ScreenFit::availableAreas(),
                                         w->minimumSize());
    if (kept.topLeft() != w->pos())
        w->move(kept.topLeft());
    event->accept();
}

void WindowDragHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A click without motion leaves the window where it is.
    m_pressGlobal.reset();
    event->accept();
}

WindowAccessor::WindowAccessor(std::function<void(QWidget*)> onWindow, QWidget* parent)
    : QWidget(parent), m_onWindow(std::move(onWindow))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool WindowAccessor::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        scheduleReport();
    return QWidget::event(event);
}

void WindowAccessor::scheduleReport()
{
    QPointer<WindowAccessor> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QWidget* top = self->window();
        self->m_onWindow(top != self && top->isVisible() ? top : nullptr);
    });
}

CornerResizeHandle::CornerResizeHandle(QWidget* window, double size, std::function<void(QSizeF)> onResizeEnded,
                                       QWidget* parent)
    : QWidget(parent), m_window(window), m_size(size), m_onResizeEnded(std::move(onResizeEnded))
{
    // Qt shows a widget's cursor while the pointer is over it and keeps it for the whole of a
    // drag that started on it, then restores the one underneath.
    setCursor(Qt::CrossCursor);
    setFixedSize(sizeHint());
    setObjectName(QStringLiteral("corner-resize"));
}

QSize CornerResizeHandle::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void CornerResizeHandle::setSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    setFixedSize(sizeHint());
    update();
}

void CornerResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(DesignTokens::ink(), 0.55), 1));
    const double s = m_size;
    const QPointF origin(width() - s, height() - s);
    for (double a : {0.25 * s, 0.5 * s, 0.72 * s})
        p.drawLine(origin + QPointF(a, s - 1), origin + QPointF(s - 1, a));
}

void CornerResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressGlobal = event->globalPosition();
    // The drag starts at the press (no minimum distance), so even a plain click reports a size.
    if (m_window) {
        m_dragging = true;
        m_startFrame = m_window->geometry();
    }
    event->accept();
}

void CornerResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_window)
        return;
    if (!m_dragging) {
        m_dragging = true;
        m_startFrame = m_window->geometry();
    }
    // Global positions stay put while the window under the grip resizes.
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    // The screen the window is on is the one holding most of it, even when its centre is past
    // an edge; a window on no screen is not capped.
    std::optional<QSizeF> visible;
    qint64 largest = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry() & m_startFrame;
        if (const qint64 area = qint64(shared.width()) * shared.height(); area > largest) {
            largest = area;
            visible = QSizeF(screen->availableGeometry().size());
        }
    }
    // Qt's y grows downwards; the geometry rule is written with y upwards.
    const QRectF start(m_startFrame.x(), -m_startFrame.y() - m_startFrame.height(), m_startFrame.width(),
                       m_startFrame.height());
    const QRectF frame = ChromeGeometry::cornerResizedFrame(start, delta.x(), delta.y(), visible);
    m_window->setGeometry(QRect(QPoint(int(frame.x()), int(std::round(-frame.y() - frame.height()))),
                                QSize(int(std::round(frame.width())), int(std::round(frame.height())))));
}

void CornerResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_dragging && m_window && m_onResizeEnded)
        m_onResizeEnded(QSizeF(m_window->size()));
    m_dragging = false;
}
