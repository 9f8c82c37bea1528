#pragma once

#include "panels/panelcollection.h"
#include "panels/panelenums.h"

#include <QObject>
#include <QUuid>

class FloatingPanelsCoordinator;
class UserPreferences;

// A control of the floating panel page's header or list, as switch scanning names it.
struct FloatingControl
{
    enum class Kind { openPanel, back, keyboard };
    Kind kind = Kind::keyboard;
    QUuid panelID; // openPanel only

    [[nodiscard]] static FloatingControl openPanel(const QUuid& id) { return {Kind::openPanel, id}; }
    [[nodiscard]] static FloatingControl back() { return {Kind::back, {}}; }
    [[nodiscard]] static FloatingControl keyboard() { return {Kind::keyboard, {}}; }

    friend bool operator==(const FloatingControl&, const FloatingControl&) = default;
};

// What the custom-key views read from and call on the typing controller. The views never run
// an action themselves: every key ends in runCustomKey. The application wires the controller
// to it; tests drive the views through a recording implementation.
class CustomKeysSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~CustomKeysSession() override = default;

    [[nodiscard]] virtual UserPreferences& preferences() const = 0;
    // The store's collection; its first panel is the keys-under-the-keyboard strip.
    [[nodiscard]] virtual PanelCollection collection() const = 0;
    [[nodiscard]] virtual FloatingPanelsCoordinator& floatingPanels() const = 0;

    virtual void runCustomKey(const QUuid& id) = 0;
    [[nodiscard]] virtual bool isPanelModifierActive(PanelModifier modifier) const = 0;
    [[nodiscard]] virtual bool isScanHighlighted(const QUuid& customKeyID) const = 0;
    [[nodiscard]] virtual bool isScanHighlighted(const FloatingControl& control) const = 0;

Q_SIGNALS:
    // The panels changed (the store published a new collection).
    void collectionChanged();
    // Latched modifiers or the scan step changed: key caps repaint.
    void keyStateChanged();
};
