/*
 * Repairs a panel in place so that its groups form a tree of useful size and its keys lie inside
 * the grid. pruneGroups works in two stages: broken links are cleared first, because dissolving a
 * group hands its members to its parent and needs that parent to be real and distinct. fitSize
 * reads only the panel's kind and key frames, never the groups, so the two repairs do not depend
 * on each other.
 */
#include "panels/paneledits.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace PanelEdits {

namespace {

void clearBrokenLinks(CustomPanel& panel)
{
    QSet<QUuid> ids;
    for (const PanelGroup& g : panel.groups)
        ids.insert(g.id);

    for (PanelGroup& g : panel.groups)
        if (g.parentID && !ids.contains(*g.parentID))
            g.parentID.reset();

    // Each walk runs on the panel as changed so far, and clears the walked group's own link.
    for (qsizetype i = 0; i < panel.groups.size(); ++i) {
        // Starting with the group's own id catches a group that is its own parent on the first
        // step. With A in B and B in A, the walk from A clears A's link, and the walk from B then
        // ends at A, so B stays inside A.
        QSet<QUuid> visited{panel.groups.at(i).id};
        std::optional<QUuid> current = panel.groups.at(i).parentID;
        while (current) {
            if (visited.contains(*current)) {
                panel.groups[i].parentID.reset();
                break;
            }
            visited.insert(*current);
            const PanelGroup* next = panel.group(*current);
            current = next ? next->parentID : std::nullopt;
        }
    }

    for (PanelButton& b : panel.buttons)
        if (b.groupID && !ids.contains(*b.groupID))
            b.groupID.reset();
}

// The first group with fewer than two direct members, or none.
const PanelGroup* firstSmallGroup(const CustomPanel& panel)
{
    QHash<QUuid, int> members;
    for (const PanelButton& b : panel.buttons)
        if (b.groupID)
            ++members[*b.groupID];
    for (const PanelGroup& g : panel.groups)
        if (g.parentID)
            ++members[*g.parentID];
    // A group without members has no entry in the hash and reads as 0, so empty groups are found
    // too.
    for (const PanelGroup& g : panel.groups)
        if (members.value(g.id) <= 1)
            return &g;
    return nullptr;
}

} // namespace

void pruneGroups(CustomPanel& panel)
{
    clearBrokenLinks(panel);
    // The scan restarts after each removal because dissolving an empty group takes a member from
    // its parent. A group holding one key and one empty group drops to one member and goes next.
    // Each pass removes a group, so the loop ends.
    while (const PanelGroup* small = firstSmallGroup(panel)) {
        // The id and parent are copied because `small` points into the list that the steps below
        // rewrite and shrink.
        const QUuid dissolved = small->id;
        const std::optional<QUuid> parent = small->parentID;
        for (PanelButton& b : panel.buttons)
            if (b.groupID == dissolved)
                b.groupID = parent;
        for (PanelGroup& g : panel.groups)
            if (g.parentID == dissolved)
                g.parentID = parent;
        panel.groups.removeIf([&](const PanelGroup& g) { return g.id == dissolved; });
    }
}

GridRect clampedIntoGrid(GridRect f, qint64 rows)
{
    const qint64 columns = CustomPanel::gridColumns;
    // Size comes before position, since the largest allowed x depends on the final width: x 94
    // with width 8 becomes x 88. `rows` must be at least 1.
    f.width = std::clamp<qint64>(f.width, 1, columns);
    f.height = std::clamp<qint64>(f.height, 1, rows);
    f.x = std::min(std::max<qint64>(f.x, 0), columns - f.width);
    f.y = std::min(std::max<qint64>(f.y, 0), rows - f.height);
    return f;
}

void fitSize(CustomPanel& panel)
{
    const qint64 columns = CustomPanel::gridColumns;
    const qint64 rows = CustomPanel::gridRows(panel.kind);
    qint64 right = 0;
    qint64 bottom = 0;
    for (PanelButton& b : panel.buttons) {
        b.frame = clampedIntoGrid(b.frame, rows);
        const GridRect& f = b.frame;
        right = std::max(right, f.x + f.width);
        bottom = std::max(bottom, f.y + f.height);
    }

    if (panel.kind == PanelKind::floating) {
        panel.size = panel.buttons.isEmpty() ? GridSize{24, 12} : GridSize{right, bottom};
        return;
    }
    // The strip stands for one to three keyboard rows of 4 cells each.
    constexpr qint64 keyboardRow = 4;
    // Rounds up to whole keyboard rows: a bottom edge at 5 gives 8, and a strip without keys gives
    // 0, raised to 4.
    const qint64 stripRows = std::max(keyboardRow, (bottom + keyboardRow - 1) / keyboardRow * keyboardRow);
    panel.size = {columns, std::min(stripRows, rows)};
}

} // namespace PanelEdits
