#pragma once

#include "panels/custompanel.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <variant>

// The floating-panel route stack: what the keyboard window shows in place of its key grid.
// Empty: the keyboard; top `list`: the list of panels; top a panel id: that panel.
struct PanelNavigator
{
    struct List
    {
        friend bool operator==(const List&, const List&) = default;
    };
    using Route = std::variant<List, QUuid>;

    static constexpr int maxRoutes = 20;

    QList<Route> stack;
    // The stack was reached by the user's own navigation, so application switches leave it.
    bool openedByHand = false;

    // The panels button: closes whatever is open, else opens the only listed panel or the list.
    void toggle(const QList<QUuid>& listed);
    void open(const QUuid& id);
    // An application became active: opens its panel, or closes an automatically opened one.
    void appActivated(const std::optional<QString>& bundleID, const QList<CustomPanel>& panels);
    // Drops routes to panels that are gone and merges neighbours that meet.
    void prune(const QSet<QUuid>& existing);

    friend bool operator==(const PanelNavigator&, const PanelNavigator&) = default;
};
