/*
 * Lists, opens and closes floating panels through the controller. A row carries its panel's id as
 * text, which openFloatingPanel() turns back into a QUuid.
 */
#include "app/controllerchromesession.h"

#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "panels/panelsmenu.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"

QList<FloatingPanelRow> ControllerChromeSession::listedFloatingPanels() const
{
    QList<FloatingPanelRow> rows;
    const auto entries = PanelsMenu::entries(m_controller.customPanels().collection(),
                                             m_controller.floatingPanels().navigator(),
                                             m_controller.preferences().showPanelsButton());
    // An entry may be of another kind than a panel; those are skipped, and the panels keep their
    // order.
    for (const auto& entry : entries)
        if (const auto* panel = std::get_if<PanelsMenuEntries::Panel>(&entry))
            rows.append({panel->id.toString(QUuid::WithoutBraces), panel->name, panel->isOpen});
    return rows;
}

bool ControllerChromeSession::floatingPanelsOpen() const
{
    return !m_controller.floatingPanels().navigator().stack.isEmpty();
}

void ControllerChromeSession::toggleFloatingPanels() { m_controller.floatingPanels().toggle(); }

void ControllerChromeSession::openFloatingPanel(const QString& id)
{
    // QUuid reads the braceless form made above. Text that is no UUID becomes a null id and is
    // passed on as such.
    m_controller.floatingPanels().open(QUuid::fromString(id));
}

void ControllerChromeSession::closeFloatingPanels() { m_controller.floatingPanels().close(); }
