// The dwell click types' symbols and the scroll menu's arrows, drawn: the fonts we ship have
// no pointer or menu pictograms.

#include "keyboard/symbolglyphs_p.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cmath>

namespace SymbolGlyphs::detail {

namespace {

// A pointer arrow with its tip at `tip`, `s` high.
void drawArrow(QPainter& p, QPointF tip, double s)
{
    // The outline runs down the left edge, round the tail and back to the tip. The tail reaches
    // 1.08 of `s`, a little below the nominal height, so leave room for it when placing an arrow.
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, s));
    arrow.lineTo(tip + QPointF(s * 0.26, s * 0.76));
    arrow.lineTo(tip + QPointF(s * 0.44, s * 1.08));
    arrow.lineTo(tip + QPointF(s * 0.56, s * 1.02));
    arrow.lineTo(tip + QPointF(s * 0.4, s * 0.7));
    arrow.lineTo(tip + QPointF(s * 0.72, s * 0.7));
    arrow.closeSubpath();
    // Filled with the pen's colour, so neither the painter's brush nor the pen's width affects the
    // arrow.
    p.fillPath(arrow, p.pen().color());
}

// Short rays around a click point.
void drawRays(QPainter& p, QPointF at, double s, int arcs)
{
    for (int i = 0; i < 3; ++i) {
        const double angle = (200 + 55 * i) * M_PI / 180;
        // The sine is negated because y grows downwards on screen; angles then run
        // counterclockwise, as they do for drawArc.
        const QPointF dir(std::cos(angle), -std::sin(angle));
        p.drawLine(at + dir * s * 0.16, at + dir * s * 0.36);
    }
    // drawArc takes sixteenths of a degree: this starts at 100 degrees and sweeps 70, ending at
    // 170, in the upper left. Its radius of 0.5 `s` clears the rays, which end at 0.36.
    if (arcs > 1)
        p.drawArc(QRectF(at.x() - s * 0.5, at.y() - s * 0.5, s, s), 100 * 16, 70 * 16);
}

void drawChevron(QPainter& p, const QRectF& box, double s, QPointF direction)
{
    const QPointF c = box.center();
    const QPointF across(-direction.y(), direction.x());
    const QPointF tip = c + direction * s * 0.22;
    const QPointF back = c - direction * s * 0.22;
    p.drawPolyline(QList<QPointF>{back + across * s * 0.4, tip, back - across * s * 0.4});
}

} // namespace

bool isDwellSymbol(const QString& name)
{
    // Keep this list in step with the branches of drawDwellSymbol: a name that is only here would
    // report success there and draw nothing. Some names, such as "scroll", are also panel symbols
    // with another picture, so the order in which a caller asks matters.
    static const QStringList names{
        QStringLiteral("pause.fill"), QStringLiteral("cursorarrow.click"), QStringLiteral("cursorarrow.click.2"),
        QStringLiteral("contextualmenu.and.cursorarrow"), QStringLiteral("hand.draw"), QStringLiteral("scroll"),
        QStringLiteral("circle.grid.2x2"), QStringLiteral("chevron.up"), QStringLiteral("chevron.down"),
        QStringLiteral("chevron.left"), QStringLiteral("chevron.right"), QStringLiteral("xmark")};
    return names.contains(name);
}

bool drawDwellSymbol(QPainter& p, const QString& name, const QRectF& box, double s)
{
    // Unknown names leave before the painter is touched. This also limits the prefix test for
    // "cursorarrow.click" below to the two listed names.
    if (!isDwellSymbol(name))
        return false;
    const QPointF c = box.center();
    const QColor ink = p.pen().color();
    if (name == u"pause.fill") {
        p.fillRect(QRectF(c.x() - s * 0.32, c.y() - s * 0.4, s * 0.22, s * 0.8), ink);
        p.fillRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.4, s * 0.22, s * 0.8), ink);
    } else if (name.startsWith(u"cursorarrow.click")) {
        const QPointF tip = c + QPointF(-s * 0.1, -s * 0.35);
        drawArrow(p, tip, s * 0.75);
        drawRays(p, tip, s, name.endsWith(u".2") ? 2 : 1);
    } else if (name == u"contextualmenu.and.cursorarrow") {
        const QRectF menu(c.x() - s * 0.5, c.y() - s * 0.5, s * 0.62, s * 0.7);
        p.drawRoundedRect(menu, s * 0.08, s * 0.08);
        // Two entry lines at 0.23 and 0.46 of `s` split the 0.7 high menu into nearly equal
        // thirds.
        for (int i = 1; i <= 2; ++i)
            p.drawLine(QPointF(menu.left() + s * 0.12, menu.top() + s * 0.23 * i),
                       QPointF(menu.right() - s * 0.12, menu.top() + s * 0.23 * i));
        drawArrow(p, c + QPointF(s * 0.12, 0), s * 0.55);
    } else if (name == u"hand.draw") {
        // A squiggle drawn by a pointer.
        QPainterPath line;
        line.moveTo(c + QPointF(-s * 0.5, s * 0.3));
        line.cubicTo(c + QPointF(-s * 0.3, -s * 0.2), c + QPointF(-s * 0.1, s * 0.5), c + QPointF(s * 0.05, s * 0.05));
        p.drawPath(line);
        drawArrow(p, c + QPointF(s * 0.05, -s * 0.45), s * 0.7);
    } else if (name == u"scroll") {
        const double w = s * 0.28;
        p.drawLine(QPointF(c.x(), c.y() - s * 0.45), QPointF(c.x(), c.y() + s * 0.45));
        p.drawPolyline(QList<QPointF>{c + QPointF(-w, -s * 0.2), c + QPointF(0, -s * 0.48), c + QPointF(w, -s * 0.2)});
        p.drawPolyline(QList<QPointF>{c + QPointF(-w, s * 0.2), c + QPointF(0, s * 0.48), c + QPointF(w, s * 0.2)});
    } else if (name == u"circle.grid.2x2") {
        const double r = s * 0.17;
        // Centres lie 0.48 `s` apart with radii of 0.17, which leaves a gap of 0.14 between
        // neighbours.
        for (const double dx : {-0.24, 0.24})
            for (const double dy : {-0.24, 0.24})
                p.drawEllipse(c + QPointF(dx * s, dy * s), r, r);
    } else if (name == u"chevron.up") {
        drawChevron(p, box, s, {0, -1});
    } else if (name == u"chevron.down") {
        drawChevron(p, box, s, {0, 1});
    } else if (name == u"chevron.left") {
        drawChevron(p, box, s, {-1, 0});
    } else if (name == u"chevron.right") {
        drawChevron(p, box, s, {1, 0});
    } else if (name == u"xmark") {
        const double d = s * 0.32;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    }
    return true;
}

} // namespace SymbolGlyphs::detail
