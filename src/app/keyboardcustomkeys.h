#pragma once

#include "keyboard/panels/customkeyssession.h"

class KeyboardPanelHost;
class KeyboardSession;
class MurnavelController;

// The custom-key views' window onto the typing controller: the store's collection, the
// floating-panel coordinator, the controller's runCustomKey and latches. Key caps repaint when
// the keyboard session announces a change of the latches.
class ControllerCustomKeysSession final : public CustomKeysSession
{
    Q_OBJECT
public:
    ControllerCustomKeysSession(MurnavelController& controller, KeyboardSession& keyboard, QObject* parent = nullptr);

    UserPreferences& preferences() const override;
    PanelCollection collection() const override;
    FloatingPanelsCoordinator& floatingPanels() const override;
    void runCustomKey(const QUuid& id) override;
    bool isPanelModifierActive(PanelModifier modifier) const override;
    bool isScanHighlighted(const QUuid& customKeyID) const override;
    bool isScanHighlighted(const FloatingControl& control) const override;

private:
    MurnavelController& m_controller;
};

// Puts the key grid with the custom-key strip (and the floating panel page) into the keyboard
// panel, and fits the window to each change of the navigator or the panels.
void installKeyboardCustomKeys(KeyboardPanelHost& host, MurnavelController& controller, KeyboardSession& keyboard);
