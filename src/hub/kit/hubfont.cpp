/*
 * Builds the hub's fonts and applies them, with a text colour, to widgets; styleHubLabel is simply
 * hubFont followed by setHubTextColour.
 */
#include "hub/kit/hubfont.h"

#include <QLabel>

QFont hubFont(double size, QFont::Weight weight, HubFontDesign design)
{
    QFont font(design == HubFontDesign::monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    if (design == HubFontDesign::monospaced)
        font.setStyleHint(QFont::Monospace);
    // Rounds to whole pixels with a floor of 1, because QFont does not accept a pixel size of 0: a
    // size of 0.4 would round to 0.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

void setHubTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

void styleHubLabel(QLabel* label, double size, QFont::Weight weight, const QColor& colour, HubFontDesign design)
{
    label->setFont(hubFont(size, weight, design));
    setHubTextColour(label, colour);
}
