/*
 * Implements the custom-keys session in memory, so a test can drive the views directly. The test
 * writes the public fields, the overrides read them at the moment of the call, and the keys that
 * views run collect in ran, in order. The coordinator fetches the collection through a callback on
 * panels, so it and the views work from the same one.
 */
#pragma once

#include "keyboard/panels/customkeyssession.h"
#include "panels/floatingpanelscoordinator.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

// A custom-keys session whose collection and highlights the test sets; it records the keys
// the views run.
class RecordingCustomKeysSession final : public CustomKeysSession
{
    Q_OBJECT
public:
    RecordingCustomKeysSession()
        : prefs(std::make_unique<UserPreferences>(testplatform::defaults()))
        , coordinator([this] { return panels; }, std::nullopt)
    {
    }

    std::unique_ptr<UserPreferences> prefs;
    PanelCollection panels;
    mutable FloatingPanelsCoordinator coordinator;
    QSet<PanelModifier> latched;
    QSet<QUuid> highlightedKeys;
    std::optional<FloatingControl> highlightedControl;
    QList<QUuid> ran;

    // Replaces the collection as the store would publish it.
    void publish(const PanelCollection& collection)
    {
        panels = collection;
        // The callback reads panels, so panels must be set before this call. The signal comes
        // last, so its slots run after the coordinator has been told.
        coordinator.collectionChanged();
        Q_EMIT collectionChanged();
    }

    UserPreferences& preferences() const override { return *prefs; }
    PanelCollection collection() const override { return panels; }
    FloatingPanelsCoordinator& floatingPanels() const override { return coordinator; }
    void runCustomKey(const QUuid& id) override { ran.append(id); }
    bool isPanelModifierActive(PanelModifier modifier) const override { return latched.contains(modifier); }
    bool isScanHighlighted(const QUuid& id) const override { return highlightedKeys.contains(id); }
    bool isScanHighlighted(const FloatingControl& control) const override { return highlightedControl == control; }
};
