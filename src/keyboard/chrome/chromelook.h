#pragma once

#include "keyboard/chrome/emojipickerlook.h"

#include <QColor>

// A colour between two colours, t from 0 (a) to 1 (b), opacity included.
[[nodiscard]] inline QColor blendColors(const QColor& a, const QColor& b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// Marks a widget as a dwell target: the dwell controller finds it by its object name (the
// dwell identifier), reads the role ("key" or "panel") and the progress ring's shape from these
// properties and fires it through its invokable dwellFire().
inline void markDwellTarget(QObject* widget, const QString& id, const char* role, double cornerRadius,
                            bool circular = false)
{
    widget->setObjectName(id);
    widget->setProperty("dwellRole", QString::fromLatin1(role));
    widget->setProperty("dwellCornerRadius", cornerRadius);
    widget->setProperty("dwellCircular", circular);
}
