#pragma once

#include "panels/custompanel.h"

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

} // namespace PanelEdits
