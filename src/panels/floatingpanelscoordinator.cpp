/*
 * Every route change follows one path: copy the navigator, edit the copy, hand it to publish(),
 * which compares, stores and signals. The panels are fetched through the m_collection callback
 * each time, so ids on the stack can outlive their panels until collectionChanged() prunes them.
 */
#include "panels/floatingpanelscoordinator.h"

FloatingPanelsCoordinator::FloatingPanelsCoordinator(std::function<PanelCollection()> collection,
                                                     std::optional<QString> ownBundleID, QObject* parent)
    : QObject(parent), m_collection(std::move(collection)), m_ownBundleID(std::move(ownBundleID))
{
}

QList<QUuid> FloatingPanelsCoordinator::listedPanelIDs() const
{
    QList<QUuid> ids;
    for (const auto& panel : m_collection().floatingPanels())
        if (panel.showInList)
            ids.append(panel.id);
    return ids;
}

std::optional<CustomPanel> FloatingPanelsCoordinator::currentPanel() const
{
    if (m_navigator.stack.isEmpty())
        return std::nullopt;
    // The top entry may be something other than a panel id; get_if then gives null.
    const auto* id = std::get_if<QUuid>(&m_navigator.stack.last());
    if (!id)
        return std::nullopt;
    // The local keeps the fetched collection alive while the pointer into it is used.
    const auto collection = m_collection();
    if (const auto* panel = collection.panel(*id))
        return *panel;
    return std::nullopt;
}

bool FloatingPanelsCoordinator::open(const QUuid& id)
{
    const auto collection = m_collection();
    const auto* panel = collection.panel(id);
    if (!panel || panel->kind != PanelKind::floating)
        return false;
    auto next = m_navigator;
    next.open(id);
    publish(next);
    return true;
}

void FloatingPanelsCoordinator::toggle()
{
    auto next = m_navigator;
    next.toggle(listedPanelIDs());
    publish(next);
}

bool FloatingPanelsCoordinator::goBack()
{
    if (m_navigator.stack.isEmpty())
        return false;
    auto next = m_navigator;
    next.stack.removeLast();
    // Stepping back through panels is navigating by hand; back from the last one is closing.
    next.openedByHand = !next.stack.isEmpty();
    publish(next);
    return true;
}

void FloatingPanelsCoordinator::close()
{
    publish(PanelNavigator{});
}

void FloatingPanelsCoordinator::appActivated(const std::optional<QString>& bundleID)
{
    // Activating this application leaves the route alone. If either identifier is missing, the
    // switch goes on to the navigator.
    if (bundleID && m_ownBundleID && *bundleID == *m_ownBundleID)
        return;
    auto next = m_navigator;
    next.appActivated(bundleID, m_collection().panels);
    publish(next);
}

void FloatingPanelsCoordinator::collectionChanged()
{
    QSet<QUuid> existing;
    for (const auto& panel : m_collection().floatingPanels())
        existing.insert(panel.id);
    auto next = m_navigator;
    next.prune(existing);
    publish(next);
}

void FloatingPanelsCoordinator::publish(const PanelNavigator& next)
{
    if (next == m_navigator)
        return;
    // Stored before the signal, so a slot that calls navigator() sees the new state.
    m_navigator = next;
    Q_EMIT navigatorChanged(m_navigator);
}
