#pragma once

#include "panels/floatingpanelscoordinator.h"
#include "panels/panelactionenvironment.h"
#include "panels/shortcutrunner.h"

#include <QObject>

#include <memory>

class MurnavelController;

// The controller's custom-key members: the panel action environment over the controller, the
// floating-panel coordinator fed by the store, and the shortcut runner.
class ControllerCustomKeys : public QObject, public PanelActionEnvironment
{
public:
    static constexpr double keySoundVolume = 0.567;

    explicit ControllerCustomKeys(MurnavelController& controller);
    ~ControllerCustomKeys() override;

    bool isAccessibilityTrusted() const override;
    void insertCustomKeyText(const QString& text) override;
    void pressCustomChords(const QList<KeyChord>& chords) override;
    void scroll(ScrollDirection direction, ScrollAmount amount) override;
    bool openApp(const QString& identifier) override;
    void runShortcut(const QString& name) override;
    void postSystemKey(int keyType) override;
    bool openPanel(const QUuid& id) override;
    void toggleModifier(PanelModifier modifier) override;
    void openPanelEditor() override;
    bool goBack() override;
    void showError(const QString& message) override;

    MurnavelController& controller;
    FloatingPanelsCoordinator coordinator;

private:
    std::unique_ptr<ShortcutRunner> m_shortcuts;
};
