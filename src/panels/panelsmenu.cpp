/*
 * Builds the submenu rows afresh on each call from the collection and the navigator's current
 * route, changing neither.
 */
#include "panels/panelsmenu.h"

QList<PanelsMenuEntry> PanelsMenu::entries(const PanelCollection& collection, const PanelNavigator& navigator,
                                           bool showButton)
{
    using namespace PanelsMenuEntries;
    QList<PanelsMenuEntry> rows;
    // Only the top route can mark a panel as open; a List on top gives null, whatever panels lie
    // beneath it.
    const QUuid* top = navigator.stack.isEmpty() ? nullptr : std::get_if<QUuid>(&navigator.stack.last());
    for (const auto& panel : collection.floatingPanels()) {
        if (!panel.showInList)
            continue;
        rows.append(Panel{panel.id, panel.name.isEmpty() ? untitledPanel.toString() : panel.name,
                          top && *top == panel.id});
    }
    if (rows.isEmpty())
        rows.append(Empty{});
    if (!navigator.stack.isEmpty())
        rows << Separator{} << Keyboard{};
    rows << Separator{} << ShowButton{showButton};
    return rows;
}
