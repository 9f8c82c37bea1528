#pragma once

#include <QPointF>

#include <cmath>
#include <optional>

// A press that becomes a drag once the pointer has moved a threshold away from where it went
// down; small wobbles of a click stay a click. Positions are global, so a widget that moves
// under the pointer while dragging does not change the offset.
class PointerDrag
{
public:
    explicit constexpr PointerDrag(double threshold) : m_threshold(threshold) {}

    void press(QPointF global)
    {
        m_press = global;
        m_dragging = false;
    }

    // The offset from the press, once the drag has begun (and from then on, even back inside
    // the threshold); nothing before that or without a press.
    [[nodiscard]] std::optional<QPointF> move(QPointF global)
    {
        if (!m_press)
            return std::nullopt;
        const QPointF delta = global - *m_press;
        if (!m_dragging && std::hypot(delta.x(), delta.y()) < m_threshold)
            return std::nullopt;
        m_dragging = true;
        return delta;
    }

    struct Release
    {
        QPointF delta;
        bool dragged = false;
    };
    // Ends the press; nothing when there was none.
    [[nodiscard]] std::optional<Release> release(QPointF global)
    {
        if (!m_press)
            return std::nullopt;
        const Release result{global - *m_press, m_dragging};
        cancel();
        return result;
    }

    void cancel()
    {
        m_press.reset();
        m_dragging = false;
    }

private:
    double m_threshold;
    std::optional<QPointF> m_press;
    bool m_dragging = false;
};
