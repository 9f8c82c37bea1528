/*
 * Draws a small set of named symbols as vector shapes, scaled from one size value. draw() picks
 * the shape by name, hands microphones and triangles to helpers, and icon() uses it to render a
 * symbol into a pixmap. A name that matches no branch draws nothing, and the painter's state is
 * restored in every case.
 */
#include "keyboard/chrome/chromeglyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ChromeGlyphs {

namespace {

QPainterPath triangle(QStringView symbol, const QRectF& r)
{
    const QPointF c = r.center();
    // The tip lies a from the centre and the base 0.7 × a on the other side. In a box 10 wide, a
    // left arrow runs from 4.2 left of the centre to 2.94 right of it. Names other than left,
    // right and up fall through to the downward triangle.
    const double a = r.width() * 0.42;
    QPolygonF poly;
    if (symbol == u"arrowtriangle.left.fill")
        poly << QPointF(c.x() - a, c.y()) << QPointF(c.x() + a * 0.7, c.y() - a) << QPointF(c.x() + a * 0.7, c.y() + a);
    else if (symbol == u"arrowtriangle.right.fill")
        poly << QPointF(c.x() + a, c.y()) << QPointF(c.x() - a * 0.7, c.y() - a) << QPointF(c.x() - a * 0.7, c.y() + a);
    else if (symbol == u"arrowtriangle.up.fill")
        poly << QPointF(c.x(), c.y() - a) << QPointF(c.x() - a, c.y() + a * 0.7) << QPointF(c.x() + a, c.y() + a * 0.7);
    else
        poly << QPointF(c.x(), c.y() + a) << QPointF(c.x() - a, c.y() - a * 0.7) << QPointF(c.x() + a, c.y() - a * 0.7);
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

// The microphone: a capsule head, the cradle arc and the stand.
void drawMic(QPainter& p, const QRectF& r, const QColor& color, double stroke, bool filled)
{
    const double w = r.width();
    const QRectF head(r.center().x() - w * 0.17, r.top() + w * 0.04, w * 0.34, w * 0.56);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    // A radius of half the width rounds both ends fully, which makes the capsule.
    p.drawRoundedRect(head, head.width() / 2, head.width() / 2);
    p.setBrush(Qt::NoBrush);
    const QRectF cradle(r.center().x() - w * 0.3, r.top() + w * 0.2, w * 0.6, w * 0.58);
    // In sixteenths of a degree: starts at the left and sweeps 180 degrees counter-clockwise
    // through the bottom, giving the lower half of the ellipse.
    p.drawArc(cradle, 180 * 16, 180 * 16);
    // The stand starts where the arc is lowest. For a width of 100 the cradle ends at 78 and the
    // stand at 96.
    p.drawLine(QPointF(r.center().x(), cradle.bottom()), QPointF(r.center().x(), r.bottom() - w * 0.04));
}

} // namespace

void draw(QPainter& p, QStringView symbol, const QRectF& box, double size, const QColor& color, double weight)
{
    // Only the centre of `box` is used; `size` alone decides how large the symbol is, so it may
    // extend past the box.
    const QRectF r(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    // Line width grows with the symbol but never drops below 1, so small glyphs stay visible. Size
    // 14 at weight 1.25 gives about 1.49.
    const double stroke = std::max(1.0, size * 0.085 * weight);
    const QPointF c = r.center();
    // The branches change pen and brush freely; the restore at the end gives the caller back its
    // own settings.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    if (symbol == u"xmark") {
        const double a = size * 0.32;
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(a, -a), c + QPointF(-a, a));
    } else if (symbol == u"minus") {
        const double a = size * 0.36;
        p.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
    } else if (symbol == u"chevron.down") {
        const double a = size * 0.34;
        const QPointF line[] = {c + QPointF(-a, -a * 0.45), c + QPointF(0, a * 0.5), c + QPointF(a, -a * 0.45)};
        p.drawPolyline(line, 3);
    } else if (symbol == u"ellipsis.circle") {
        // A thinner line than the default stroke, with the same floor of 1.
        pen.setWidthF(std::max(1.0, size * 0.07 * weight));
        p.setPen(pen);
        p.drawEllipse(r.adjusted(size * 0.06, size * 0.06, -size * 0.06, -size * 0.06));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double dot = size * 0.075;
        // The dots sit at -0.22, 0 and 0.22 of the size from the centre.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(c + QPointF(i * size * 0.22, 0), dot, dot);
    } else if (symbol == u"xmark.circle.fill") {
        QPainterPath circle;
        circle.addEllipse(r.adjusted(size * 0.04, size * 0.04, -size * 0.04, -size * 0.04));
        const double a = size * 0.17;
        QPainterPath cross;
        cross.moveTo(c + QPointF(-a, -a));
        cross.lineTo(c + QPointF(a, a));
        cross.moveTo(c + QPointF(a, -a));
        cross.lineTo(c + QPointF(-a, a));
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::RoundCap);
        // The cross is turned into an outline and cut out of the disc, so the background shows
        // through it and no second colour is needed.
        p.fillPath(circle.subtracted(stroker.createStroke(cross)), color);
    } else if (symbol == u"mic" || symbol == u"mic.fill") {
        drawMic(p, r, color, stroke, symbol == u"mic.fill");
    } else if (symbol == u"square.grid.2x2") {
        pen.setWidthF(std::max(1.0, size * 0.07 * weight));
        p.setPen(pen);
        const double cell = size * 0.36, gap = size * 0.12;
        // Two cells and the gap take 0.84 of the size; starting one cell and half a gap before the
        // centre puts the grid in the middle.
        const double x0 = c.x() - cell - gap / 2, y0 = c.y() - cell - gap / 2;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(x0 + i * (cell + gap), y0 + j * (cell + gap), cell, cell), cell * 0.25, cell * 0.25);
    } else if (symbol == u"doc.on.clipboard") {
        pen.setWidthF(std::max(1.0, size * 0.07 * weight));
        p.setPen(pen);
        p.drawRoundedRect(QRectF(r.left() + size * 0.16, r.top() + size * 0.12, size * 0.68, size * 0.8), size * 0.1, size * 0.1);
        // The clip is filled, unlike the board, so it covers the board's top edge where they
        // overlap.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(c.x() - size * 0.18, r.top() + size * 0.04, size * 0.36, size * 0.16), size * 0.05, size * 0.05);
    } else if (symbol.startsWith(u"arrowtriangle.")) {
        // The triangles are filled shapes, so the outline pen is switched off.
        p.setPen(Qt::NoPen);
        p.fillPath(triangle(symbol, r), color);
    }
    p.restore();
}

QIcon icon(QStringView symbol, const QColor& color)
{
    QPixmap pixmap(32, 32);
    // The 32 pixels stand for 16 logical units, so the drawing below uses 16 × 16 coordinates and
    // comes out sharp at double density.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    draw(p, symbol, QRectF(0, 0, 16, 16), 14, color, 1.25);
    // Painting has to finish before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace ChromeGlyphs
