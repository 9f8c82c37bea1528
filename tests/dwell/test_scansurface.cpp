/*
 * Checks how a scan surface sorts everything that can be scanned into ordered groups: escape
 * first, then suggestion chips, toolbar chips, layout key rows and custom key strips. A source
 * with nothing to show adds no group, so later groups move up and a group number has no fixed
 * meaning. The surface therefore records where the chips, the toolbar and each layout row ended
 * up. Lookups work both ways, from a position to its target and back, and give no value when there
 * is no match.
 */
#include "dwell/scansurface.h"

#include <gtest/gtest.h>

namespace {

using Groups = QList<QList<ScanTarget>>;
using Rows = QList<std::optional<qint64>>;

// Builds the expected group of one layout row, with columns counted from 0. The row number is the
// layout's own, which can differ from the group's place in the list.
QList<ScanTarget> keys(qint64 row, qint64 count)
{
    QList<ScanTarget> out;
    for (qint64 c = 0; c < count; ++c)
        out.append(ScanTarget::key(row, c));
    return out;
}

// Fixed identifiers, so expected and actual targets can be compared by value on each run.
const QUuid a = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid b = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");
const QUuid c = QUuid::fromString(u"33333333-3333-4333-8333-333333333333");

TEST(ScanSurface, BuildsItsGroupsInScanOrder)
{
    const QList<ScanTarget> escape{ScanTarget::escape()};
    const QList<ScanTarget> toolbar{ScanTarget::toolbar(QStringLiteral("ai-dictate")),
                                    ScanTarget::toolbar(QStringLiteral("ai-emoji"))};
    const QList<ScanTarget> header{ScanTarget::floatingControl(FloatingControl::keyboard())};
    struct Case
    {
        const char* name;
        ScanSurface surface;
        Groups groups;
        // Empty when there are no suggestions, so a caller has to check it before using it as an
        // index.
        std::optional<qint64> suggestionGroup;
        std::optional<qint64> toolbarGroup;
        // One entry for each layout row, also for rows without keys, whose entry is empty. Layout
        // rows {2, 0, 1} after escape and one chip group give 2, none, 3.
        Rows keyRowGroups;
    };
    // In the first case escape is group 0, the chips 1, the toolbar 2, the six key rows 3 to 8 and
    // the strips 9 and 10. The strips do not appear in the row map, which stops at 8.
    const QList<Case> cases{
        {"three chips, two toolbar chips, six key rows and two strip rows",
         ScanSurface(3, {QStringLiteral("ai-dictate"), QStringLiteral("ai-emoji")}, {10, 10, 9, 7, 4, 1}, {{a}, {b, c}}, {}),
         Groups{escape,
                {ScanTarget::suggestion(0), ScanTarget::suggestion(1), ScanTarget::suggestion(2)},
                toolbar,
                keys(0, 10), keys(1, 10), keys(2, 9), keys(3, 7), keys(4, 4), keys(5, 1),
                {ScanTarget::customKey(a)},
                {ScanTarget::customKey(b), ScanTarget::customKey(c)}},
         1, 2, Rows{3, 4, 5, 6, 7, 8}},
        {"no chips: the toolbar is group 1",
         ScanSurface(0, {QStringLiteral("ai-dictate"), QStringLiteral("ai-emoji")}, {2}, {}, {}),
         Groups{escape, toolbar, keys(0, 2)}, std::nullopt, 1, Rows{2}},
        {"the panels chip joins the toolbar in the given order",
         ScanSurface(0, {QStringLiteral("ai-dictate"), QStringLiteral("ai-emoji"), QStringLiteral("ai-panels")}, {}, {}, {}),
         Groups{escape, {toolbar[0], toolbar[1], ScanTarget::toolbar(QStringLiteral("ai-panels"))}}, std::nullopt, 1,
         Rows{}},
        {"a layout row without keys gets no group; the next keeps its own row number",
         ScanSurface(1, {}, {2, 0, 1}, {{}, {a}}, {}),
         Groups{escape, {ScanTarget::suggestion(0)}, keys(0, 2), keys(2, 1), {ScanTarget::customKey(a)}}, 1,
         std::nullopt, Rows{2, std::nullopt, 3}},
        {"the panel list open with two listed panels",
         ScanSurface(2, {QStringLiteral("ai-dictate")}, {}, {},
                     {header, {ScanTarget::floatingControl(FloatingControl::openPanel(a)),
                               ScanTarget::floatingControl(FloatingControl::openPanel(b))}}),
         Groups{escape, {ScanTarget::suggestion(0), ScanTarget::suggestion(1)}, {toolbar[0]}, header,
                {ScanTarget::floatingControl(FloatingControl::openPanel(a)),
                 ScanTarget::floatingControl(FloatingControl::openPanel(b))}},
         1, 2, Rows{}},
        {"a panel page reached from the list; its empty row is dropped",
         ScanSurface(0, {}, {}, {},
                     {{ScanTarget::floatingControl(FloatingControl::back()),
                       ScanTarget::floatingControl(FloatingControl::keyboard())},
                      {},
                      {ScanTarget::customKey(c)}}),
         Groups{escape,
                {ScanTarget::floatingControl(FloatingControl::back()), ScanTarget::floatingControl(FloatingControl::keyboard())},
                {ScanTarget::customKey(c)}},
         std::nullopt, std::nullopt, Rows{}},
        {"built from nothing", ScanSurface(), Groups{escape}, std::nullopt, std::nullopt, Rows{}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.surface.groups, t.groups);
        EXPECT_EQ(t.surface.suggestionGroup, t.suggestionGroup);
        EXPECT_EQ(t.surface.toolbarGroup, t.toolbarGroup);
        EXPECT_EQ(t.surface.keyRowGroups, t.keyRowGroups);
    }
}

TEST(ScanSurface, LooksTargetsUpByPositionAndPositionsByTarget)
{
    // The same custom key in two strip rows: the first place wins.
    const ScanSurface surface(2, {QStringLiteral("ai-emoji")}, {3}, {{a, b}, {c, a}}, {});
    using P = ScanSurface::Position;
    // The groups are escape 0, chips 1, toolbar 2, the key row 3 and the strips 4 and 5. Key a
    // sits at both 4/0 and 5/1, and the search returns the earlier one.
    EXPECT_EQ(surface.position(ScanTarget::customKey(a)), (P{4, 0}));
    EXPECT_EQ(surface.position(ScanTarget::customKey(c)), (P{5, 0}));
    EXPECT_EQ(surface.position(ScanTarget::key(0, 2)), (P{3, 2}));
    EXPECT_EQ(surface.position(ScanTarget::escape()), (P{0, 0}));
    // The surface has one layout row, so a key in row 1 is a well-formed target without a place
    // here.
    EXPECT_EQ(surface.position(ScanTarget::key(1, 0)), std::nullopt);
    EXPECT_EQ(surface.position(ScanTarget::floatingControl(FloatingControl::back())), std::nullopt);

    EXPECT_EQ(surface.target(1, 1), ScanTarget::suggestion(1));
    EXPECT_EQ(surface.target(2, 0), ScanTarget::toolbar(QStringLiteral("ai-emoji")));
    // Negative indexes and those just past the end: escape has one item, the chips two, and group
    // 5 is the last. Only the first entry names std::pair; the others take their type from it.
    for (const auto& [group, item] : {std::pair{-1, 0}, {0, -1}, {0, 1}, {6, 0}, {1, 2}, {99, 99}}) {
        SCOPED_TRACE(std::to_string(group) + "/" + std::to_string(item));
        EXPECT_EQ(surface.target(group, item), std::nullopt);
    }
    EXPECT_EQ(surface.itemCount(3), 3);
    // A group that does not exist counts as empty, so this can be asked without a range check
    // first.
    EXPECT_EQ(surface.itemCount(6), 0);
    EXPECT_EQ(surface.itemCount(-1), 0);
}

TEST(ScanSurface, EqualityCoversEveryField)
{
    // The second layout row has no keys, so it adds no group but does add an empty entry to the
    // row map. Leaving it out, as the next comparison does, changes only that map: {3, none}
    // becomes {3}.
    const ScanSurface base(1, {QStringLiteral("ai-emoji")}, {2, 0}, {}, {});
    EXPECT_EQ(base, ScanSurface(1, {QStringLiteral("ai-emoji")}, {2, 0}, {}, {}));
    // Same groups, a different row map: still a change.
    EXPECT_NE(base, ScanSurface(1, {QStringLiteral("ai-emoji")}, {2}, {}, {}));
    EXPECT_NE(base, ScanSurface(2, {QStringLiteral("ai-emoji")}, {2, 0}, {}, {}));
    // Targets of the same kind are equal only if what they carry is equal too: here the toolbar
    // identifier, below the panel to open.
    EXPECT_NE(ScanTarget::toolbar(QStringLiteral("ai-emoji")), ScanTarget::toolbar(QStringLiteral("ai-panels")));
    EXPECT_NE(ScanTarget::floatingControl(FloatingControl::openPanel(a)),
              ScanTarget::floatingControl(FloatingControl::openPanel(b)));
}

} // namespace
