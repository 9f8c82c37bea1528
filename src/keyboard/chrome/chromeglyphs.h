#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QStringView>

class QPainter;

// The chrome's symbols, drawn with the painter in place of the platform's symbol font:
// "xmark", "minus", "ellipsis.circle", "mic", "mic.fill", "xmark.circle.fill", "chevron.down",
// "square.grid.2x2", "doc.on.clipboard" and the four "arrowtriangle.<dir>.fill". Each fills the
// square of side `size` centred in `box`, the strokes as heavy as `weight` asks (1 regular,
// 1.25 medium, 1.5 semibold). An unknown name draws nothing.
namespace ChromeGlyphs {

void draw(QPainter& painter, QStringView symbol, const QRectF& box, double size, const QColor& color,
          double weight = 1.5);

// The symbol as a 16-point menu icon.
[[nodiscard]] QIcon icon(QStringView symbol, const QColor& color);

} // namespace ChromeGlyphs
