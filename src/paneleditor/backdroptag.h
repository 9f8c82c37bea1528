#pragma once

#include "keyboard/panels/groupbackdrop.h"

#include <QAbstractButton>

#include <functional>

// The clickable name tag of a coloured group's backdrop on the canvas; it selects the group.
// The backdrop draws the text; this is only the place that takes the click or the dwell.
class BackdropTag final : public QAbstractButton
{
    Q_OBJECT
public:
    BackdropTag(const GroupBackdrop& backdrop, QWidget* parent);

    Q_INVOKABLE void dwellFire();

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    std::function<void()> m_onSelect;
};
