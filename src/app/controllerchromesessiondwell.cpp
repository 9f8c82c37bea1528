// The keyboard chrome's dwell answers: the header's panel move and the click type, from the
// controller's dwell controller.

#include "app/controllerchromesession.h"

#include "app/dwellwidgetpanel.h"
#include "dwell/dwellcontroller.h"
#include "typing/murnavelcontroller.h"

bool ControllerChromeSession::isMovingPanel() const
{
    return m_controller.dwell().isMovingPanel();
}

bool ControllerChromeSession::isPanelMoveArmed() const
{
    return m_controller.dwell().isPanelMoveArmed();
}

void ControllerChromeSession::togglePanelMove(QWidget* window)
{
    m_controller.dwell().togglePanelMove(window ? std::make_shared<DwellWidgetPanel>(window->window()) : nullptr);
}

void ControllerChromeSession::endPanelMove()
{
    m_controller.dwell().endPanelMove();
}

bool ControllerChromeSession::selectDwellAction(DwellAction action)
{
    m_controller.dwell().selectAction(action);
    return true;
}

void ControllerChromeSession::applyDwellPreferences()
{
    m_controller.dwell().applyPreferences();
}
