/*
 * Maps each action alternative to its fixed name by visiting the variant.
 */
#include "panels/panelaction.h"

namespace PanelActions {

namespace {
// std::visit needs an overload for each alternative, so a new action does not compile until it is
// named here. The names are not always the type's own: SendSystemEvent gives "systemEvent" and
// ToggleModifier gives "modifier". They are file format, so changing one affects stored panels.
struct TypeName
{
    QString operator()(const None&) const { return QStringLiteral("none"); }
    QString operator()(const EnterText&) const { return QStringLiteral("enterText"); }
    QString operator()(const PressKeys&) const { return QStringLiteral("pressKeys"); }
    QString operator()(const Scroll&) const { return QStringLiteral("scroll"); }
    QString operator()(const OpenApp&) const { return QStringLiteral("openApp"); }
    QString operator()(const RunShortcut&) const { return QStringLiteral("runShortcut"); }
    QString operator()(const SendSystemEvent&) const { return QStringLiteral("systemEvent"); }
    QString operator()(const OpenPanel&) const { return QStringLiteral("openPanel"); }
    QString operator()(const ToggleModifier&) const { return QStringLiteral("modifier"); }
    QString operator()(const OpenPanelEditor&) const { return QStringLiteral("openPanelEditor"); }
    QString operator()(const GoBack&) const { return QStringLiteral("goBack"); }
};
} // namespace

QString typeName(const PanelAction& action)
{
    return std::visit(TypeName{}, action);
}

} // namespace PanelActions
