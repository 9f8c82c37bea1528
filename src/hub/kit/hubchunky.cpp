/*
 * Paints a raised surface around a widget as a graphics effect, leaving the widget's geometry
 * alone. The static paint() does the drawing; draw() feeds it the widget's rendered pixmap as the
 * content. A change of depth also changes the painted area, so the setters announce new bounds
 * before they ask for a repaint.
 */
#include "hub/kit/hubchunky.h"

#include "hub/kit/hubdesigntokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

HubChunkyEffect::HubChunkyEffect(HubChunkyStyle style, QObject* parent) : QGraphicsEffect(parent), m_style(std::move(style))
{
}

void HubChunkyEffect::setStyle(const HubChunkyStyle& style)
{
    m_style = style;
    updateBoundingRect();
    update();
}

void HubChunkyEffect::setDepth(double depth)
{
    if (m_style.depth == depth)
        return;
    m_style.depth = depth;
    updateBoundingRect();
    update();
}

// Rounds the depth up and adds 1 for soft edges: a depth of 2.5 widens the area by 4 to the right
// and below.
QRectF HubChunkyEffect::boundingRectFor(const QRectF& rect) const
{
    const double d = std::max(0.0, m_style.depth);
    return rect.adjusted(0, 0, std::ceil(d) + 1, std::ceil(d) + 1);
}

void HubChunkyEffect::paint(QPainter& painter, const QRectF& rect, const HubChunkyStyle& style,
                            const std::function<void()>& drawContent)
{
    // A radius of 16 on a 100x20 rectangle is cut to 10, half the shorter side.
    const double radius = style.capsule ? rect.height() / 2 : std::min(style.radius, std::min(rect.width(), rect.height()) / 2);
    const QColor ink = HubDesignTokens::ink();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (style.depth > 0)
        painter.fillPath(shape.translated(style.depth, style.depth), style.shadow.isValid() ? style.shadow : ink);
    if (style.fill.isValid())
        painter.fillPath(shape, style.fill);
    painter.restore();
    // The painter is restored first, so the content draws with the caller's settings.
    if (drawContent)
        drawContent();
    if (style.line > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(style.outline.isValid() ? style.outline : ink, style.line, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half its width is taken off each side and off the
        // radius: a line of 2.5 at radius 14 runs 1.25 inside at radius 12.75.
        const double inset = style.line / 2;
        const double r = std::max(0.0, radius - inset);
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), r, r);
        painter.restore();
    }
}

void HubChunkyEffect::draw(QPainter* painter)
{
    const QRectF rect = sourceBoundingRect(Qt::LogicalCoordinates);
    // The source comes as a pixmap: drawing it directly opens a second painter on the same
    // device when the widget has children, and what this painter draws afterwards is lost.
    QPoint offset;
    const QPixmap content = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    paint(*painter, rect, m_style, [&] { painter->drawPixmap(offset, content); });
}

HubChunkyEffect* hubChunky(QWidget* widget, double radius, const QColor& fill, double line, double depth)
{
    HubChunkyStyle style;
    style.radius = radius;
    style.fill = fill;
    style.line = line;
    style.depth = depth;
    auto* effect = new HubChunkyEffect(style, widget);
    // The widget owns the effect and deletes it when another is set, so the returned pointer lasts
    // only until then.
    widget->setGraphicsEffect(effect);
    return effect;
}
