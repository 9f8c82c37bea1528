/*
 * Computes a custom key's sizes and colours from plain fields and paints them into whatever
 * painter it is given. Drawing goes from back to front: the rounded fill, then the symbol above
 * the name inside a padded box, then the outline. The name's font starts from pointSize() and
 * shrinks until it fits the room the symbol leaves. State flags compete in a fixed order, so one
 * fill and one outline are chosen for each drawing.
 */
#include "keyboard/panels/customkeyface.h"

#include "keyboard/panels/colorhexstring.h"
#include "keyboard/symbolglyphs.h"
#include "settings/graphemes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>

namespace {

bool hasSymbol(const PanelButtonStyle& style)
{
    return style.symbol && !style.symbol->isEmpty();
}

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the colour's own alpha, so one that is already translucent gets fainter still.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// The largest font from `size` down to half of it whose wrapped text fits `box` in two lines.
QFont fittedLabelFont(const QString& text, double size, QFont::Weight weight, KeyboardTypeface typeface,
                      const QRectF& box)
{
    QFont font = DesignTokens::globalFont(size, weight, typeface);
    // Nine tries in steps of one sixteenth, which a double holds exactly, so the last is exactly
    // half: 16 goes 16, 15 and so on to 8. If none fits, the half-size font is returned anyway.
    for (double factor = 1.0; factor >= 0.5; factor -= 0.0625) {
        font = DesignTokens::globalFont(std::max(1.0, size * factor), weight, typeface);
        const QFontMetricsF metrics(font);
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text);
        // The measuring box is practically endless in height, so only the width forces wrapping. A
        // single word wider than the box fails the width test and shrinks the font too; the 0.5
        // absorbs measuring fractions.
        if (needed.width() <= box.width() + 0.5 && needed.height() <= std::min(box.height(), 2 * metrics.lineSpacing()) + 0.5)
            break;
    }
    return font;
}

} // namespace

double CustomKeyFace::basePointSize(PanelFontSize size)
{
    switch (size) {
    case PanelFontSize::small: return 11;
    case PanelFontSize::medium: return 14;
    case PanelFontSize::large: return 17;
    case PanelFontSize::xLarge: return 20;
    case PanelFontSize::xxLarge: return 24;
    case PanelFontSize::xxxLarge: return 28;
    }
    // Reached only by a value outside the enum, which then counts as medium.
    return 14;
}

double CustomKeyFace::cornerRadius(double scale)
{
    // The floor takes over at small scales: at 0.4 the radius would be 2.8 and becomes 3.
    return std::max(7 * scale, 3.0);
}

QString CustomKeyFace::accessibleName(const PanelButtonStyle& style)
{
    if (!style.name.isEmpty())
        return style.name;
    if (hasSymbol(style))
        return *style.symbol;
    return QStringLiteral("Custom key");
}

double CustomKeyFace::pointSize(QSizeF size) const
{
    // A nameless key is sized as if it showed one character, which also gives a lone symbol the
    // short-label factors.
    const QString label = style.name.isEmpty() ? QStringLiteral("•") : style.name;
    // Characters as a reader counts them: a flag, an emoji with its skin tone or a letter with
    // its accent is one.
    const bool shortLabel = Graphemes::count(label) < 3;
    const double k1 = shortLabel ? 0.76 : 0.56;
    const double k2 = shortLabel ? 19.5 : 16.4;
    const double byBox = std::min(size.width(), size.height()) * k1;
    // The smaller limit wins. A medium short label at scale 1 gets 14 * 19.5 / 17, about 16.1, on
    // a 40 by 40 face, where the box would allow 30.4; on a face 20 high the box wins with 15.2.
    const double byStyle = basePointSize(style.fontSize) * k2 / 17 * scale * fontScale;
    return std::max(8.0, std::min(byBox, byStyle));
}

double CustomKeyFace::symbolPointSize(QSizeF size) const
{
    // With a name beside it the symbol steps back a little; alone it is sized as a short label.
    return style.name.isEmpty() ? pointSize(size) : 0.85 * pointSize(size);
}

QColor CustomKeyFace::fill() const
{
    // Press beats highlight, and both replace the key's own colour; hovering only fades that
    // colour, so it doesn't show in the first two cases.
    if (pressed)
        return theme.keyPressedFill;
    if (highlighted)
        return theme.accentSoft;
    const QColor base = colorFromHexString(style.buttonColorHex).value_or(theme.keyFill);
    return hovering ? withOpacity(base, 0.85) : base;
}

QColor CustomKeyFace::contentColour() const
{
    return colorFromHexString(style.fontColorHex).value_or(theme.ink);
}

CustomKeyFace::Outline CustomKeyFace::outline() const
{
    // The first match wins, so a selected key that is also highlighted shows the selection. The
    // widths do not follow the scale.
    if (selected)
        return {theme.accent, 2.5};
    if (highlighted)
        return {theme.focusAccent, 2.5};
    if (theme.boldOutline)
        return {theme.ink, 1.5};
    if (edged)
        return {withOpacity(theme.ink, 0.35), 1.0};
    return {Qt::transparent, 0};
}

void CustomKeyFace::draw(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double r = cornerRadius(scale);
    QPainterPath shape;
    shape.addRoundedRect(rect, r, r);
    painter.fillPath(shape, fill());

    const QColor ink = contentColour();
    const double pad = 4 * scale;
    const QRectF inner = rect.adjusted(pad, pad, -pad, -pad);
    // A symbol with no known glyph takes no room, so the name is laid out as if it were alone.
    const bool symbolShown = hasSymbol(style) && SymbolGlyphs::isKnown(*style.symbol);
    const bool nameShown = !style.name.isEmpty();
    if ((symbolShown || nameShown) && inner.width() > 0 && inner.height() > 0) {
        const double spacing = 2 * scale;
        const double symbolSize = symbolShown ? symbolPointSize(rect.size()) : 0;
        QFont font;
        QRectF textBox;
        if (nameShown) {
            // At scale 1 a face 48 high has 40 inside the padding; a symbol of 14 and the gap of 2
            // leave 24 for the name.
            const double room = inner.height() - (symbolShown ? symbolSize + spacing : 0);
            const QRectF available(inner.left(), 0, inner.width(), std::max(1.0, room));
            font = fittedLabelFont(style.name, pointSize(rect.size()), QFont::DemiBold, typeface, available);
            const QFontMetricsF metrics(font);
            const QRectF needed = metrics.boundingRect(QRectF(0, 0, inner.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, style.name);
            // Even the smallest font may not fit, so the height is capped here; the vertical
            // placement below counts with this capped value.
            textBox = QRectF(inner.left(), 0, inner.width(), std::min({needed.height(), 2 * metrics.lineSpacing(), available.height()}));
        }
        const double contentHeight = (symbolShown ? symbolSize : 0) + (symbolShown && nameShown ? spacing : 0) + textBox.height();
        double top = inner.top();
        switch (style.textPosition) {
        case TextPosition::top: break;
        // With 33 of content in an inner box from 4 to 44, the centre is 24 and the content starts
        // at 7.5.
        case TextPosition::center: top = inner.center().y() - contentHeight / 2; break;
        case TextPosition::bottom: top = inner.bottom() - contentHeight; break;
        }
        // The clip must end before the outline is drawn: a stroke is centred on its path, so half
        // its width lies outside the rectangle.
        painter.save();
        painter.setClipRect(rect);
        if (symbolShown) {
            SymbolGlyphs::draw(painter, *style.symbol, QRectF(inner.left(), top, inner.width(), symbolSize), symbolSize, ink);
            top += symbolSize + spacing;
        }
        if (nameShown) {
            textBox.moveTop(top);
            painter.setFont(font);
            painter.setPen(ink);
            QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
            // The fitting measured breaks between words only; drawing may also split a word that
            // is still too wide at half size.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            painter.drawText(textBox, style.name, option);
        }
        painter.restore();
    }

    const Outline line = outline();
    if (line.width > 0 && line.colour.alpha() > 0) {
        QPen pen(line.colour, line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    painter.restore();
}
