/*
 * Copies the select callback out of the backdrop at construction; a click and a direct dwellFire
 * call then end in that one callback, and an empty one does nothing.
 */
#include "paneleditor/backdroptag.h"

#include "keyboard/chrome/chromelook.h"

BackdropTag::BackdropTag(const GroupBackdrop& backdrop, QWidget* parent)
    : QAbstractButton(parent)
    , m_onSelect(backdrop.onSelect)
{
    markDwellTarget(this, backdrop.tagDwellID(), "panel", 8);
    setAccessibleName(backdrop.tagAccessibleName());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &BackdropTag::dwellFire);
}

void BackdropTag::dwellFire()
{
    if (m_onSelect)
        m_onSelect();
}
