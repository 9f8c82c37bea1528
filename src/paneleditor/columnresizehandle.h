#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The draggable divider between two editor columns: a line with a 9-point strip over it that
// shows the left-right resize cursor. A drag sets the column's width from the clamped width
// it had when the drag began, so a stored width outside the range starts from the range.
class ColumnResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    enum class Side { left, right };   // the drag direction that widens the column
    static constexpr int stripWidth = 9;

    ColumnResizeHandle(Side grows, std::function<double()> width, std::function<void(double)> setWidth,
                       std::function<double(double)> clamp, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Side m_grows;
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    std::function<double(double)> m_clamp;
    std::optional<double> m_pressX;
    std::optional<double> m_startWidth;
};
