#pragma once

#include "panels/gridgeometry.h"
#include "panels/panelbutton.h"
#include "panels/panelenums.h"
#include "panels/panelgroup.h"
#include "panels/panelunit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One panel of custom keys, on a grid 96 columns wide with 12 rows on the keyboard strip and
// 48 on a floating panel.
//
// The queries below are pure and recompute on every call. They stay finite on panels that
// break the group invariants (a groupID or parentID naming no group, a cycle of parents),
// since the repair and the loader run some of them on panels that are not repaired yet.
struct CustomPanel
{
    static constexpr qint64 gridColumns = 96;
    static constexpr qint64 stripGridRows = 12;
    static constexpr qint64 floatingGridRows = 48;

    QUuid id;
    QString name;
    PanelKind kind = PanelKind::floating;
    GridSize size{24, 12};   // extent of the grid in use, derived from the keys by fitSize
    QList<PanelButton> buttons;   // in the order they were added: the last tie-break of scanning
    QStringList showForApps;   // applications whose activation opens this floating panel
    bool showInList = true;
    QList<PanelGroup> groups;

    friend bool operator==(const CustomPanel&, const CustomPanel&) = default;

    // The keys-under-the-keyboard strip that a collection without one is given.
    [[nodiscard]] static CustomPanel defaultKeyboardStrip();
    [[nodiscard]] static qint64 gridRows(PanelKind kind);

    // The first group / key with that id.
    [[nodiscard]] const PanelGroup* group(const QUuid& id) const;
    [[nodiscard]] const PanelButton* button(const QUuid& id) const;

    // Ids of the groups holding the key, innermost first; the walk stops at a group that does
    // not exist or at a repeat, so every id names an existing group and none comes twice.
    [[nodiscard]] QList<QUuid> ancestryOfButton(const PanelButton& button) const;
    // The same walk from a group outwards, the group itself first (empty when it does not exist).
    [[nodiscard]] QList<QUuid> ancestryOfGroup(const QUuid& groupID) const;
    // The keys inside the group at any depth, in the order of `buttons`.
    [[nodiscard]] QList<PanelButton> members(const QUuid& groupID) const;
    // What a click on the key selects while the editor has entered `scope` (none: the top
    // level): the key itself, the group one level inside the scope that holds it, or nothing
    // when the key is not inside the scope.
    [[nodiscard]] std::optional<PanelUnit> unitOfButton(const QUuid& buttonID, const std::optional<QUuid>& scope) const;
    // The key ids a unit stands for; a key unit names its id whether or not the key exists.
    [[nodiscard]] QList<QUuid> keyIDs(const PanelUnit& unit) const;
    [[nodiscard]] std::optional<GridRect> frameOfGroup(const QUuid& groupID) const;
    [[nodiscard]] std::optional<GridRect> frameOf(const PanelUnit& unit) const;
    // The rectangle enclosing the frames; none for an empty list.
    [[nodiscard]] static std::optional<GridRect> bounds(const QList<GridRect>& frames);

    // The order switch scanning steps through the keys: rows of key ids. A group's direct keys
    // form one row (sorted by y, then x); loose keys (no group, or a group that does not exist)
    // form one row per starting y (sorted by x). Rows are sorted by their anchor (top, then
    // left) and then by the first position of their keys in `buttons`.
    [[nodiscard]] QList<QList<QUuid>> scanRows() const;

private:
    [[nodiscard]] QList<QUuid> ancestryFrom(std::optional<QUuid> start) const;
};
