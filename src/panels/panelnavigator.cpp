/*
 * Edits the route stack for button presses, app switches and deleted panels, keeping openedByHand
 * false whenever the stack is empty so that the next app switch may open a panel.
 */
#include "panels/panelnavigator.h"

void PanelNavigator::toggle(const QList<QUuid>& listed)
{
    if (!stack.isEmpty()) {
        stack.clear();
        openedByHand = false;
    } else if (listed.size() == 1) {
        stack = {Route{listed.first()}};
        openedByHand = true;
    } else if (!listed.isEmpty()) {
        stack = {Route{List{}}};
        openedByHand = true;
    }
}

void PanelNavigator::open(const QUuid& id)
{
    // Set before the early return, so opening the panel that an app switch already shows pins it
    // against later switches.
    openedByHand = true;
    if (!stack.isEmpty() && stack.last() == Route{id})
        return;
    stack.append(Route{id});
    if (stack.size() > maxRoutes)
        stack.remove(0, stack.size() - maxRoutes);
}

void PanelNavigator::appActivated(const std::optional<QString>& bundleID, const QList<CustomPanel>& panels)
{
    std::optional<QUuid> match;
    if (bundleID) {
        for (const auto& panel : panels) {
            if (panel.kind == PanelKind::floating && panel.showForApps.contains(*bundleID, Qt::CaseSensitive)) {
                match = panel.id;
                break;
            }
        }
    }
    if (match) {
        // A hand-opened stack wins over the match, and an automatic one already on this panel
        // stays as it is.
        if (!stack.isEmpty() && (openedByHand || stack.last() == Route{*match}))
            return;
        stack = {Route{*match}};
        openedByHand = false;
    } else if (!stack.isEmpty() && !openedByHand) {
        stack.clear();
    }
}

void PanelNavigator::prune(const QSet<QUuid>& existing)
{
    QList<Route> kept;
    for (const auto& route : std::as_const(stack)) {
        const auto* id = std::get_if<QUuid>(&route);
        if (id && !existing.contains(*id))
            continue;
        // Dropping B from A, B, A leaves two equal neighbours, which become one.
        if (!kept.isEmpty() && kept.last() == route)
            continue;
        kept.append(route);
    }
    stack = kept;
    if (stack.isEmpty())
        openedByHand = false;
}
