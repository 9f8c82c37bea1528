#pragma once

#include <QList>
#include <QtGlobal>

// The desktop's window stacking order, for keeping a freshly opened window in front.
class WindowStack
{
public:
    virtual ~WindowStack() = default;
    // The visible windows of normal level (not kept above others, not docks), front to back,
    // as native window ids.
    [[nodiscard]] virtual QList<quint64> normalWindowsFrontToBack() const = 0;
};
