/*
 * A dwell goes through click(), so handlers connected to clicked() serve the pointer and the dwell
 * alike.
 */
#include "paneleditor/inspectorpushbutton.h"

#include "keyboard/chrome/chromelook.h"

InspectorPushButton::InspectorPushButton(const QString& text, const QString& dwellID, QWidget* parent)
    : QPushButton(text, parent)
{
    setAccessibleName(text);
    markDwellTarget(this, dwellID, "panel", 8);
}

void InspectorPushButton::dwellFire()
{
    if (isEnabled())
        click();
}
