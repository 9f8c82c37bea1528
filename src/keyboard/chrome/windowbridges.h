#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// The drag area of the header bar: pressing on it and dragging moves the keyboard window with
// the pointer until the button is released, always wholly on the work area of a screen. It
// draws nothing and shows the open-hand cursor.
//
// The window is moved here, not by the window manager: a move the window manager is asked to
// start can begin after the button already went up (a busy turn of the event loop is enough),
// and then it follows the bare pointer, past the screen's edges, until the next click.
class WindowDragHandle final : public QWidget
{
    Q_OBJECT
public:
    explicit WindowDragHandle(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPointF> m_pressGlobal;
    QPoint m_pressOrigin;
};

// Hands the window that hosts it to `onWindow`: shortly after it is shown, and again after each
// change of its parent, always from the event loop (never inside the layout that placed it).
// A view removed before the report gets no call; a view not in a shown window reports none.
class WindowAccessor final : public QWidget
{
    Q_OBJECT
public:
    explicit WindowAccessor(std::function<void(QWidget* window)> onWindow, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void scheduleReport();

    std::function<void(QWidget*)> m_onWindow;
};

// The resize grip in the bottom-right corner of the keyboard panel: three diagonal strokes in a
// square of side `size`. Dragging it resizes `window` with its top-left corner fixed (see
// ChromeGeometry::cornerResizedFrame); when the drag ends the window's size goes to the end
// callback. The crosshair cursor shows over the grip and for the rest of a drag that started
// on it.
class CornerResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    CornerResizeHandle(QWidget* window, double size, std::function<void(QSizeF)> onResizeEnded,
                       QWidget* parent = nullptr);

    void setWindow(QWidget* window) { m_window = window; }
    // The grip follows the panel's scale; a drag in progress keeps going.
    void setSize(double size);
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_window;
    double m_size;
    std::function<void(QSizeF)> m_onResizeEnded;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QRect m_startFrame;
};
