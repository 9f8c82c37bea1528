/*
 * Maps between the kinds in the picker, their labels and the actions stored on keys. A chosen
 * label becomes a kind through fromLabel(), and defaultAction() turns that kind into a starting
 * action, using the target found by firstPanel() when a panel is needed. In the other direction,
 * of() reads the kind back from a stored action, which offered() uses to keep a key's current kind
 * in the list. Nothing here keeps changing state.
 */
#include "paneleditor/actionkind.h"

namespace ActionKinds {

const QList<ActionKind>& all()
{
    // Built once and shared by reference. A kind missing here could be neither offered nor found
    // by its label.
    static const QList<ActionKind> kinds{ActionKind::none,          ActionKind::enterText,   ActionKind::pressKeys,
                                         ActionKind::scroll,        ActionKind::openApp,     ActionKind::runShortcut,
                                         ActionKind::systemEvent,   ActionKind::openPanelEditor, ActionKind::openPanel,
                                         ActionKind::goBack,        ActionKind::modifier};
    return kinds;
}

QString label(ActionKind kind)
{
    switch (kind) {
    case ActionKind::none: return QStringLiteral("None");
    case ActionKind::enterText: return QStringLiteral("Enter Text");
    case ActionKind::pressKeys: return QStringLiteral("Press Keys");
    case ActionKind::scroll: return QStringLiteral("Scroll");
    case ActionKind::openApp: return QStringLiteral("Open App");
    case ActionKind::runShortcut: return QStringLiteral("Run Shortcut");
    case ActionKind::systemEvent: return QStringLiteral("System Event");
    case ActionKind::openPanelEditor: return QStringLiteral("Open Panel Editor");
    case ActionKind::openPanel: return QStringLiteral("Open Panel");
    case ActionKind::goBack: return QStringLiteral("Go Back");
    case ActionKind::modifier: return QStringLiteral("Modifier Key");
    }
    // Reached only by a value outside the enum; each named kind returns above.
    return {};
}

std::optional<ActionKind> fromLabel(const QString& text)
{
    // Compares whole labels with case, so "Scroll" is found and "scroll" is not. Labels must stay
    // distinct, since the first match wins.
    for (ActionKind kind : all())
        if (label(kind) == text)
            return kind;
    return std::nullopt;
}

ActionKind of(const PanelAction& action)
{
    using namespace PanelActions;
    // The type of the active variant member picks the branch at compile time. A new action type
    // without a branch of its own would compile and be reported as none, so add one here together
    // with its kind.
    return std::visit(
        [](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, EnterText>)
                return ActionKind::enterText;
            else if constexpr (std::is_same_v<T, PressKeys>)
                return ActionKind::pressKeys;
            else if constexpr (std::is_same_v<T, Scroll>)
                return ActionKind::scroll;
            else if constexpr (std::is_same_v<T, OpenApp>)
                return ActionKind::openApp;
            else if constexpr (std::is_same_v<T, RunShortcut>)
                return ActionKind::runShortcut;
            else if constexpr (std::is_same_v<T, SendSystemEvent>)
                return ActionKind::systemEvent;
            else if constexpr (std::is_same_v<T, OpenPanel>)
                return ActionKind::openPanel;
            else if constexpr (std::is_same_v<T, ToggleModifier>)
                return ActionKind::modifier;
            else if constexpr (std::is_same_v<T, OpenPanelEditor>)
                return ActionKind::openPanelEditor;
            else if constexpr (std::is_same_v<T, GoBack>)
                return ActionKind::goBack;
            else
                return ActionKind::none;
        },
        action);
}

std::optional<PanelAction> defaultAction(ActionKind kind, const std::optional<QUuid>& firstPanel)
{
    using namespace PanelActions;
    switch (kind) {
    case ActionKind::none: return PanelAction(None{});
    case ActionKind::enterText: return PanelAction(EnterText{});
    case ActionKind::pressKeys: return PanelAction(PressKeys{});
    // A scroll needs a direction and an amount from the start, so a new one goes down by a page.
    case ActionKind::scroll: return PanelAction(Scroll{ScrollDirection::down, ScrollAmount::page});
    case ActionKind::openApp: return PanelAction(OpenApp{});
    case ActionKind::runShortcut: return PanelAction(RunShortcut{});
    case ActionKind::systemEvent: return PanelAction(SendSystemEvent{SystemEvent::playPause});
    case ActionKind::openPanelEditor: return PanelAction(OpenPanelEditor{});
    case ActionKind::openPanel:
        // An Open Panel action must carry a panel's id, so without one there is no action to give.
        if (!firstPanel)
            return std::nullopt;
        return PanelAction(OpenPanel{*firstPanel});
    case ActionKind::goBack: return PanelAction(GoBack{});
    case ActionKind::modifier: return PanelAction(ToggleModifier{PanelModifier::shift});
    }
    return std::nullopt;
}

std::optional<QUuid> firstPanel(const PanelCollection& collection, const QUuid& keyID)
{
    const QList<CustomPanel> floating = collection.floatingPanels();
    // A key that opens the panel it sits on would do little, so such panels are passed over at
    // first. With the key on A but not on B, B is chosen; with the key on both, A is.
    for (const CustomPanel& panel : floating)
        if (!panel.button(keyID))
            return panel.id;
    if (!floating.isEmpty())
        return floating.first().id;
    return std::nullopt;
}

QList<ActionKind> offered(const PanelCollection& collection, const PanelAction& current, bool shortcutsAvailable)
{
    // A copy, so the removals below leave the shared list whole. With no floating panel and no
    // shortcuts, a key that scrolls is offered nine of the eleven kinds, while one that already
    // runs a shortcut is offered ten.
    QList<ActionKind> kinds = all();
    if (collection.floatingPanels().isEmpty() && of(current) != ActionKind::openPanel)
        kinds.removeAll(ActionKind::openPanel);
    if (!shortcutsAvailable && of(current) != ActionKind::runShortcut)
        kinds.removeAll(ActionKind::runShortcut);
    return kinds;
}

} // namespace ActionKinds
