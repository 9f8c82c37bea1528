#pragma once

#include "panels/gridgeometry.h"
#include "panels/panelaction.h"
#include "panels/panelenums.h"

#include <QString>
#include <QUuid>

#include <optional>

// The look of a key. Colours are "#RRGGBB" texts, kept as written; absent means the theme's.
struct PanelButtonStyle
{
    QString name;
    PanelFontSize fontSize = PanelFontSize::medium;
    std::optional<QString> fontColorHex;
    TextPosition textPosition = TextPosition::center;
    std::optional<QString> symbol;   // a symbol image name; absent means none
    std::optional<QString> buttonColorHex;

    friend bool operator==(const PanelButtonStyle&, const PanelButtonStyle&) = default;
};

// One key of a panel.
struct PanelButton
{
    QUuid id;
    GridRect frame;
    PanelButtonStyle style;
    PanelAction action;
    std::optional<QUuid> groupID;   // the innermost group holding the key

    friend bool operator==(const PanelButton&, const PanelButton&) = default;
};
