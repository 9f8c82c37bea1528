#pragma once

#include "platform/screens.h"

// The screens as Qt knows them, read afresh on every call.
class QtScreens : public Screens
{
public:
    [[nodiscard]] QList<ScreenInfo> screens() const override;
};
