#pragma once

#include "panels/custompanel.h"

#include <QList>
#include <QUuid>

// Everything the user has built: the panels in the order lists, menus and the editor show them.
struct PanelCollection
{
    // The geometry convention of the file: 3 is today's fine grid; 1 and 2 used cells four
    // times as large.
    static constexpr qint64 currentVersion = 3;

    qint64 version = currentVersion;
    QList<CustomPanel> panels;

    friend bool operator==(const PanelCollection&, const PanelCollection&) = default;

    // "00000000-0000-4000-8000-00000000F1E0": the keys-under-the-keyboard strip.
    [[nodiscard]] static const QUuid& keyboardStripID();
    // Version 3 and the strip alone: what the store holds when there is no file.
    [[nodiscard]] static PanelCollection defaultCollection();

    [[nodiscard]] const CustomPanel* panel(const QUuid& id) const;
    // The floating panels, in collection order; the strip is never among them.
    [[nodiscard]] QList<CustomPanel> floatingPanels() const;
    // The collection on the version-3 grid: at version 2 or below every panel's size and every
    // key's frame are multiplied by 4 (saturating) and the version becomes 3; otherwise
    // unchanged.
    [[nodiscard]] PanelCollection onFineGrid() const;
};
