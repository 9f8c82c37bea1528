#pragma once

#include "panels/custompanel.h"
#include "panels/panelcollection.h"
#include "panels/panelediterror.h"
#include "panels/paneltemplate.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Pure operations on the panel model. The store's repair runs pruneGroups then fitSize on
// every panel it loads or saves, so every panel that reaches the keyboard, the scanner or the
// editor satisfies what they restore. Both are idempotent.
namespace PanelEdits {

// Clears dangling parents and memberships, breaks parent cycles (clearing the walked group's
// own link), then dissolves every group with fewer than two direct members, moving its one
// member up a level, until none is left. Keys never move and keep their order.
void pruneGroups(CustomPanel& panel);

// Pulls every key frame inside the grid (width 1…96, height 1…row limit, pushed back from the
// edges), then derives the size: a floating panel's is the extent of its keys (24 × 12 with
// none), the strip's is 96 columns by 4, 8 or 12 rows.
void fitSize(CustomPanel& panel);

// The editor's edit operations. Each changes the whole collection in place, only what it names,
// keeps the two invariants above, and reports a broken limit or a missing target as an error.
// An operation that fails may have changed the collection part way: the editor runs each on a
// working copy and drops it on error. Lookups by id take the first match (panels in order,
// each panel's keys in order). Lengths are counted in user-perceived characters.

// A new "Untitled" key without action in the panel's first free 8 × 4 frame.
[[nodiscard]] PanelEditResult<QUuid> addButton(const QUuid& panelID, PanelCollection& collection);
// A floating panel made from the template, appended, named uniquely ("Panel 3", "Arrows 2").
[[nodiscard]] PanelEditResult<QUuid> addPanel(PanelTemplate panelTemplate, PanelCollection& collection);
// A new group ("Group n") of the units that sit directly in `scope` (none: the top level),
// placed in that scope; units elsewhere are dropped. Returns the new group's id.
[[nodiscard]] PanelEditResult<QUuid> groupUnits(const QSet<PanelUnit>& units, const QUuid& panelID,
                                                const std::optional<QUuid>& scope, PanelCollection& collection);
// Dissolves the group into its parent in every panel that has it; an unknown id changes nothing.
void ungroup(const QUuid& groupID, PanelCollection& collection);
void removeButtons(const QSet<QUuid>& buttonIDs, PanelCollection& collection);
// Copies 4 columns to the right, outside any group; ids of the copies, panel by panel.
[[nodiscard]] PanelEditResult<QList<QUuid>> duplicateButtons(const QSet<QUuid>& buttonIDs, PanelCollection& collection);
[[nodiscard]] PanelEditResult<QList<QUuid>> pasteButtons(const QList<PanelButton>& buttons, const QUuid& panelID,
                                                         PanelCollection& collection);
// Moves the keys as one block by whole cells, stopping at the grid's edges.
void nudge(const QSet<QUuid>& buttonIDs, qint64 dx, qint64 dy, PanelCollection& collection);
// Keeps the top-left corner where the room allows.
[[nodiscard]] PanelEditStatus resizeButton(const QUuid& buttonID, qint64 width, qint64 height, PanelCollection& collection);
// The frame clamped into the grid.
[[nodiscard]] PanelEditStatus setFrame(const QUuid& buttonID, const GridRect& frame, PanelCollection& collection);
// The two setters measure nothing; the editor model checks the name and text lengths.
[[nodiscard]] PanelEditStatus setStyle(const PanelButtonStyle& style, const QUuid& buttonID, PanelCollection& collection);
[[nodiscard]] PanelEditStatus setAction(const PanelAction& action, const QUuid& buttonID, PanelCollection& collection);
// Keys that opened the removed panel get no action.
[[nodiscard]] PanelEditStatus removePanel(const QUuid& panelID, PanelCollection& collection);
// The name as given: not trimmed, not unique, possibly empty.
[[nodiscard]] PanelEditStatus renamePanel(const QUuid& panelID, const QString& name, PanelCollection& collection);
// Empty and repeated identifiers are dropped, the first occurrences kept in order.
[[nodiscard]] PanelEditStatus setShowForApps(const QStringList& bundleIDs, const QUuid& panelID, PanelCollection& collection);
[[nodiscard]] PanelEditStatus setShowInList(bool showInList, const QUuid& panelID, PanelCollection& collection);
// The group of that id takes the given name and colour; its id and parent stay.
[[nodiscard]] PanelEditStatus setGroup(const PanelGroup& group, PanelCollection& collection);

// A frame limited to the panel's grid: width 1…96, height 1…rows, then inside the grid.
[[nodiscard]] GridRect clampedIntoGrid(GridRect frame, qint64 rows);

} // namespace PanelEdits
