#pragma once

#include "panels/keychord.h"
#include "panels/panelenums.h"

#include <QList>
#include <QString>
#include <QUuid>

// What a custom key's action reaches of the system; the typing controller implements it.
class PanelActionEnvironment
{
public:
    virtual ~PanelActionEnvironment() = default;

    // Asked afresh on every run that needs it.
    [[nodiscard]] virtual bool isAccessibilityTrusted() const = 0;
    virtual void insertCustomKeyText(const QString& text) = 0;
    virtual void pressCustomChords(const QList<KeyChord>& chords) = 0;
    virtual void scroll(ScrollDirection direction, ScrollAmount amount) = 0;
    // False when no installed application has that identifier.
    virtual bool openApp(const QString& identifier) = 0;
    // Starts the shortcut; its outcome arrives later on the error line.
    virtual void runShortcut(const QString& name) = 0;
    // One media or brightness key (down and up).
    virtual void postSystemKey(int keyType) = 0;
    // False when there is no floating panel with that id.
    virtual bool openPanel(const QUuid& id) = 0;
    virtual void toggleModifier(PanelModifier modifier) = 0;
    virtual void openPanelEditor() = 0;
    // False when no floating panel is open.
    virtual bool goBack() = 0;
    virtual void showError(const QString& message) = 0;
};
