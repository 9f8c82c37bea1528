/*
 * Tests two clean-up steps of PanelEdits on single panels: pruneGroups, which mends group links
 * and dissolves groups with fewer than two members, and fitSize, which brings keys inside the grid
 * and derives the panel's size from them. Both tests run a table of cases, compare the panel with
 * the expected result, then repeat the step to check that a second run changes nothing. Groups are
 * compared through Shape, which turns ids back into the small numbers used in the tables.
 */
#include "panelstest.h"

#include "panels/paneledits.h"

#include <limits>

using namespace panelstest;

namespace {

// The groups as (group, parent) numbers, and each key's group number (0: none), for short
// expectations.
struct Shape
{
    QList<std::pair<int, int>> groups;
    QList<int> keyGroups;
    friend bool operator==(const Shape&, const Shape&) = default;
    // GoogleTest finds this by argument-dependent lookup and uses it in failure messages; 2<1
    // means group 2 inside group 1.
    friend void PrintTo(const Shape& s, std::ostream* os)
    {
        *os << "groups:";
        for (const auto& [g, parent] : s.groups)
            *os << ' ' << g << '<' << parent;
        *os << " keys:";
        for (int g : s.keyGroups)
            *os << ' ' << g;
    }
};

int number(const std::optional<QUuid>& id)
{
    if (!id)
        return 0;
    for (int n = 1; n < 100; ++n)
        if (*id == groupID(n))
            return n;
    // An id outside groups 1 to 99 gives -1, so a link to an unknown group can't pass for no
    // group.
    return -1;
}

Shape shape(const CustomPanel& p)
{
    Shape s;
    for (const PanelGroup& g : p.groups)
        s.groups.append({number(g.id), number(g.parentID)});
    for (const PanelButton& b : p.buttons)
        s.keyGroups.append(number(b.groupID));
    return s;
}

// Keys numbered from `first`, laid side by side, one per entry of `groups` (0: no group).
QList<PanelButton> keysIn(std::initializer_list<int> groups, int first = 1)
{
    QList<PanelButton> keys;
    int n = first;
    for (int g : groups) {
        keys.append(key(n, {(n - 1) * 4, 0, 4, 4}, g ? std::optional(groupID(g)) : std::nullopt));
        ++n;
    }
    return keys;
}

} // namespace

TEST(PanelEdits, PruneGroupsRepairsLinksAndDissolvesSmallGroups)
{
    const QUuid elsewhere = QUuid::createUuid();
    // In the case names A, B and C are groups 1, 2 and 3. In the three-deep case group 1 holds
    // just group 2, and group 2 just group 3; both have a single member and go, which leaves group
    // 3 with its two keys at the top level.
    const struct
    {
        const char* name;
        QList<PanelButton> keys;
        QList<PanelGroup> groups;
        Shape expected;
    } cases[] = {
        {"self parent and a parent of another panel become top-level",
         keysIn({1, 1, 2, 2}), {group(1, groupID(1)), group(2, elsewhere)}, {{{1, 0}, {2, 0}}, {1, 1, 2, 2}}},
        {"A<->B: A becomes top-level, then dissolves around B", keysIn({2, 2}),
         {group(1, groupID(2)), group(2, groupID(1))}, {{{2, 0}}, {2, 2}}},
        {"C under the cycle, listed first: C and A top-level, B stays in A", keysIn({3, 3, 2, 2, 1}),
         {group(3, groupID(1)), group(1, groupID(2)), group(2, groupID(1))}, {{{3, 0}, {1, 0}, {2, 1}}, {3, 3, 2, 2, 1}}},
        {"a key of a missing group leaves it", keysIn({7, 0}), {}, {{}, {0, 0}}},
        {"empty group and one-key group go; the key moves up", keysIn({2, 1, 1}),
         {group(1), group(2, groupID(1)), group(3, groupID(1))}, {{{1, 0}}, {1, 1, 1}}},
        {"one-key top-level group: the key goes to the top level", keysIn({1, 0}), {group(1)}, {{}, {0, 0}}},
        {"three deep: the outer two dissolve over two passes", keysIn({3, 3}),
         {group(1), group(2, groupID(1)), group(3, groupID(2))}, {{{3, 0}}, {3, 3}}},
        {"a key and a child group are two members", keysIn({1, 2, 2}), {group(1), group(2, groupID(1))},
         {{{1, 0}, {2, 1}}, {1, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomPanel p = floatingPanel(1, c.keys, c.groups);
        PanelEdits::pruneGroups(p);
        EXPECT_EQ(shape(p), c.expected);
        // Pruning changes links only; the keys that stay keep their order and places.
        for (qsizetype i = 0; i < p.buttons.size(); ++i)
            EXPECT_EQ(p.buttons.at(i).frame, c.keys.at(i).frame);
        const CustomPanel once = p;
        PanelEdits::pruneGroups(p);
        EXPECT_EQ(p, once);
    }
}

TEST(PanelEdits, FitSizePullsKeysIntoTheGridAndDerivesTheSize)
{
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    // A strip follows other limits than a floating panel: it stays 96 wide, is at most 12 high,
    // and its height goes in steps of 4. Keys down to row 5 give 8, and no keys give 4.
    const auto strip = [](QList<PanelButton> keys) {
        CustomPanel p = CustomPanel::defaultKeyboardStrip();
        p.buttons = std::move(keys);
        return p;
    };
    // The size is limited first, then the position. In the extreme case width 0 becomes 1, so
    // column 2^62 becomes 96 - 1 = 95, and the height becomes 48, which leaves only row 0.
    const struct
    {
        const char* name;
        CustomPanel panel;
        QList<GridRect> frames;
        GridSize size;
    } cases[] = {
        {"floating, one 2x2 key at (3, 5)", floatingPanel(1, {key(1, {3, 5, 2, 2})}), {{3, 5, 2, 2}}, {5, 7}},
        {"floating, no keys", floatingPanel(1), {}, {24, 12}},
        {"too tall, too far right", floatingPanel(1, {key(1, {10, 3, 4, 60}), key(2, {95, 0, 4, 4})}),
         {{10, 0, 4, 48}, {92, 0, 4, 4}}, {96, 48}},
        {"hand-edited extremes", floatingPanel(1, {key(1, {qint64(1) << 62, -huge - 1, 0, huge})}),
         {{95, 0, 1, 48}}, {96, 48}},
        {"wider than the grid", floatingPanel(1, {key(1, {-5, 2, 200, 2})}), {{0, 2, 96, 2}}, {96, 4}},
        {"strip key 20 high", strip({key(1, {0, 3, 4, 20})}), {{0, 0, 4, 12}}, {96, 12}},
        {"strip keys down to row 4", strip({key(1, {0, 0, 4, 4}), key(2, {90, 2, 2, 2})}), {{0, 0, 4, 4}, {90, 2, 2, 2}},
         {96, 4}},
        {"strip key down to row 5", strip({key(1, {0, 1, 4, 4})}), {{0, 1, 4, 4}}, {96, 8}},
        {"strip without keys", strip({}), {}, {96, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomPanel p = c.panel;
        PanelEdits::fitSize(p);
        QList<GridRect> frames;
        for (const PanelButton& b : p.buttons)
            frames.append(b.frame);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(p.size, c.size);
        const CustomPanel once = p;
        PanelEdits::fitSize(p);
        EXPECT_EQ(p, once);
    }
}
