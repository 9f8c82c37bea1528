#pragma once

#include <QString>

class QPainter;
class QRectF;
class QColor;

// Draws the named interface symbols of the keys, chips and notices with the fonts we ship:
// most as a text glyph, a few (keyboard, lock, speaker) as small vector drawings.
namespace SymbolGlyphs {

// True when `name` is a symbol this module knows.
[[nodiscard]] bool isKnown(const QString& name);
// Draws the symbol centred in `box` at about `size` pixels high.
void draw(QPainter& painter, const QString& name, const QRectF& box, double size, const QColor& colour,
          bool bold = true);

} // namespace SymbolGlyphs
