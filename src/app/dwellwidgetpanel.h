/*
 * Lets dwell clicking move an ordinary widget; the flip is made anew from the current screens at
 * each call, so no screen layout is kept.
 */
#pragma once

#include "dwell/dwellcontroller.h"
#include "dwell/dwellscreens.h"

#include <QPointer>
#include <QWidget>

// A top-level widget as the panel dwell moves: its frame in y-up screen space.
class DwellWidgetPanel : public DwellMovablePanel
{
public:
    explicit DwellWidgetPanel(QWidget* window) : m_window(window) {}

    [[nodiscard]] std::optional<QRectF> frame() const override
    {
        if (!m_window || !m_window->isVisible())
            return std::nullopt;
        return flip().fromQt(QRectF(m_window->frameGeometry()));
    }

    void moveOrigin(QPointF origin) override
    {
        if (!m_window)
            return;
        // A y-up origin is the bottom-left corner, so Qt's top-left can only be found with the
        // frame's height.
        const QSizeF size = m_window->frameGeometry().size();
        m_window->move(flip().toQt(QRectF(origin, size)).topLeft().toPoint());
    }

private:
    static ScreenFlip flip() { return DwellScreens::flip(DwellScreens::platformScreens()); }

    QPointer<QWidget> m_window;
};
