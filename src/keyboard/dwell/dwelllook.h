#pragma once

#include "settings/dwelltypes.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <algorithm>

// What the dwell views share: the theme's palette (read afresh on every paint, so a theme
// change shows at once) and the click types' symbols and titles.
namespace DwellLook {

[[nodiscard]] inline DesignTokens::ThemePalette palette(const UserPreferences& prefs)
{
    return DesignTokens::palette(prefs.themePreset(), prefs);
}

[[nodiscard]] inline QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

struct ActionFace
{
    DwellAction action;
    const char16_t* symbol;
    const char16_t* title;
};

// The seven click types in declaration order, each with its symbol and title.
inline constexpr ActionFace actionFaces[] = {
    {DwellAction::pause, u"pause.fill", u"Pause Dwell"},
    {DwellAction::leftClick, u"cursorarrow.click", u"Left Click"},
    {DwellAction::doubleClick, u"cursorarrow.click.2", u"Double Click"},
    {DwellAction::rightClick, u"contextualmenu.and.cursorarrow", u"Right Click"},
    {DwellAction::dragDrop, u"hand.draw", u"Drag and Drop"},
    {DwellAction::scrollMenu, u"scroll", u"Scroll Menu"},
    {DwellAction::optionsMenu, u"circle.grid.2x2", u"Options Menu"},
};

} // namespace DwellLook
