#pragma once

#include "platform/windowstack.h"

#include <memory>

// The stacking order from the window manager's _NET_CLIENT_LIST_STACKING (bottom to top),
// reversed, leaving out hidden windows, docks and windows kept above the others. Without a
// window manager the list is empty. Opens its own X connection.
class X11WindowStack : public WindowStack
{
public:
    X11WindowStack();
    ~X11WindowStack() override;

    [[nodiscard]] QList<quint64> normalWindowsFrontToBack() const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
