/*
 * Connects the custom-key views to the typing controller and the keyboard session. The session
 * object keeps no copy of the panels: it asks the controller at each call and passes on the change
 * signals of the panel store and the keyboard session, on which views can read again. The install
 * function builds that session, wraps the panel's grid together with the strip and makes the
 * result the panel's key area.
 */
#include "app/keyboardcustomkeys.h"

#include "app/keyboardpanelhost.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyboardsession.h"
#include "keyboard/panels/keyboardgridwithstrip.h"
#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "typing/murnavelcontroller.h"

ControllerCustomKeysSession::ControllerCustomKeysSession(MurnavelController& controller, KeyboardSession& keyboard,
                                                         QObject* parent)
    : CustomKeysSession(parent), m_controller(controller)
{
    connect(&controller.customPanels(), &CustomPanelStore::collectionChanged, this,
            &CustomKeysSession::collectionChanged);
    // The keyboard session is needed only for this relay and is not stored, unlike the controller,
    // which is held by reference and must outlive this object.
    connect(&keyboard, &KeyboardSession::keyStateChanged, this, &CustomKeysSession::keyStateChanged);
}

UserPreferences& ControllerCustomKeysSession::preferences() const { return m_controller.preferences(); }

PanelCollection ControllerCustomKeysSession::collection() const { return m_controller.customPanels().collection(); }

FloatingPanelsCoordinator& ControllerCustomKeysSession::floatingPanels() const { return m_controller.floatingPanels(); }

void ControllerCustomKeysSession::runCustomKey(const QUuid& id) { m_controller.runCustomKey(id); }

bool ControllerCustomKeysSession::isPanelModifierActive(PanelModifier modifier) const
{
    return m_controller.isPanelModifierActive(modifier);
}

bool ControllerCustomKeysSession::isScanHighlighted(const QUuid& customKeyID) const
{
    return m_controller.isScanHighlightedCustomKey(customKeyID);
}

// Switch scanning does not reach the floating page yet.
bool ControllerCustomKeysSession::isScanHighlighted(const FloatingControl&) const { return false; }

void installKeyboardCustomKeys(KeyboardPanelHost& host, MurnavelController& controller, KeyboardSession& keyboard)
{
    KeyboardPanelView* view = host.view();
    // Owned by the view, so it lives as long as the panel whose key area refers to it.
    auto* session = new ControllerCustomKeysSession(controller, keyboard, view);
    auto* area = new KeyboardGridWithStrip(*session, view->grid());
    view->setKeyArea(area);
    QObject::connect(area, &KeyboardGridWithStrip::fitRequested, view, &KeyboardPanelView::fitWindow);
}
