#pragma once

#include "panels/panelaction.h"
#include "panels/panelcollection.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What a key can do, as the inspector's kind picker offers it: one kind per action case, in
// the picker's order. The label is also the kind's identity.
enum class ActionKind {
    none,
    enterText,
    pressKeys,
    scroll,
    openApp,
    runShortcut,
    systemEvent,
    openPanelEditor,
    openPanel,
    goBack,
    modifier,
};

namespace ActionKinds {

[[nodiscard]] const QList<ActionKind>& all();
[[nodiscard]] QString label(ActionKind kind);
// Exactly one of the eleven labels; anything else is none.
[[nodiscard]] std::optional<ActionKind> fromLabel(const QString& label);
[[nodiscard]] ActionKind of(const PanelAction& action);
// The action a freshly chosen kind starts with; none only for Open Panel without a panel.
[[nodiscard]] std::optional<PanelAction> defaultAction(ActionKind kind, const std::optional<QUuid>& firstPanel);
// The panel a new Open Panel action targets: the first floating panel that does not hold the
// key, else the first floating panel, else none.
[[nodiscard]] std::optional<QUuid> firstPanel(const PanelCollection& collection, const QUuid& keyID);
// The kinds offered for a key: all, without Open Panel while there is no floating panel and
// the key does not already open one, and without Run Shortcut where this system cannot run
// shortcuts and the key does not already run one.
[[nodiscard]] QList<ActionKind> offered(const PanelCollection& collection, const PanelAction& current,
                                        bool shortcutsAvailable);

} // namespace ActionKinds
