/*
 * Turns a horizontal drag into column widths through three callbacks that read, limit and store
 * the width. A press records only the pointer's x; the first move of at least one point captures
 * the starting width.
 */
#include "paneleditor/columnresizehandle.h"

#include "hub/kit/hubdesigntokens.h"

#include <QMouseEvent>
#include <QPainter>

ColumnResizeHandle::ColumnResizeHandle(Side grows, std::function<double()> width, std::function<void(double)> setWidth,
                                       std::function<double(double)> clamp, QWidget* parent)
    : QWidget(parent)
    , m_grows(grows)
    , m_width(std::move(width))
    , m_setWidth(std::move(setWidth))
    , m_clamp(std::move(clamp))
{
    setFixedWidth(stripWidth);
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(QStringLiteral("Resize column"));
}

void ColumnResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), HubDesignTokens::borderLight());
}

void ColumnResizeHandle::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates, because the strip itself moves as the column is resized.
    m_pressX = event->globalPosition().x();
    m_startWidth.reset();
}

void ColumnResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressX)
        return;
    const double dx = event->globalPosition().x() - *m_pressX;
    if (!m_startWidth) {
        if (std::abs(dx) < 1)
            return;
        m_startWidth = m_clamp(m_width());
    }
    // Counted from the start of the drag, so overshooting a limit adds no drift. With Side::left,
    // a start of 300 and a dx of -20 ask for 320.
    m_setWidth(m_clamp(m_grows == Side::right ? *m_startWidth + dx : *m_startWidth - dx));
}

void ColumnResizeHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_pressX.reset();
    m_startWidth.reset();
}
