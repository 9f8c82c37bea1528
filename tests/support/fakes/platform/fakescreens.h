#pragma once

#include "platform/screens.h"

// Screens a test sets up; one 1440 x 900 screen with a 25-point top bar by default.
class FakeScreens : public Screens
{
public:
    QList<ScreenInfo> list{{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)}};
    [[nodiscard]] QList<ScreenInfo> screens() const override { return list; }
};
