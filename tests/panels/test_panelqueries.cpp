/*
 * Checks the read-only questions a panel or collection can answer about its keys and groups:
 * scanning order, nesting, enclosing frames, lookups by id and the conversion of old grid units.
 * Keys refer to groups by id and groups to their parents the same way, so the data can hold
 * cycles, duplicates and ids that lead nowhere. The tests build such panels with small numbered
 * helpers and expect an ordinary, finite answer for each. Grid numbers near the ends of the 64-bit
 * range must be clamped and not wrap around.
 */
#include "panelstest.h"

#include <limits>

using namespace panelstest;

namespace {

// The smallest value is written as -huge - 1, since -huge is still one above it.
constexpr qint64 huge = std::numeric_limits<qint64>::max();

// Turns small numbers into rows of key ids, so an expected scan order reads like {{1, 2}, {3}}.
QList<QList<QUuid>> ids(std::initializer_list<std::initializer_list<int>> rows)
{
    QList<QList<QUuid>> result;
    for (const auto& row : rows) {
        QList<QUuid> r;
        for (int n : row)
            r.append(keyID(n));
        result.append(r);
    }
    return result;
}

} // namespace

TEST(PanelQueries, ScanRowsOrderGroupAndLooseRowsByAnchorThenPosition)
{
    // Loose A(1), B(2), C(3); group G holding D(4) and E(5).
    const CustomPanel example = floatingPanel(
        1,
        {key(1, {0, 0, 4, 4}), key(2, {4, 0, 4, 4}), key(3, {2, 4, 4, 4}), key(4, {8, 0, 4, 4}, groupID(1)),
         key(5, {8, 4, 4, 4}, groupID(1))},
        {group(1)});
    // A and B start at y 0 and form a loose row anchored at x 0; G is anchored at x 8 on the same
    // y and comes next; C starts at y 4 and comes last. G stays one row although E lies below D.
    EXPECT_EQ(example.scanRows(), ids({{1, 2}, {4, 5}, {3}}));

    // Loose keys share a row only if they start at the same y: keys 1 and 3 at y 1 go together,
    // while key 2 at y 0 stands alone despite overlapping them. Within a row position decides, but
    // rows with equal anchors are ordered by which has the earlier key in the panel's list.
    const struct
    {
        const char* name;
        CustomPanel panel;
        QList<QList<QUuid>> expected;
    } cases[] = {
        {"empty panel", floatingPanel(1), {}},
        {"same anchor: the row with the earlier key first",
         floatingPanel(1, {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {0, 0, 4, 4}), key(3, {4, 4, 4, 4}, groupID(1))},
                       {group(1)}),
         ids({{1, 3}, {2}})},
        {"same anchor, loose key listed first",
         floatingPanel(1, {key(2, {0, 0, 4, 4}), key(1, {0, 0, 4, 4}, groupID(1)), key(3, {4, 4, 4, 4}, groupID(1))},
                       {group(1)}),
         ids({{2}, {1, 3}})},
        {"group holding only subgroups has no row; a missing group scans loose",
         floatingPanel(1,
                       {key(1, {0, 8, 4, 4}, groupID(2)), key(2, {4, 8, 4, 4}, groupID(2)), key(3, {0, 0, 4, 4}, groupID(3)),
                        key(4, {8, 0, 4, 4}, groupID(9)), key(5, {4, 0, 4, 4}, groupID(3))},
                       {group(1), group(2, groupID(1)), group(3, groupID(1))}),
         ids({{3, 5}, {4}, {1, 2}})},
        {"loose keys starting on different rows stay apart even when they overlap",
         floatingPanel(1, {key(1, {4, 1, 4, 8}), key(2, {0, 0, 4, 8}), key(3, {8, 1, 4, 4})}), ids({{2}, {1, 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.panel.scanRows(), c.expected);
    }
}

TEST(PanelQueries, GroupWalksStayFiniteOnCyclesAndMissingGroups)
{
    // A(1) and B(2) each the other's parent; key 1 in A, key 2 in a missing group.
    const CustomPanel p = floatingPanel(1, {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {4, 0, 4, 4}, groupID(7))},
                                        {group(1, groupID(2)), group(2, groupID(1))});
    // The walk goes from group 1 to its parent 2 and stops when 2 points back to 1, so each group
    // is named once, innermost first.
    EXPECT_EQ(p.ancestryOfButton(p.buttons.at(0)), (QList<QUuid>{groupID(1), groupID(2)}));
    EXPECT_EQ(p.ancestryOfGroup(groupID(2)), (QList<QUuid>{groupID(2), groupID(1)}));
    EXPECT_TRUE(p.ancestryOfGroup(groupID(7)).isEmpty());
    EXPECT_TRUE(p.ancestryOfButton(p.buttons.at(1)).isEmpty());
    // Members include keys of nested groups: key 1 sits in group 1, whose parent is group 2.
    EXPECT_EQ(p.members(groupID(2)).size(), 1);
    // Key 2 names group 7, but a group that doesn't exist has no members, and the key counts as
    // standing alone.
    EXPECT_TRUE(p.members(groupID(7)).isEmpty());
    EXPECT_EQ(p.unitOfButton(keyID(2), std::nullopt), PanelUnit::key(keyID(2)));
    // At top level the outermost group reached is the unit, here group 2, the last one before the
    // cycle closes.
    EXPECT_EQ(p.unitOfButton(keyID(1), std::nullopt), PanelUnit::group(groupID(2)));
}

TEST(PanelQueries, UnitOfButtonAtEveryScope)
{
    // Key 1 in C(3), C in B(2), B in A(1); key 2 in the unrelated group D(4) with key 3.
    const CustomPanel p = floatingPanel(
        1, {key(1, {0, 0, 4, 4}, groupID(3)), key(2, {8, 0, 4, 4}, groupID(4)), key(3, {12, 0, 4, 4}, groupID(4))},
        {group(1), group(2, groupID(1)), group(3, groupID(2)), group(4)});
    const struct
    {
        const char* name;
        QUuid key;
        // The scope is the group the user has entered. The unit is what lies one step inside it on
        // the way to the key: key 1 has the ancestry C, B, A, so scope B gives C, scope C gives
        // the key, and no scope gives A.
        std::optional<QUuid> scope;
        std::optional<PanelUnit> expected;
    } cases[] = {
        {"top level", keyID(1), std::nullopt, PanelUnit::group(groupID(1))},
        {"A entered", keyID(1), groupID(1), PanelUnit::group(groupID(2))},
        {"B entered", keyID(1), groupID(2), PanelUnit::group(groupID(3))},
        {"C entered", keyID(1), groupID(3), PanelUnit::key(keyID(1))},
        {"unrelated group entered", keyID(1), groupID(4), std::nullopt},
        {"no such key", keyID(9), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.unitOfButton(c.key, c.scope), c.expected);
    }
    EXPECT_EQ(p.keyIDs(PanelUnit::group(groupID(1))), QList<QUuid>{keyID(1)});
    // A key unit answers with its own id without a lookup, whereas frameOf needs the real key and
    // gives nullopt.
    EXPECT_EQ(p.keyIDs(PanelUnit::key(keyID(9))), QList<QUuid>{keyID(9)});
    EXPECT_EQ(p.frameOf(PanelUnit::key(keyID(9))), std::nullopt);
    EXPECT_EQ(p.frameOf(PanelUnit::group(groupID(4))), (GridRect{8, 0, 8, 4}));
    // Group 1 holds no key directly; its frame comes from key 1, two levels down.
    EXPECT_EQ(p.frameOfGroup(groupID(1)), (GridRect{0, 0, 4, 4}));
    EXPECT_EQ(p.frameOfGroup(groupID(9)), std::nullopt);

    // The same id as a key and as a group makes two different units, so both fit into one set.
    EXPECT_NE(PanelUnit::key(keyID(1)), PanelUnit::group(keyID(1)));
    EXPECT_EQ((QSet<PanelUnit>{PanelUnit::key(keyID(1)), PanelUnit::group(keyID(1))}.size()), 2);
}

TEST(PanelQueries, BoundsEncloseFramesAndSaturate)
{
    EXPECT_EQ(CustomPanel::bounds({}), std::nullopt);
    EXPECT_EQ(CustomPanel::bounds({{3, 4, 5, 6}}), (GridRect{3, 4, 5, 6}));
    // The right edge is the larger of 0+2 and 5+1, the bottom edge the larger of 0+2 and 1+4,
    // giving 6 by 5.
    EXPECT_EQ(CustomPanel::bounds({{0, 0, 2, 2}, {5, 1, 1, 4}}), (GridRect{0, 0, 6, 5}));
    // The second right edge, huge - 1 + 10, is held at huge. The width from the smallest value to
    // there doesn't fit either and is held at huge as well.
    EXPECT_EQ(CustomPanel::bounds({{-huge - 1, 0, 1, 1}, {huge - 1, 0, 10, 1}}),
              (GridRect{-huge - 1, 0, huge, 1}));
}

TEST(PanelQueries, OnFineGridScalesOldVersionsOnly)
{
    PanelCollection old;
    CustomPanel p = floatingPanel(1, {key(1, {1, 2, 3, 1})});
    p.size = {24, 12};
    old.panels = {p};

    // Every version below 3, zero and negative ones included, is scaled once by 4: 24 by 12
    // becomes 96 by 48.
    for (qint64 version : {2, 1, 0, -4}) {
        SCOPED_TRACE(version);
        old.version = version;
        const PanelCollection fine = old.onFineGrid();
        EXPECT_EQ(fine.version, 3);
        EXPECT_EQ(fine.panels.first().size, (GridSize{96, 48}));
        EXPECT_EQ(fine.panels.first().buttons.first().frame, (GridRect{4, 8, 12, 4}));
    }
    old.version = 3;
    EXPECT_EQ(old.onFineGrid(), old);

    old.version = 2;
    // 2^62 times 4 is beyond the range and stops at the largest value, its negative counterpart at
    // the smallest, while the width of 1 becomes 4 as usual.
    old.panels[0].buttons[0].frame = {qint64(1) << 62, -(qint64(1) << 62) - 1, 1, huge};
    EXPECT_EQ(old.onFineGrid().panels.first().buttons.first().frame, (GridRect{huge, -huge - 1, 4, huge}));
}

TEST(PanelQueries, LookupsTakeTheFirstMatch)
{
    PanelCollection c = PanelCollection::defaultCollection();
    CustomPanel first = floatingPanel(1, {}, {group(1)});
    CustomPanel second = floatingPanel(1);
    second.name = u"second"_s;
    // A second group with the id of group(1) but another name, so the name shows which of the two
    // the lookup returned.
    first.groups.append(PanelGroup{groupID(1), u"duplicate"_s, std::nullopt, std::nullopt});
    c.panels << first << second;
    EXPECT_EQ(c.panel(panelID(1))->name, first.name);
    EXPECT_EQ(c.panel(panelID(2)), nullptr);
    EXPECT_EQ(first.group(groupID(1))->name, u"G1"_s);
    // Both panels with the same id are returned, although a lookup by id reaches just the first.
    // The default collection's strip is left out.
    EXPECT_EQ(c.floatingPanels().size(), 2);
    EXPECT_EQ(c.floatingPanels().first().kind, PanelKind::floating);
}
