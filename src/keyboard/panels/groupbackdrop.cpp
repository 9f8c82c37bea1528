/*
 * Paints a group's tinted rounded shape and, when a select callback is set, the name tag above it.
 * The tag's rectangle and its painted text use the same font and the same string, so a control
 * placed at tagRect() covers exactly the area the name is centred in.
 */
#include "keyboard/panels/groupbackdrop.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

QString GroupBackdrop::tagText() const
{
    return group.name.isEmpty() ? QStringLiteral("Group") : group.name;
}

QString GroupBackdrop::tagDwellID() const
{
    return QStringLiteral("panel-editor-group-") + group.id.toString(QUuid::WithoutBraces).toUpper();
}

QString GroupBackdrop::tagAccessibleName() const
{
    // The stored name: an unnamed group is announced with nothing after the space.
    return QStringLiteral("Select group ") + group.name;
}

QFont GroupBackdrop::tagFont()
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF GroupBackdrop::tagRect() const
{
    if (!hasTag())
        return {};
    // Room around the centred text: 6 pixels on the left and right, 2 above and below.
    const QFontMetricsF metrics(tagFont());
    const double width = metrics.horizontalAdvance(tagText()) + 12;
    const double height = metrics.height() + 4;
    return {rect.left(), rect.top() - tagRise, width, height};
}

void GroupBackdrop::draw(QPainter& painter) const
{
    // Paired with restore() at the end, so the caller's pen, brush, font and render hints come
    // back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    QColor fill = tint;
    fill.setAlphaF(0.18f);
    painter.fillPath(shape, fill);
    QColor line = tint;
    line.setAlphaF(0.55f);
    // Centred on the edge, so the shape itself keeps exactly the size of `rect`.
    QPen pen(line, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (hasTag()) {
        painter.setFont(tagFont());
        painter.setPen(tint);
        painter.drawText(tagRect(), Qt::AlignCenter, tagText());
    }
    painter.restore();
}
