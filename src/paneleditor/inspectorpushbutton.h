#pragma once

#include <QPushButton>

// A standard push button that is also a dwell target: a completed dwell clicks it.
class InspectorPushButton : public QPushButton
{
    Q_OBJECT
public:
    InspectorPushButton(const QString& text, const QString& dwellID, QWidget* parent = nullptr);

    Q_INVOKABLE void dwellFire();
};
