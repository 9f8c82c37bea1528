/*
 * Turns a symbol name into strokes, fills or a character on the caller's painter. drawHubSymbol
 * compares the name with the drawn symbols first and calls a small helper for the match; the
 * remaining names are looked up in a glyph table and set as text in DejaVu Sans. The helpers place
 * everything as fractions of the size around the box's centre and take their ink from the current
 * pen. Some of them leave another pen, brush or font on the painter, so a caller that goes on
 * drawing must save and restore its state.
 */
#include "keyboard/symbolglyphs_p.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace SymbolGlyphs::detail {

namespace {

// Symbols the fonts we ship draw well enough.
const QHash<QString, QString>& hubTextGlyphs()
{
    // Built on the first call and shared from then on, so the returned reference stays valid while
    // the program runs. Several names may share one character, as "ellipsis" and "ellipsis.circle"
    // do.
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("bolt.fill"), QStringLiteral("\u26A1")},
        {QStringLiteral("theatermasks"), QStringLiteral("\u263A")},
        {QStringLiteral("text.append"), QStringLiteral("\u2261")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("flame"), QStringLiteral("\u2668")},
        // The content pages' row and toolbar symbols.
        {QStringLiteral("ellipsis"), QStringLiteral("\u22EF")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("\u22EF")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u2750")},
        {QStringLiteral("pencil"), QStringLiteral("\u270E")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("\u21C5")},
        {QStringLiteral("arrow.up.arrow.down.circle.fill"), QStringLiteral("\u21C5")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21B6")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("\u21B3")},
        {QStringLiteral("plus.circle"), QStringLiteral("\u2295")},
        {QStringLiteral("minus.circle"), QStringLiteral("\u2296")},
        {QStringLiteral("star"), QStringLiteral("\u2606")},
        {QStringLiteral("star.fill"), QStringLiteral("\u2605")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("\u2630")},
        // The sign-in window's buttons.
        {QStringLiteral("envelope"), QStringLiteral("\u2709")},
        {QStringLiteral("arrow.uturn.left"), QStringLiteral("\u21B6")},
    };
    return glyphs;
}

// Filled parts ask for their ink here. Read it before switching the pen to white, or the fill
// turns white too.
QColor penColour(const QPainter& p) { return p.pen().color(); }

void drawBars(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const double w = s * 0.18;
    // The bars stand on a common base line. As y grows downwards, each rectangle starts at the
    // base minus its height: the 0.8 bar spans from 0.4 `s` above the centre to 0.4 below.
    const double base = c.y() + s * 0.4;
    const double heights[] = {0.45, 0.8, 0.6};
    for (int i = 0; i < 3; ++i) {
        // Steps of 0.29 with bars 0.18 wide leave gaps of 0.11, and the row runs from -0.38 to
        // 0.38, so it stays centred. A change to one of these numbers needs the others adjusted.
        const double x = c.x() - s * 0.38 + i * s * 0.29;
        p.fillRect(QRectF(x, base - s * heights[i], w, s * heights[i]), penColour(p));
    }
}

void drawWaveform(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const double heights[] = {0.25, 0.55, 0.85, 0.45, 0.7, 0.3};
    for (int i = 0; i < 6; ++i) {
        // Six strokes, five steps of 0.168, cover 0.84 of the size and end at 0.42 right of the
        // centre. Each height is halved because the stroke extends equally above and below the
        // middle.
        const double x = c.x() - s * 0.42 + i * s * 0.168;
        p.drawLine(QPointF(x, c.y() - s * heights[i] / 2), QPointF(x, c.y() + s * heights[i] / 2));
    }
}

void drawBook(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const QRectF cover(c.x() - s * 0.33, c.y() - s * 0.42, s * 0.66, s * 0.84);
    p.drawRoundedRect(cover, s * 0.06, s * 0.06);
    // The spine, a line parallel to the cover's left edge.
    p.drawLine(QPointF(cover.left() + s * 0.14, cover.top()), QPointF(cover.left() + s * 0.14, cover.bottom()));
}

void drawGrid(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const double cell = s * 0.26, gap = s * 0.08;
    // Half the total extent is subtracted to centre the grid. At size 100 the cells are 26 and the
    // gaps 8, so it measures 94 by 60 and the columns start 47 and 13 left of the centre and 21
    // right of it.
    const double left = c.x() - (3 * cell + 2 * gap) / 2, top = c.y() - (2 * cell + gap) / 2;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(left + col * (cell + gap), top + row * (cell + gap), cell, cell), s * 0.04, s * 0.04);
}

void drawCircledText(QPainter& p, const QRectF& box, double s, const QString& text, bool filled)
{
    const QPointF c = box.center();
    const double r = s * 0.44;
    if (filled) {
        p.setBrush(penColour(p));
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
    } else {
        p.drawEllipse(c, r, r);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    // The letter is smaller than its circle: at size 20 the circle is 17.6 across and the font 12
    // pixels. The lower bound of 1 matters because Qt rejects a pixel size of zero or less.
    font.setPixelSize(std::max(1, qRound(s * 0.62)));
    font.setBold(true);
    p.setFont(font);
    if (filled)
        p.setPen(QPen(Qt::white, p.pen().widthF()));
    // The text rectangle is the square around the circle, so centring in it also centres the
    // letter in the circle.
    p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, text);
}

void drawCheckCircle(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const double r = s * 0.44;
    // The disc takes the pen's colour as its brush, which has to happen before the white pen is
    // set below.
    p.setBrush(penColour(p));
    p.drawEllipse(c, r, r);
    // Cleared before the tick, because drawPath also fills an open path with the current brush.
    p.setBrush(Qt::NoBrush);
    // The tick's width follows the size but never drops below 1.2: size 10 gives 1.2, size 20
    // gives 2. This pen stays on the painter afterwards.
    QPen white(Qt::white, std::max(1.2, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(white);
    QPainterPath tick;
    tick.moveTo(c.x() - r * 0.45, c.y() + r * 0.02);
    tick.lineTo(c.x() - r * 0.1, c.y() + r * 0.35);
    tick.lineTo(c.x() + r * 0.48, c.y() - r * 0.3);
    p.drawPath(tick);
}

void drawFlame(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    QPainterPath flame;
    // Three curves run from the tip down the right side, across the bottom and up the left side.
    // The last one ends exactly at the tip, so the path needs no explicit close.
    flame.moveTo(c.x(), c.y() - s * 0.48);
    flame.cubicTo(c.x() + s * 0.1, c.y() - s * 0.2, c.x() + s * 0.4, c.y() - s * 0.05, c.x() + s * 0.3, c.y() + s * 0.22);
    flame.cubicTo(c.x() + s * 0.22, c.y() + s * 0.45, c.x() - s * 0.22, c.y() + s * 0.45, c.x() - s * 0.3, c.y() + s * 0.22);
    flame.cubicTo(c.x() - s * 0.38, c.y() - s * 0.02, c.x() - s * 0.12, c.y() - s * 0.12, c.x(), c.y() - s * 0.48);
    p.fillPath(flame, penColour(p));
}

void drawTrophy(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    QPainterPath cup;
    cup.moveTo(c.x() - s * 0.3, c.y() - s * 0.42);
    cup.lineTo(c.x() + s * 0.3, c.y() - s * 0.42);
    cup.cubicTo(c.x() + s * 0.3, c.y() + s * 0.05, c.x() + s * 0.1, c.y() + s * 0.12, c.x(), c.y() + s * 0.12);
    cup.cubicTo(c.x() - s * 0.1, c.y() + s * 0.12, c.x() - s * 0.3, c.y() + s * 0.05, c.x() - s * 0.3, c.y() - s * 0.42);
    p.fillPath(cup, penColour(p));
    // The handles are half ellipses. Starting at 90 degrees and sweeping 180 counterclockwise
    // gives the left half; starting at -90 gives the right half, and so both bulge away from the
    // cup.
    p.drawArc(QRectF(c.x() - s * 0.46, c.y() - s * 0.36, s * 0.25, s * 0.28), 90 * 16, 180 * 16);
    p.drawArc(QRectF(c.x() + s * 0.21, c.y() - s * 0.36, s * 0.25, s * 0.28), -90 * 16, 180 * 16);
    // The stem begins where the cup's curves meet, at 0.12, and ends on top of the foot, at 0.32.
    p.drawLine(QPointF(c.x(), c.y() + s * 0.12), QPointF(c.x(), c.y() + s * 0.32));
    p.fillRect(QRectF(c.x() - s * 0.2, c.y() + s * 0.32, s * 0.4, s * 0.1), penColour(p));
}

void drawMicFill(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    const QRectF capsule(c.x() - s * 0.16, c.y() - s * 0.45, s * 0.32, s * 0.58);
    p.setBrush(penColour(p));
    // The corner radius is half the capsule's width, which makes both ends fully round.
    p.drawRoundedRect(capsule, s * 0.16, s * 0.16);
    p.setBrush(Qt::NoBrush);
    const QRectF cradle(c.x() - s * 0.28, c.y() - s * 0.3, s * 0.56, s * 0.56);
    // From 180 degrees, sweeping another 180, the arc passes through the bottom: only the lower
    // half of the square is drawn, open towards the capsule.
    p.drawArc(cradle, 180 * 16, 180 * 16);
    p.drawLine(QPointF(c.x(), cradle.bottom()), QPointF(c.x(), c.y() + s * 0.42));
    p.drawLine(QPointF(c.x() - s * 0.16, c.y() + s * 0.42), QPointF(c.x() + s * 0.16, c.y() + s * 0.42));
}

void drawMagnifier(QPainter& p, const QRectF& box, double s, bool circled)
{
    const QPointF c = box.center();
    // The circled form is a filled disc with a white lens on it. The brush is taken from the pen
    // before the pen turns white; only the colour changes, so the stroke keeps its width and caps.
    if (circled) {
        p.setBrush(penColour(p));
        p.drawEllipse(c, s * 0.5, s * 0.5);
        p.setBrush(Qt::NoBrush);
        QPen white = p.pen();
        white.setColor(Qt::white);
        p.setPen(white);
        // Shrinks the lens to fit in the disc. At size 20 the disc has radius 10; with 12.4 left
        // for the lens, the handle ends 4.96 right of and below the centre, about 7 away.
        s *= 0.62;
    }
    const QPointF lens(c.x() - s * 0.08, c.y() - s * 0.08);
    p.drawEllipse(lens, s * 0.28, s * 0.28);
    // An offset of 0.2 on both axes is about 0.283 from the lens's centre, so the handle starts at
    // the rim, whose radius is 0.28.
    p.drawLine(QPointF(lens.x() + s * 0.2, lens.y() + s * 0.2), QPointF(c.x() + s * 0.4, c.y() + s * 0.4));
}

void drawLaptop(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    p.drawRoundedRect(QRectF(c.x() - s * 0.32, c.y() - s * 0.32, s * 0.64, s * 0.44), s * 0.05, s * 0.05);
    p.drawLine(QPointF(c.x() - s * 0.46, c.y() + s * 0.24), QPointF(c.x() + s * 0.46, c.y() + s * 0.24));
}

void drawTrash(QPainter& p, const QRectF& box, double s)
{
    const QPointF c = box.center();
    p.drawLine(QPointF(c.x() - s * 0.38, c.y() - s * 0.3), QPointF(c.x() + s * 0.38, c.y() - s * 0.3));
    p.drawLine(QPointF(c.x() - s * 0.12, c.y() - s * 0.42), QPointF(c.x() + s * 0.12, c.y() - s * 0.42));
    // Left open at the top, where the lid line closes the shape visually. The sides taper from
    // 0.28 to 0.22.
    QPainterPath can;
    can.moveTo(c.x() - s * 0.28, c.y() - s * 0.2);
    can.lineTo(c.x() - s * 0.22, c.y() + s * 0.44);
    can.lineTo(c.x() + s * 0.22, c.y() + s * 0.44);
    can.lineTo(c.x() + s * 0.28, c.y() - s * 0.2);
    p.drawPath(can);
}

} // namespace

bool isHubSymbol(const QString& name)
{
    // The names with a helper of their own. A name added here needs a branch in drawHubSymbol and
    // the reverse: listed only here it counts as known but is not drawn, and with only a branch it
    // is drawn but reported as unknown.
    static const QStringList drawn{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass.circle.fill"),
                                   QStringLiteral("trash"), QStringLiteral("chart.bar"), QStringLiteral("waveform"), QStringLiteral("text.book.closed"),
                                   QStringLiteral("square.grid.3x2"), QStringLiteral("questionmark.circle"),
                                   QStringLiteral("checkmark.circle.fill"), QStringLiteral("flame.fill"),
                                   QStringLiteral("trophy.fill"), QStringLiteral("mic.fill"),
                                   QStringLiteral("laptopcomputer"), QStringLiteral("g.circle.fill")};
    return hubTextGlyphs().contains(name) || drawn.contains(name);
}

bool drawHubSymbol(QPainter& p, const QString& name, const QRectF& box, double s)
{
    // The comparison in the last argument is true just for the circled variant, the other name
    // this branch accepts.
    if (name == u"magnifyingglass" || name == u"magnifyingglass.circle.fill")
        drawMagnifier(p, box, s, name != u"magnifyingglass");
    else if (name == u"trash")
        drawTrash(p, box, s);
    else if (name == u"chart.bar")
        drawBars(p, box, s);
    else if (name == u"waveform")
        drawWaveform(p, box, s);
    else if (name == u"text.book.closed")
        drawBook(p, box, s);
    else if (name == u"square.grid.3x2")
        drawGrid(p, box, s);
    else if (name == u"questionmark.circle")
        drawCircledText(p, box, s, QStringLiteral("?"), false);
    else if (name == u"checkmark.circle.fill")
        drawCheckCircle(p, box, s);
    else if (name == u"flame.fill")
        drawFlame(p, box, s);
    else if (name == u"trophy.fill")
        drawTrophy(p, box, s);
    else if (name == u"mic.fill")
        drawMicFill(p, box, s);
    else if (name == u"laptopcomputer")
        drawLaptop(p, box, s);
    else if (name == u"g.circle.fill")
        drawCircledText(p, box, s, QStringLiteral("G"), false);
    else if (const auto it = hubTextGlyphs().constFind(name); it != hubTextGlyphs().cend()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // Rounded to whole pixels with 1 as the least: a size of 0.4 would otherwise round to 0,
        // which Qt does not accept.
        font.setPixelSize(std::max(1, qRound(s)));
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, *it);
    } else
        return false;
    return true;
}

} // namespace SymbolGlyphs::detail
