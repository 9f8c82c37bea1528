#pragma once

#include "panels/panelbutton.h"
#include "settings/designtokens.h"
#include "settings/themepreset.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The one drawing of a custom key from its style, the theme and a few state flags. It has no
// behaviour of its own: the keyboard's key caps, the panel editor's canvas and the settings
// draw keys with it, each into its own painter.
struct CustomKeyFace
{
    PanelButtonStyle style;
    DesignTokens::ThemePalette theme;
    double scale = 1.0;
    bool highlighted = false; // scan highlight or a latched modifier
    bool hovering = false;
    bool pressed = false;
    bool selected = false;    // selection in the editor
    double fontScale = 1.0;
    KeyboardTypeface typeface = KeyboardTypeface::sfPro;
    bool edged = false;       // faint outline (editor)

    struct Outline
    {
        QColor colour;
        double width = 0;
    };

    [[nodiscard]] static double basePointSize(PanelFontSize size);
    // Corner radius of the face and of its dwell ring.
    [[nodiscard]] static double cornerRadius(double scale);
    // What a screen reader says for a key of this style.
    [[nodiscard]] static QString accessibleName(const PanelButtonStyle& style);

    // The label's point size on a face of `size`; never under 8.
    [[nodiscard]] double pointSize(QSizeF size) const;
    [[nodiscard]] double symbolPointSize(QSizeF size) const;
    [[nodiscard]] QColor fill() const;
    [[nodiscard]] QColor contentColour() const;
    [[nodiscard]] Outline outline() const;

    void draw(QPainter& painter, const QRectF& rect) const;
};
