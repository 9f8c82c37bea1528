/*
 * Paints a symbol, chosen by its name, around the centre of a box. draw() sets one pen and no
 * brush, then offers the name to the detail drawers, to the shapes drawn here, and last to a font,
 * stopping at the first that takes it. The shape helpers read colour and stroke from the painter's
 * pen, so they rely on draw() having set it. isKnown() spells out the same choices without
 * painting, so a name added to one has to be added to the other.
 */
#include "keyboard/symbolglyphs.h"

#include "keyboard/symbolglyphs_p.h"

#include <QColor>
#include <QFont>
#include <QHash>

#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace SymbolGlyphs {

namespace {

const QHash<QString, QString>& textGlyphs()
{
    // Built on the first call and kept for the life of the process, which is why a reference can
    // be returned.
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("delete.left"), QStringLiteral("\u232B")},
        {QStringLiteral("arrow.right.to.line"), QStringLiteral("\u21E5")},
        {QStringLiteral("capslock"), QStringLiteral("\u21EA")},
        {QStringLiteral("return"), QStringLiteral("\u21A9")},
        {QStringLiteral("shift"), QStringLiteral("\u21E7")},
        {QStringLiteral("control"), QStringLiteral("\u2303")},
        {QStringLiteral("option"), QStringLiteral("\u2325")},
        {QStringLiteral("command"), QStringLiteral("\u2318")},
        {QStringLiteral("arrowtriangle.left.fill"), QStringLiteral("\u25C0")},
        {QStringLiteral("arrowtriangle.right.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("arrowtriangle.up.fill"), QStringLiteral("\u25B2")},
        {QStringLiteral("arrowtriangle.down.fill"), QStringLiteral("\u25BC")},
        {QStringLiteral("sun.min"), QStringLiteral("\u263C")},
        {QStringLiteral("sun.max"), QStringLiteral("\u2600")},
        {QStringLiteral("backward.fill"), QStringLiteral("\u25C0\u25C0")},
        {QStringLiteral("forward.fill"), QStringLiteral("\u25B6\u25B6")},
        {QStringLiteral("playpause.fill"), QStringLiteral("\u25B6\u275A\u275A")},
        {QStringLiteral("hand.raised"), QStringLiteral("\u270B")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("\u21BB")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2716")},
    };
    return glyphs;
}

// Every measure is a fraction of `size` from the box centre. With size 20 and the centre at x 50,
// the body runs from 39 to 48.6 and the mark beside it from 53 to 60.
void drawSpeaker(QPainter& p, const QRectF& box, double size, const QString& name)
{
    const double s = size;
    const QPointF c = box.center();
    const double left = c.x() - s * 0.55;
    QPainterPath body;
    body.moveTo(left, c.y() - s * 0.15);
    body.lineTo(left + s * 0.2, c.y() - s * 0.15);
    body.lineTo(left + s * 0.48, c.y() - s * 0.4);
    body.lineTo(left + s * 0.48, c.y() + s * 0.4);
    body.lineTo(left + s * 0.2, c.y() + s * 0.15);
    body.lineTo(left, c.y() + s * 0.15);
    body.closeSubpath();
    p.fillPath(body, p.pen().color());
    const double x = left + s * 0.7;
    // The name picks the mark: "slash" gives a cross, "plus" a plus, and any other speaker name a
    // single level bar.
    if (name.contains(u"slash")) {
        p.drawLine(QPointF(x, c.y() - s * 0.2), QPointF(x + s * 0.35, c.y() + s * 0.2));
        p.drawLine(QPointF(x, c.y() + s * 0.2), QPointF(x + s * 0.35, c.y() - s * 0.2));
    } else {
        p.drawLine(QPointF(x, c.y()), QPointF(x + s * 0.35, c.y()));
        if (name.contains(u"plus"))
            p.drawLine(QPointF(x + s * 0.175, c.y() - s * 0.175), QPointF(x + s * 0.175, c.y() + s * 0.175));
    }
}

void drawLock(QPainter& p, const QRectF& box, double size)
{
    const QPointF c = box.center();
    const QRectF body(c.x() - size * 0.4, c.y() - size * 0.1, size * 0.8, size * 0.6);
    p.fillRect(body, p.pen().color());
    const QRectF shackle(c.x() - size * 0.25, c.y() - size * 0.5, size * 0.5, size * 0.6);
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // is the upper half of the ellipse. The two lines below carry its ends down to the body.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
}

void drawKeyboard(QPainter& p, const QRectF& box, double size)
{
    const QPointF c = box.center();
    const double w = size * 1.35;
    const double h = size * 0.85;
    const QRectF outline(c.x() - w / 2, c.y() - h / 2, w, h);
    p.drawRoundedRect(outline, size * 0.12, size * 0.12);
    // The outline is eight cells wide. Keys start at 1, 2.25, 3.5, 4.75 and 6 cells and are 0.7
    // wide, so the last ends at 6.7, inside the frame.
    const double cell = w / 8;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            p.fillRect(QRectF(outline.left() + cell * (1 + col * 1.25), outline.top() + h * (0.2 + row * 0.24),
                              cell * 0.7, h * 0.14),
                       p.pen().color());
    // From 2.1 to 5.9 cells, which centres the long bar on the middle of the outline at 4.
    p.fillRect(QRectF(outline.left() + cell * 2.1, outline.top() + h * 0.7, cell * 3.8, h * 0.13), p.pen().color());
}

// A circle holding a stroke and a dot: "!" (the error notice) with the dot below, "i" (the
// detail glyph beside it) with the dot above. Drawn, because the fonts we ship have no circled
// "i" and the two must never look alike.
void drawCircledMark(QPainter& p, const QRectF& box, double size, bool dotAbove)
{
    const QPointF c = box.center();
    const double r = size * 0.42;
    p.drawEllipse(c, r, r);
    // Mirrors the mark about the centre. At size 20 the radius is 8.4: with the dot below, the
    // stroke runs from 4.62 above the centre to 0.84 below it, and the dot sits 4.03 below.
    const double sign = dotAbove ? -1.0 : 1.0;
    p.drawLine(QPointF(c.x(), c.y() - sign * r * 0.55), QPointF(c.x(), c.y() + sign * r * 0.1));
    // Set only after the ring is drawn, which would otherwise be filled and hide the mark, and
    // cleared again once the dot is done.
    p.setBrush(p.pen().color());
    // The dot follows the stroke when that is heavy: at size 20 a bold pen of 2 gives a radius of
    // 1.2, while a normal pen of 1.4 gives 0.84 and the floor of 1 applies.
    const double dot = std::max(p.pen().widthF() * 0.6, size * 0.05);
    p.drawEllipse(QPointF(c.x(), c.y() + sign * r * 0.48), dot, dot);
    p.setBrush(Qt::NoBrush);
}

// A microphone: capsule, cradle and stand.
void drawMicrophone(QPainter& p, const QRectF& box, double size)
{
    const QPointF c = box.center();
    // The corner radius is half the capsule's width, so both ends are full half circles.
    const QRectF capsule(c.x() - size * 0.16, c.y() - size * 0.45, size * 0.32, size * 0.58);
    p.drawRoundedRect(capsule, size * 0.16, size * 0.16);
    const QRectF cradle(c.x() - size * 0.28, c.y() - size * 0.3, size * 0.56, size * 0.56);
    // Starts at nine o'clock and runs anticlockwise, giving the lower half, open at the top around
    // the capsule.
    p.drawArc(cradle, 180 * 16, 180 * 16);
    p.drawLine(QPointF(c.x(), cradle.bottom()), QPointF(c.x(), c.y() + size * 0.42));
    p.drawLine(QPointF(c.x() - size * 0.16, c.y() + size * 0.42), QPointF(c.x() + size * 0.16, c.y() + size * 0.42));
}

} // namespace

// Anything beginning with "speaker." counts as known, as draw() also goes by that prefix alone.
bool isKnown(const QString& name)
{
    return textGlyphs().contains(name) || detail::isHubSymbol(name) || detail::isPanelSymbol(name) || detail::isDwellSymbol(name) || name.startsWith(u"speaker.") || name == u"lock.fill" || name == u"keyboard"
        || name == u"exclamationmark.circle" || name == u"info.circle" || name == u"mic";
}

void draw(QPainter& painter, const QString& name, const QRectF& box, double size, const QColor& colour, bool bold)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroke width scales with the symbol but stays at least 1: size 10 asks for 0.7 and gets 1,
    // size 20 in bold gets 2.
    QPen pen(colour, std::max(1.0, size * (bold ? 0.1 : 0.07)));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The drawing happens inside the condition, so the empty branch means the symbol is already
    // painted. These drawers go first and therefore win over a table entry of the same name.
    if (detail::drawHubSymbol(painter, name, box, size) || detail::drawPanelSymbol(painter, name, box, size)
        || detail::drawDwellSymbol(painter, name, box, size)) {
    } else if (name.startsWith(u"speaker.")) {
        drawSpeaker(painter, box, size, name);
    } else if (name == u"lock.fill") {
        drawLock(painter, box, size);
    } else if (name == u"keyboard") {
        drawKeyboard(painter, box, size);
    } else if (name == u"exclamationmark.circle" || name == u"info.circle") {
        drawCircledMark(painter, box, size, name == u"info.circle");
    } else if (name == u"mic") {
        drawMicrophone(painter, box, size);
    } else {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A name without a table entry is drawn as its own text, so an unknown symbol shows up as
        // a word instead of a blank. Being longer than one character, it also gets the smaller
        // size: 12 pixels for size 20.
        const QString text = textGlyphs().value(name, name);
        // Multi-glyph symbols (media) are drawn a little smaller so they keep to the key.
        font.setPixelSize(std::max(1, qRound(text.size() > 1 ? size * 0.6 : size)));
        font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    // Gives the caller back its own pen, brush, font and render hints, whichever branch ran.
    painter.restore();
}

} // namespace SymbolGlyphs
