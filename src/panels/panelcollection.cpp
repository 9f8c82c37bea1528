/*
 * Looks panels up by id, gives the collection for a store without a file, and converts old
 * geometry to the current grid. None of it alters the collection it is called on: panel() returns
 * a pointer into the list, which holds only until that list changes, while floatingPanels() and
 * onFineGrid() return copies.
 */
#include "panels/panelcollection.h"

#include <algorithm>

using GridArithmetic::saturatingMul;

const QUuid& PanelCollection::keyboardStripID()
{
    static const QUuid id = QUuid::fromString(u"00000000-0000-4000-8000-00000000F1E0");
    return id;
}

PanelCollection PanelCollection::defaultCollection()
{
    return PanelCollection{currentVersion, {CustomPanel::defaultKeyboardStrip()}};
}

const CustomPanel* PanelCollection::panel(const QUuid& id) const
{
    const auto it = std::find_if(panels.begin(), panels.end(), [&](const CustomPanel& p) { return p.id == id; });
    return it == panels.end() ? nullptr : &*it;
}

QList<CustomPanel> PanelCollection::floatingPanels() const
{
    QList<CustomPanel> result;
    std::copy_if(panels.begin(), panels.end(), std::back_inserter(result),
                 [](const CustomPanel& p) { return p.kind == PanelKind::floating; });
    return result;
}

PanelCollection PanelCollection::onFineGrid() const
{
    if (version > 2)
        return *this;
    constexpr qint64 factor = 4;
    PanelCollection fine = *this;
    // The new version keeps a second call from scaling again. A version 2 key at x 3 with width 2
    // comes out at x 12 with width 8.
    fine.version = currentVersion;
    for (CustomPanel& p : fine.panels) {
        p.size = {saturatingMul(p.size.columns, factor), saturatingMul(p.size.rows, factor)};
        for (PanelButton& b : p.buttons) {
            GridRect& f = b.frame;
            f = {saturatingMul(f.x, factor), saturatingMul(f.y, factor), saturatingMul(f.width, factor),
                 saturatingMul(f.height, factor)};
        }
    }
    return fine;
}
