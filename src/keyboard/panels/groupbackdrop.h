#pragma once

#include "panels/panelgroup.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// The tinted rounded backdrop behind the keys of one key group, drawn into the caller's
// painter at `rect`. It never takes the pointer: clicks reach the keys under it. With
// `onSelect` (the editor) it carries a name tag above its top-left corner that selects the
// group; the caller places a control at tagRect() and fires onSelect from it.
struct GroupBackdrop
{
    static constexpr double cornerRadius = 8;
    static constexpr double lineWidth = 1.5;
    static constexpr double tagRise = 20;

    PanelGroup group;
    QRectF rect;
    QColor tint;
    std::function<void()> onSelect;

    [[nodiscard]] bool hasTag() const { return bool(onSelect); }
    [[nodiscard]] QString tagText() const;
    [[nodiscard]] QString tagDwellID() const;
    [[nodiscard]] QString tagAccessibleName() const;
    [[nodiscard]] static QFont tagFont();
    [[nodiscard]] QRectF tagRect() const;

    void draw(QPainter& painter) const;
};
