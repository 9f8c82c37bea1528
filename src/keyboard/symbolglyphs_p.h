#pragma once

#include <QString>

class QPainter;
class QRectF;

// The hub's symbols (sidebar rows, dashboard pills, notices), drawn with the pen the caller of
// SymbolGlyphs::draw set up.
namespace SymbolGlyphs::detail {

[[nodiscard]] bool isHubSymbol(const QString& name);
// Draws `name` when it is a hub symbol; false otherwise.
bool drawHubSymbol(QPainter& painter, const QString& name, const QRectF& box, double size);

// The symbols custom keys and the panel editor name.
[[nodiscard]] bool isPanelSymbol(const QString& name);
bool drawPanelSymbol(QPainter& painter, const QString& name, const QRectF& box, double size);

// The dwell click types' symbols and the scroll menu's arrows.
[[nodiscard]] bool isDwellSymbol(const QString& name);
bool drawDwellSymbol(QPainter& painter, const QString& name, const QRectF& box, double size);

} // namespace SymbolGlyphs::detail
