#pragma once

#include "platform/windowstack.h"

// A stacking order set by the test.
class FakeWindowStack : public WindowStack
{
public:
    QList<quint64> frontToBack;
    [[nodiscard]] QList<quint64> normalWindowsFrontToBack() const override { return frontToBack; }
};
