/*
 * Looks a name up in two static tables, one holding drawing functions and one holding characters,
 * and puts the result on the caller's painter. drawPanelSymbol asks the drawings first, so a name
 * entered in both tables would be drawn and not set as text. Each drawing function gets a Unit,
 * which converts fractions of the symbol's size into painter coordinates. isPanelSymbol consults
 * the same tables, so a new symbol needs one entry and no separate name list. Text symbols leave
 * their font on the painter and dashed ones their pen.
 */
#include "keyboard/symbolglyphs_p.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <functional>

// The symbols custom keys and the panel editor name: a text glyph where DejaVu Sans has a good
// one, else a small drawing in a unit square around the box's centre, with the caller's pen.
namespace SymbolGlyphs::detail {

namespace {

const QHash<QString, QString>& panelTextGlyphs()
{
    // Some names are in the hub's table too, and not always with the same character: "star" is
    // U+2605 here and U+2606 there. Which one appears depends on which module the caller asks
    // first. "pause.fill" is the one entry of two characters, and drawPanelSymbol sets it smaller
    // for that reason.
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("envelope"), QStringLiteral("\u2709")},
        {QStringLiteral("at"), QStringLiteral("@")},
        {QStringLiteral("house"), QStringLiteral("\u2302")},
        {QStringLiteral("phone"), QStringLiteral("\u260E")},
        {QStringLiteral("arrow.up"), QStringLiteral("\u2191")},
        {QStringLiteral("arrow.down"), QStringLiteral("\u2193")},
        {QStringLiteral("arrow.left"), QStringLiteral("\u2190")},
        {QStringLiteral("arrow.right"), QStringLiteral("\u2192")},
        {QStringLiteral("arrow.up.and.down"), QStringLiteral("\u2195")},
        {QStringLiteral("arrow.left.and.right"), QStringLiteral("\u2194")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("\u21B7")},
        {QStringLiteral("scissors"), QStringLiteral("\u2702")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("pause.fill"), QStringLiteral("\u275A\u275A")},
        {QStringLiteral("heart"), QStringLiteral("\u2665")},
        {QStringLiteral("star"), QStringLiteral("\u2605")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("minus"), QStringLiteral("\u2212")},
        {QStringLiteral("bolt"), QStringLiteral("\u26A1")},
        {QStringLiteral("info"), QStringLiteral("i")},
    };
    return glyphs;
}

// Points and rectangles in units of the symbol size around the centre.
struct Unit
{
    // The box's centre in painter coordinates; `s` below is the symbol's size, the length of one
    // unit.
    QPointF c;
    double s;
    // Negative y lies above the centre. With the centre at (50, 50) and a size of 20, at(0.12,
    // -0.32) is (52.4, 43.6).
    [[nodiscard]] QPointF at(double x, double y) const { return {c.x() + x * s, c.y() + y * s}; }
    // `x` and `y` give the top left corner, not the middle. With the same centre and size,
    // rect(-0.4, -0.4, 0.8, 0.8) starts at (42, 42) and is 16 by 16, thus centred.
    [[nodiscard]] QRectF rect(double x, double y, double w, double h) const { return {at(x, y), QSizeF(w * s, h * s)}; }
};

using Drawing = std::function<void(QPainter&, const Unit&)>;

// The defaults give a centred square; with another `side`, `x` and `y` must be passed too, since
// the square does not recentre itself. The corner radius follows the symbol's size and not `side`,
// so small squares look rounder.
void roundedSquare(QPainter& p, const Unit& u, double x = -0.4, double y = -0.4, double side = 0.8)
{
    p.drawRoundedRect(u.rect(x, y, side, side), u.s * 0.12, u.s * 0.12);
}

void diagonalArrow(QPainter& p, const Unit& u, bool towardsBottomRight)
{
    // Multiplying both coordinates by -1 turns the whole arrow half a circle about the centre, so
    // one set of numbers serves both directions. The tip at 0.17 keeps it well inside the
    // surrounding square, whose edge is at 0.4.
    const double d = towardsBottomRight ? 1 : -1;
    const QPointF tip = u.at(0.17 * d, 0.17 * d);
    p.drawLine(u.at(-0.17 * d, -0.17 * d), tip);
    p.drawLine(tip, u.at(0.17 * d, -0.02 * d));
    p.drawLine(tip, u.at(-0.02 * d, 0.17 * d));
}

void arrowToLine(QPainter& p, const Unit& u, bool up)
{
    // The coordinates describe the downward arrow, and -1 mirrors them vertically. Up therefore
    // means a line at y -0.42 and a tip at -0.3; the gap of 0.12 keeps the tip apart from the
    // line.
    const double d = up ? -1 : 1;
    p.drawLine(u.at(-0.3, 0.42 * d), u.at(0.3, 0.42 * d));
    p.drawLine(u.at(0, -0.35 * d), u.at(0, 0.3 * d));
    p.drawLine(u.at(0, 0.3 * d), u.at(-0.2, 0.1 * d));
    p.drawLine(u.at(0, 0.3 * d), u.at(0.2, 0.1 * d));
}

// Alignment: a guide line and two bars of different length against it.
void align(QPainter& p, const Unit& u, bool horizontal, int edge)
{
    const QColor ink = p.pen().color();
    // `edge` is 0 for left or top, 1 for the centre and 2 for right or bottom. The guide sits at
    // that position along the bars' direction.
    const double guide = edge == 0 ? -0.42 : edge == 1 ? 0.0 : 0.42;
    const double lengths[] = {0.7, 0.45};
    for (int i = 0; i < 2; ++i) {
        const double l = lengths[i];
        // Places the bar so that it touches the guide or is centred on it. For `edge` 2 the 0.7
        // bar starts at 0.42 - 0.7 = -0.28 and ends on the guide; for 1 it runs from -0.35 to
        // 0.35.
        const double start = edge == 0 ? guide : edge == 1 ? -l / 2 : guide - l;
        const double across = -0.25 + i * 0.32;
        // Swapping position and extent turns horizontal bars into vertical ones, so the same
        // lengths serve both. The bars are 0.2 thick and start at -0.25 and 0.07, which leaves
        // 0.12 between them.
        const QRectF bar = horizontal ? u.rect(start, across, l, 0.2) : u.rect(across, start, 0.2, l);
        p.fillRect(bar, ink);
    }
    // The guide runs at right angles to the bars: vertical when they are horizontal.
    if (horizontal)
        p.drawLine(u.at(guide, -0.45), u.at(guide, 0.45));
    else
        p.drawLine(u.at(-0.45, guide), u.at(0.45, guide));
}

const QHash<QString, Drawing>& panelDrawings()
{
    // Built once, on first use. The functions capture nothing and work solely from their
    // arguments, so they can be kept for the life of the program.
    static const QHash<QString, Drawing> drawings{
        {QStringLiteral("chevron.left"),
         [](QPainter& p, const Unit& u) {
             p.drawLine(u.at(0.12, -0.32), u.at(-0.18, 0));
             p.drawLine(u.at(-0.18, 0), u.at(0.12, 0.32));
         }},
        {QStringLiteral("person"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, -0.2), u.s * 0.17, u.s * 0.17);
             // The shoulders are the upper half of an ellipse. Its rectangle extends down to 0.75,
             // but the arc stops at the middle, 0.4, so the figure stays within the symbol.
             p.drawArc(u.rect(-0.35, 0.05, 0.7, 0.7), 0, 180 * 16);
         }},
        {QStringLiteral("message"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.rect(-0.45, -0.35, 0.9, 0.62));
             p.drawLine(u.at(-0.22, 0.22), u.at(-0.32, 0.42));
             p.drawLine(u.at(-0.32, 0.42), u.at(-0.05, 0.26));
         }},
        {QStringLiteral("scroll"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.3, -0.42, 0.6, 0.84), u.s * 0.1, u.s * 0.1);
             // Three text lines on the page. This picture differs from the dwell symbol of the
             // same name, which is a double-headed arrow.
             for (double y : {-0.2, 0.0, 0.2})
                 p.drawLine(u.at(-0.15, y), u.at(0.15, y));
         }},
        {QStringLiteral("doc.on.doc"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.38, -0.42, 0.5, 0.62), u.s * 0.08, u.s * 0.08);
             p.drawRoundedRect(u.rect(-0.12, -0.2, 0.5, 0.62), u.s * 0.08, u.s * 0.08);
         }},
        {QStringLiteral("doc.on.clipboard"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.32, -0.36, 0.64, 0.8), u.s * 0.08, u.s * 0.08);
             p.drawRoundedRect(u.rect(-0.14, -0.45, 0.28, 0.16), u.s * 0.05, u.s * 0.05);
             p.drawLine(u.at(-0.16, 0.0), u.at(0.16, 0.0));
             p.drawLine(u.at(-0.16, 0.18), u.at(0.16, 0.18));
         }},
        {QStringLiteral("magnifyingglass"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(-0.08, -0.08), u.s * 0.27, u.s * 0.27);
             // The handle starts 0.2 from the lens's centre on both axes, about 0.283 away and so
             // just outside the radius of 0.27.
             p.drawLine(u.at(0.12, 0.12), u.at(0.4, 0.4));
         }},
        {QStringLiteral("camera"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.45, -0.25, 0.9, 0.6), u.s * 0.1, u.s * 0.1);
             p.drawRect(u.rect(-0.15, -0.35, 0.3, 0.1));
             p.drawEllipse(u.at(0, 0.05), u.s * 0.17, u.s * 0.17);
         }},
        {QStringLiteral("camera.viewfinder"),
         [](QPainter& p, const Unit& u) {
             // `x` and `y` are signs that select a corner, and each corner gets two strokes
             // running inwards. For 1 and -1, the top right, they go from (0.42, -0.42) to (0.22,
             // -0.42) and to (0.42, -0.22).
             for (double x : {-1.0, 1.0})
                 for (double y : {-1.0, 1.0}) {
                     p.drawLine(u.at(0.42 * x, 0.42 * y), u.at(0.22 * x, 0.42 * y));
                     p.drawLine(u.at(0.42 * x, 0.42 * y), u.at(0.42 * x, 0.22 * y));
                 }
             p.drawEllipse(u.at(0, 0), u.s * 0.14, u.s * 0.14);
         }},
        {QStringLiteral("globe"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, 0), u.s * 0.42, u.s * 0.42);
             // The meridians: as tall as the globe but narrower, so this ellipse touches the rim
             // at the poles.
             p.drawEllipse(u.at(0, 0), u.s * 0.18, u.s * 0.42);
             p.drawLine(u.at(-0.42, 0), u.at(0.42, 0));
         }},
        {QStringLiteral("safari"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, 0), u.s * 0.42, u.s * 0.42);
             QPainterPath needle;
             // A slim rhombus whose opposite corners mirror each other through the centre. Its
             // long axis points to the upper right.
             needle.moveTo(u.at(0.2, -0.2));
             needle.lineTo(u.at(0.06, 0.06));
             needle.lineTo(u.at(-0.2, 0.2));
             needle.lineTo(u.at(-0.06, -0.06));
             needle.closeSubpath();
             p.fillPath(needle, p.pen().color());
         }},
        {QStringLiteral("hand.thumbsup"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.2, -0.05, 0.55, 0.45), u.s * 0.1, u.s * 0.1);
             p.drawRect(u.rect(-0.42, -0.02, 0.14, 0.42));
             p.drawLine(u.at(-0.1, -0.05), u.at(0.0, -0.42));
             p.drawLine(u.at(0.0, -0.42), u.at(0.12, -0.05));
         }},
        {QStringLiteral("lightbulb"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, -0.12), u.s * 0.27, u.s * 0.27);
             p.drawLine(u.at(-0.12, 0.25), u.at(0.12, 0.25));
             p.drawLine(u.at(-0.1, 0.38), u.at(0.1, 0.38));
         }},
        {QStringLiteral("bell"),
         [](QPainter& p, const Unit& u) {
             QPainterPath bell;
             bell.moveTo(u.at(-0.36, 0.25));
             // Both curves meet at the top with control points at the same height, -0.38, so the
             // dome is flat there and shows no kink. Closing the path draws the lower rim.
             bell.cubicTo(u.at(-0.25, 0.1), u.at(-0.32, -0.38), u.at(0, -0.38));
             bell.cubicTo(u.at(0.32, -0.38), u.at(0.25, 0.1), u.at(0.36, 0.25));
             bell.closeSubpath();
             p.drawPath(bell);
             p.drawLine(u.at(-0.08, 0.37), u.at(0.08, 0.37));
         }},
        {QStringLiteral("trash"),
         [](QPainter& p, const Unit& u) {
             p.drawLine(u.at(-0.38, -0.28), u.at(0.38, -0.28));
             p.drawLine(u.at(-0.12, -0.4), u.at(0.12, -0.4));
             p.drawRoundedRect(u.rect(-0.28, -0.2, 0.56, 0.62), u.s * 0.06, u.s * 0.06);
         }},
        {QStringLiteral("checklist"),
         [](QPainter& p, const Unit& u) {
             // `y` is the middle of a row: the tick dips 0.08 below it and rises to 0.1 above,
             // while the line beside it stays level.
             for (double y : {-0.3, 0.0, 0.3}) {
                 p.drawLine(u.at(-0.42, y), u.at(-0.32, y + 0.08));
                 p.drawLine(u.at(-0.32, y + 0.08), u.at(-0.16, y - 0.1));
                 p.drawLine(u.at(-0.02, y), u.at(0.42, y));
             }
         }},
        {QStringLiteral("minus.circle"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, 0), u.s * 0.42, u.s * 0.42);
             p.drawLine(u.at(-0.2, 0), u.at(0.2, 0));
         }},
        {QStringLiteral("circle.lefthalf.filled"),
         [](QPainter& p, const Unit& u) {
             p.drawEllipse(u.at(0, 0), u.s * 0.4, u.s * 0.4);
             QPainterPath half;
             // The path starts where the arc does, at the top, so arcTo adds no connecting line.
             // Sweeping 180 degrees counterclockwise from 90 follows the left side to the bottom,
             // and closing the path runs back up the diameter.
             half.moveTo(u.at(0, -0.4));
             half.arcTo(u.rect(-0.4, -0.4, 0.8, 0.8), 90, 180);
             half.closeSubpath();
             p.fillPath(half, p.pen().color());
         }},
        {QStringLiteral("square.grid.2x2"),
         [](QPainter& p, const Unit& u) {
             // The values are left and top edges. Squares of 0.36 from -0.42 and 0.06 end at -0.06
             // and 0.42, which centres the grid with a gap of 0.12.
             for (double x : {-0.42, 0.06})
                 for (double y : {-0.42, 0.06})
                     roundedSquare(p, u, x, y, 0.36);
         }},
        {QStringLiteral("rectangle.3.group"),
         [](QPainter& p, const Unit& u) {
             p.drawRoundedRect(u.rect(-0.45, -0.35, 0.9, 0.32), u.s * 0.06, u.s * 0.06);
             // The two lower boxes, 0.42 wide with 0.06 between them, together match the 0.9 width
             // of the upper one.
             p.drawRoundedRect(u.rect(-0.45, 0.05, 0.42, 0.3), u.s * 0.06, u.s * 0.06);
             p.drawRoundedRect(u.rect(0.03, 0.05, 0.42, 0.3), u.s * 0.06, u.s * 0.06);
         }},
        {QStringLiteral("arrow.down.right.square"),
         [](QPainter& p, const Unit& u) {
             roundedSquare(p, u);
             diagonalArrow(p, u, true);
         }},
        {QStringLiteral("arrow.up.left.square"),
         [](QPainter& p, const Unit& u) {
             roundedSquare(p, u);
             diagonalArrow(p, u, false);
         }},
        {QStringLiteral("square.dashed"),
         [](QPainter& p, const Unit& u) {
             // Changing a copy of the current pen keeps the caller's colour and width.
             QPen pen = p.pen();
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             roundedSquare(p, u);
         }},
        {QStringLiteral("square.on.square.dashed"),
         [](QPainter& p, const Unit& u) {
             // The solid square has to come first: the dashed pen set next stays in force for
             // whatever is drawn after it.
             roundedSquare(p, u, -0.1, -0.1, 0.52);
             QPen pen = p.pen();
             pen.setStyle(Qt::DashLine);
             p.setPen(pen);
             roundedSquare(p, u, -0.42, -0.42, 0.52);
         }},
        {QStringLiteral("plus.square"),
         [](QPainter& p, const Unit& u) {
             roundedSquare(p, u);
             p.drawLine(u.at(-0.2, 0), u.at(0.2, 0));
             p.drawLine(u.at(0, -0.2), u.at(0, 0.2));
         }},
        {QStringLiteral("checkmark.rectangle.stack"),
         [](QPainter& p, const Unit& u) {
             // A single line above the card stands for the one behind it.
             p.drawLine(u.at(-0.3, -0.42), u.at(0.3, -0.42));
             p.drawRoundedRect(u.rect(-0.42, -0.3, 0.84, 0.68), u.s * 0.08, u.s * 0.08);
             p.drawLine(u.at(-0.16, 0.04), u.at(-0.04, 0.16));
             p.drawLine(u.at(-0.04, 0.16), u.at(0.18, -0.08));
         }},
        {QStringLiteral("arrow.up.to.line"), [](QPainter& p, const Unit& u) { arrowToLine(p, u, true); }},
        {QStringLiteral("arrow.down.to.line"), [](QPainter& p, const Unit& u) { arrowToLine(p, u, false); }},
        {QStringLiteral("align.horizontal.left"), [](QPainter& p, const Unit& u) { align(p, u, true, 0); }},
        {QStringLiteral("align.horizontal.center"), [](QPainter& p, const Unit& u) { align(p, u, true, 1); }},
        {QStringLiteral("align.horizontal.right"), [](QPainter& p, const Unit& u) { align(p, u, true, 2); }},
        {QStringLiteral("align.vertical.top"), [](QPainter& p, const Unit& u) { align(p, u, false, 0); }},
        {QStringLiteral("align.vertical.center"), [](QPainter& p, const Unit& u) { align(p, u, false, 1); }},
        {QStringLiteral("align.vertical.bottom"), [](QPainter& p, const Unit& u) { align(p, u, false, 2); }},
    };
    return drawings;
}

} // namespace

bool isPanelSymbol(const QString& name)
{
    return panelTextGlyphs().contains(name) || panelDrawings().contains(name);
}

bool drawPanelSymbol(QPainter& p, const QString& name, const QRectF& box, double size)
{
    // The iterator comes from the shared static table, so the function can be called in place
    // without copying it.
    if (const auto it = panelDrawings().constFind(name); it != panelDrawings().cend()) {
        (*it)(p, Unit{box.center(), size});
        return true;
    }
    if (const auto it = panelTextGlyphs().constFind(name); it != panelTextGlyphs().cend()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Text of more than one character is set at 0.6 of the size: at 20, "pause.fill" gets 12
        // pixels and the others 20. The count is in UTF-16 units, so a single character outside
        // the basic plane would be shrunk as well. The minimum of 1 keeps the size valid for Qt.
        font.setPixelSize(std::max(1, qRound(it->size() > 1 ? size * 0.6 : size)));
        // Lets the text follow the stroke weight the caller chose for drawings. At size 20, a pen
        // of 2 or wider selects the heavier font.
        font.setWeight(p.pen().widthF() >= size * 0.1 ? QFont::DemiBold : QFont::Normal);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, *it);
        return true;
    }
    // A name in neither table leaves the painter untouched, so the caller can go on to try
    // something else.
    return false;
}

} // namespace SymbolGlyphs::detail
