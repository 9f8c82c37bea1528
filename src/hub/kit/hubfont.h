#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

// The hub's type: the system font by size (in points of the design, drawn as pixels), weight
// and design. No rounded face ships with us, so the rounded design uses the default face.
enum class HubFontDesign { standard, rounded, monospaced };

[[nodiscard]] QFont hubFont(double size, QFont::Weight weight = QFont::Normal,
                            HubFontDesign design = HubFontDesign::standard);

// Sets a label's font and text colour.
void styleHubLabel(QLabel* label, double size, QFont::Weight weight, const QColor& colour,
                   HubFontDesign design = HubFontDesign::standard);

// Sets a widget's text colour (QPalette::WindowText and ButtonText).
void setHubTextColour(QWidget* widget, const QColor& colour);
