// The editor's edit operations on the whole collection.

#include "panels/paneledits.h"

#include "settings/graphemes.h"

#include <algorithm>
#include <functional>

namespace PanelEdits {

namespace {

using namespace PanelEditLimits;
using GridArithmetic::saturatingAdd;

// A new key's size: two letter keys wide, one high.
constexpr GridRect newKeyFrame{0, 0, 8, 4};
// Copies land this many columns to the right of their source.
constexpr qint64 copyOffset = 4;

// The pointer leads into collection.panels and holds only until that list is changed in length or
// copied on write.
CustomPanel* findPanel(PanelCollection& collection, const QUuid& id)
{
    for (CustomPanel& p : collection.panels)
        if (p.id == id)
            return &p;
    return nullptr;
}

PanelGroup* findGroup(CustomPanel& panel, const QUuid& id)
{
    for (PanelGroup& g : panel.groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

qint64 rowsOf(const CustomPanel& panel)
{
    return CustomPanel::gridRows(panel.kind);
}

// The comparisons are strict, so frames that only share an edge do not overlap: an 8-wide key at x
// 0 leaves x 8 free.
bool overlaps(const GridRect& a, const GridRect& b)
{
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// A name of exactly maxNameLength still passes.
bool nameTooLong(const QString& name)
{
    return Graphemes::count(name) > maxNameLength;
}

// Scans 8 × 4 candidates on the 4-cell lattice, rows top to bottom, each row left to right.
GridRect firstFreeFrame(const CustomPanel& panel)
{
    // The last start positions leave room for a whole key, so no candidate needs clamping: with 96
    // columns, x runs from 0 to 88.
    const qint64 lastRow = rowsOf(panel) - newKeyFrame.height;
    const qint64 lastColumn = CustomPanel::gridColumns - newKeyFrame.width;
    for (qint64 y = 0; y <= lastRow; y += 4) {
        for (qint64 x = 0; x <= lastColumn; x += 4) {
            const GridRect candidate{x, y, newKeyFrame.width, newKeyFrame.height};
            const bool taken = std::any_of(panel.buttons.begin(), panel.buttons.end(),
                                           [&](const PanelButton& b) { return overlaps(candidate, b.frame); });
            if (!taken)
                return candidate;
        }
    }
    // With no free candidate the new key goes to the top-left corner, on top of what is there.
    return newKeyFrame;
}

// Shared by duplicating and pasting; callers check the key limit first. `sources` must be a
// separate list from panel.buttons, which grows while the loop reads the sources. The returned ids
// follow the order of the sources.
QList<QUuid> placeCopies(const QList<PanelButton>& sources, CustomPanel& panel)
{
    QList<QUuid> ids;
    for (const PanelButton& source : sources) {
        PanelButton copy = source;
        // A fresh id keeps lookups from finding the source instead of the copy. The group is
        // cleared because the source's group need not exist in the target panel.
        copy.id = QUuid::createUuid();
        copy.groupID.reset();
        copy.frame.x = saturatingAdd(copy.frame.x, copyOffset);
        // The clamp uses the target panel's row limit, which can differ from that of the panel the
        // key came from. At the right edge it undoes the shift: an 8-wide key at x 88 moves to 92
        // and is pulled back to 88, exactly over its source.
        copy.frame = clampedIntoGrid(copy.frame, rowsOf(panel));
        panel.buttons.append(copy);
        ids.append(copy.id);
    }
    fitSize(panel);
    return ids;
}

// Runs the body on the first key with that id and refits its panel.
PanelEditStatus mutate(const QUuid& buttonID, PanelCollection& collection,
                       const std::function<void(PanelButton&, qint64 rows)>& body)
{
    // The return right after the first match leaves later keys with the same id alone. The body
    // receives the row limit of the panel that holds the key, so callers need not know which panel
    // that is.
    for (CustomPanel& panel : collection.panels) {
        for (PanelButton& b : panel.buttons) {
            if (b.id == buttonID) {
                body(b, rowsOf(panel));
                fitSize(panel);
                // An empty status means success.
                return std::nullopt;
            }
        }
    }
    return PanelEditError::notFound;
}

// Takes the lowest free number, so gaps are filled: with "Panel 1" and "Panel 3" taken, the result
// is "Panel 2". With bareFirst the base is tried without a number first. The comparison is
// case-sensitive, and the loop ends because the set of taken names is finite.
QString uniqueName(const QSet<QString>& taken, const QString& base, int firstNumber, bool bareFirst)
{
    if (bareFirst && !taken.contains(base))
        return base;
    for (int n = firstNumber;; ++n) {
        const QString candidate = base + u' ' + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

PanelEditResult<QUuid> addButton(const QUuid& panelID, PanelCollection& collection)
{
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    // The limit applies to each panel on its own, not to the collection.
    if (panel->buttons.size() >= maxButtons)
        return PanelEditError::buttonLimit;
    PanelButton button;
    button.id = QUuid::createUuid();
    button.frame = firstFreeFrame(*panel);
    button.style.name = QStringLiteral("Untitled");
    panel->buttons.append(button);
    // The size follows the new key: an empty floating panel of 24 × 12 becomes 8 × 4 when its
    // first key lands at the corner.
    fitSize(*panel);
    return button.id;
}

PanelEditResult<QUuid> addPanel(PanelTemplate panelTemplate, PanelCollection& collection)
{
    if (collection.panels.size() >= maxPanels)
        return PanelEditError::panelLimit;
    CustomPanel panel = PanelTemplates::makePanel(panelTemplate);
    QSet<QString> names;
    for (const CustomPanel& p : collection.panels)
        names.insert(p.name);
    // The names were collected before the new panel is appended, so it does not collide with
    // itself. An empty panel is numbered from 1; another template keeps its own name if that is
    // free and otherwise counts from 2.
    panel.name = panelTemplate == PanelTemplate::empty ? uniqueName(names, QStringLiteral("Panel"), 1, false)
                                                       : uniqueName(names, panel.name, 2, true);
    fitSize(panel);
    collection.panels.append(panel);
    return panel.id;
}

PanelEditResult<QUuid> groupUnits(const QSet<PanelUnit>& units, const QUuid& panelID,
                                  const std::optional<QUuid>& scope, PanelCollection& collection)
{
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;

    // Units are sorted into keys and groups by checking each against the panel, so an unknown id
    // drops out just like a unit from another scope.
    QSet<QUuid> keys;
    QSet<QUuid> groups;
    for (const PanelUnit& unit : units) {
        if (unit.kind == PanelUnit::Kind::key) {
            // Two empty optionals compare equal, so without a scope this matches the keys at the
            // top level.
            const bool direct = std::any_of(panel->buttons.begin(), panel->buttons.end(), [&](const PanelButton& b) {
                return b.id == unit.id && b.groupID == scope;
            });
            if (direct)
                keys.insert(unit.id);
        } else if (const PanelGroup* g = panel->group(unit.id); g && g->parentID == scope) {
            groups.insert(unit.id);
        }
    }
    // Counting after the filter ensures the new group starts with two direct members, which
    // pruneGroups needs to leave it standing. Nothing has been changed at this point.
    if (keys.size() + groups.size() < 2)
        return PanelEditError::needsTwoItems;

    QSet<QString> names;
    for (const PanelGroup& g : panel->groups)
        names.insert(g.name);
    const PanelGroup made{QUuid::createUuid(), uniqueName(names, QStringLiteral("Group"), 1, false), std::nullopt, scope};
    panel->groups.append(made);
    // The scope is tested again so that a key with the same id in another group stays where it is.
    for (PanelButton& b : panel->buttons)
        if (keys.contains(b.id) && b.groupID == scope)
            b.groupID = made.id;
    // The new group is already in this list with the same parent, but its fresh id is not in
    // `groups`, so it cannot become its own parent.
    for (PanelGroup& g : panel->groups)
        if (groups.contains(g.id) && g.parentID == scope)
            g.parentID = made.id;
    // An enclosing group left with the new group as its only member dissolves here.
    pruneGroups(*panel);
    // The id stays valid after pruning. If both keys of a group are grouped again, the outer group
    // has one member left and dissolves, and the new group moves up in its place.
    return made.id;
}

void ungroup(const QUuid& groupID, PanelCollection& collection)
{
    for (CustomPanel& panel : collection.panels) {
        const PanelGroup* group = panel.group(groupID);
        if (!group)
            continue;
        // Copied before the loops, because `group` points into the list they write to and removeIf
        // shrinks.
        const std::optional<QUuid> parent = group->parentID;
        for (PanelButton& b : panel.buttons)
            if (b.groupID == groupID)
                b.groupID = parent;
        for (PanelGroup& g : panel.groups)
            if (g.parentID == groupID)
                g.parentID = parent;
        // No pruning is needed on a panel that was already pruned: the parent loses one group but
        // gains at least two members. Frames do not change either, so the size stands.
        panel.groups.removeIf([&](const PanelGroup& g) { return g.id == groupID; });
    }
}

void removeButtons(const QSet<QUuid>& buttonIDs, PanelCollection& collection)
{
    for (CustomPanel& panel : collection.panels) {
        // A panel that lost no key is skipped and stays as it was.
        if (panel.buttons.removeIf([&](const PanelButton& b) { return buttonIDs.contains(b.id); }) == 0)
            continue;
        // Removing keys can leave a group with fewer than two members, and it can shrink a
        // floating panel, so both repairs run.
        pruneGroups(panel);
        fitSize(panel);
    }
}

PanelEditResult<QList<QUuid>> duplicateButtons(const QSet<QUuid>& buttonIDs, PanelCollection& collection)
{
    QList<QUuid> ids;
    for (CustomPanel& panel : collection.panels) {
        // The sources are copied out first because placeCopies appends to panel.buttons.
        QList<PanelButton> sources;
        for (const PanelButton& b : panel.buttons)
            if (buttonIDs.contains(b.id))
                sources.append(b);
        if (sources.isEmpty())
            continue;
        // Checked for all copies of this panel together, before any is placed; copies already made
        // in earlier panels remain when this fails.
        if (panel.buttons.size() + sources.size() > maxButtons)
            return PanelEditError::buttonLimit;
        ids += placeCopies(sources, panel);
    }
    return ids;
}

PanelEditResult<QList<QUuid>> pasteButtons(const QList<PanelButton>& buttons, const QUuid& panelID,
                                           PanelCollection& collection)
{
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    // The whole list must fit; otherwise no key is pasted. An empty list passes and returns no
    // ids.
    if (panel->buttons.size() + buttons.size() > maxButtons)
        return PanelEditError::buttonLimit;
    return placeCopies(buttons, *panel);
}

void nudge(const QSet<QUuid>& buttonIDs, qint64 dx, qint64 dy, PanelCollection& collection)
{
    for (CustomPanel& panel : collection.panels) {
        QList<GridRect> frames;
        for (const PanelButton& b : panel.buttons)
            if (buttonIDs.contains(b.id))
                frames.append(b.frame);
        const std::optional<GridRect> block = CustomPanel::bounds(frames);
        // Without a block there is nothing to move in this panel.
        if (!block)
            continue;
        const qint64 rows = rowsOf(panel);
        // The block moves as one and stops at the edges, so its keys keep their arrangement.
        const qint64 moveX = std::min(std::max(dx, -block->x), CustomPanel::gridColumns - block->right());
        // The move is limited by the room on either side of the block. With 12 rows and a block
        // from 4 to 8, a dy of 10 becomes 4 and a dy of -10 becomes -4; a block already at the
        // edge gets 0.
        const qint64 moveY = std::min(std::max(dy, -block->y), rows - block->bottom());
        for (PanelButton& b : panel.buttons) {
            if (!buttonIDs.contains(b.id))
                continue;
            b.frame.x = saturatingAdd(b.frame.x, moveX);
            b.frame.y = saturatingAdd(b.frame.y, moveY);
            b.frame = clampedIntoGrid(b.frame, rows);
        }
        fitSize(panel);
    }
}

PanelEditStatus resizeButton(const QUuid& buttonID, qint64 width, qint64 height, PanelCollection& collection)
{
    return mutate(buttonID, collection, [&](PanelButton& b, qint64 rows) {
        const auto fitted = [](qint64 wanted, qint64 room, qint64 limit) {
            // `room` runs from the key's corner to the grid's edge: at x 90 of 96 a wanted width
            // of 20 becomes 6, and a wanted 0 becomes 1. A corner on or past the edge leaves size
            // 1 for the clamp below to pull in. The separate limit matters for a negative x, where
            // the room exceeds the grid.
            const qint64 size = room < 1 ? 1 : std::min(std::max<qint64>(wanted, 1), room);
            return std::min(size, limit);
        };
        const qint64 columns = CustomPanel::gridColumns;
        GridRect f = b.frame;
        f.width = fitted(width, columns - f.x, columns);
        f.height = fitted(height, rows - f.y, rows);
        b.frame = clampedIntoGrid(f, rows);
    });
}

PanelEditStatus setFrame(const QUuid& buttonID, const GridRect& frame, PanelCollection& collection)
{
    // Unlike resizeButton, this keeps the size and shifts the corner: x 90 with width 20 becomes x
    // 76 with width 20.
    return mutate(buttonID, collection, [&](PanelButton& b, qint64 rows) { b.frame = clampedIntoGrid(frame, rows); });
}

PanelEditStatus setStyle(const PanelButtonStyle& style, const QUuid& buttonID, PanelCollection& collection)
{
    return mutate(buttonID, collection, [&](PanelButton& b, qint64) { b.style = style; });
}

PanelEditStatus setAction(const PanelAction& action, const QUuid& buttonID, PanelCollection& collection)
{
    return mutate(buttonID, collection, [&](PanelButton& b, qint64) { b.action = action; });
}

PanelEditStatus removePanel(const QUuid& panelID, PanelCollection& collection)
{
    const CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    // The kind is checked before anything changes, so a refused removal leaves the collection
    // intact.
    if (panel->kind == PanelKind::keyboardStrip)
        return PanelEditError::cannotRemoveKeyboard;
    // The index comes from pointer distance, which works because `panel` points into this same
    // list. The pointer is invalid after the removal.
    collection.panels.removeAt(panel - collection.panels.constData());
    for (CustomPanel& p : collection.panels) {
        for (PanelButton& b : p.buttons) {
            // get_if returns null for other kinds of action, which are left alone. A cleared key
            // keeps its place and style.
            const auto* open = std::get_if<PanelActions::OpenPanel>(&b.action);
            if (open && open->panelID == panelID)
                b.action = PanelActions::None{};
        }
    }
    return std::nullopt;
}

PanelEditStatus renamePanel(const QUuid& panelID, const QString& name, PanelCollection& collection)
{
    // Length is checked before the lookup, so a name that is too long is reported even for an
    // unknown panel.
    if (nameTooLong(name))
        return PanelEditError::nameTooLong;
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    panel->name = name;
    return std::nullopt;
}

PanelEditStatus setShowForApps(const QStringList& bundleIDs, const QUuid& panelID, PanelCollection& collection)
{
    // Comparison is case-sensitive: "a", "", "b", "a" becomes "a", "b". An empty result is
    // accepted and clears the panel's list.
    QStringList cleaned;
    for (const QString& id : bundleIDs)
        if (!id.isEmpty() && !cleaned.contains(id))
            cleaned.append(id);
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    panel->showForApps = cleaned;
    return std::nullopt;
}

PanelEditStatus setShowInList(bool showInList, const QUuid& panelID, PanelCollection& collection)
{
    CustomPanel* panel = findPanel(collection, panelID);
    if (!panel)
        return PanelEditError::notFound;
    panel->showInList = showInList;
    return std::nullopt;
}

PanelEditStatus setGroup(const PanelGroup& group, PanelCollection& collection)
{
    if (nameTooLong(group.name))
        return PanelEditError::nameTooLong;
    // Only the first match changes, whereas ungroup acts on every panel holding the id. Links are
    // untouched, so no pruning follows.
    for (CustomPanel& panel : collection.panels) {
        if (PanelGroup* g = findGroup(panel, group.id)) {
            g->name = group.name;
            g->colorHex = group.colorHex;
            return std::nullopt;
        }
    }
    return PanelEditError::notFound;
}

} // namespace PanelEdits
