#pragma once

#include "panels/panelcollection.h"
#include "panels/panelnavigator.h"

#include <QObject>

#include <functional>
#include <optional>

// Owns the floating-panel route stack and connects it to the collection, application switches
// and the keyboard's buttons. Emits navigatorChanged only when the stack or its flag changed.
// Main thread only.
class FloatingPanelsCoordinator : public QObject
{
    Q_OBJECT
public:
    // `collection` is asked afresh by every operation; no copy of the panels is kept.
    FloatingPanelsCoordinator(std::function<PanelCollection()> collection, std::optional<QString> ownBundleID,
                              QObject* parent = nullptr);

    [[nodiscard]] const PanelNavigator& navigator() const { return m_navigator; }
    // The floating panels shown in the list, in collection order.
    [[nodiscard]] QList<QUuid> listedPanelIDs() const;
    // The panel on top of the stack; none for an empty stack, the list, or a vanished panel.
    [[nodiscard]] std::optional<CustomPanel> currentPanel() const;

    // False, with nothing changed, when there is no floating panel with that id.
    bool open(const QUuid& id);
    void toggle();
    // False, with nothing changed, when nothing is open.
    bool goBack();
    void close();
    void appActivated(const std::optional<QString>& bundleID);
    void collectionChanged();

Q_SIGNALS:
    void navigatorChanged(const PanelNavigator& navigator);

private:
    void publish(const PanelNavigator& next);

    std::function<PanelCollection()> m_collection;
    std::optional<QString> m_ownBundleID;
    PanelNavigator m_navigator;
};
