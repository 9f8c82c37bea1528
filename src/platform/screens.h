#pragma once

#include <QList>
#include <QRect>

// One attached screen, in global screen coordinates (origin at the top left of the primary
// screen, y downwards): its whole frame, and the part panels and docks leave free.
struct ScreenInfo
{
    QRect frame;
    QRect visibleFrame;
    bool operator==(const ScreenInfo&) const = default;
};

// The attached screens, the primary one first; empty when there is none.
class Screens
{
public:
    virtual ~Screens() = default;
    [[nodiscard]] virtual QList<ScreenInfo> screens() const = 0;
};
