/*
 * Checks aligning, distributing and resizing of selected keys on collections built in memory. A
 * selection is a list of items, and each item is a list of key ids: one id for a single key,
 * several for a group that moves as a block. The functions change the collection in place and
 * return an optional PanelEditError, so EXPECT_FALSE on the result means that the call succeeded.
 */
#include "panelstest.h"

#include "panels/panelarrange.h"

using namespace panelstest;

namespace {

// No store and no repair are involved, so frames stay exactly as given and no strip is added: the
// first panel passed in is the one at index 0.
PanelCollection withPanels(QList<CustomPanel> panels)
{
    return PanelCollection{PanelCollection::currentVersion, std::move(panels)};
}

// Wraps every key in an item of its own, so singles({1, 2}) is two items and not one group of two.
QList<QList<QUuid>> singles(std::initializer_list<int> keys)
{
    QList<QList<QUuid>> items;
    for (int n : keys)
        items.append({keyID(n)});
    return items;
}

QList<qint64> xs(const PanelCollection& c, std::initializer_list<int> keys)
{
    QList<qint64> result;
    // Looks in the first panel only and dereferences the result, so the keys asked for must be
    // there.
    for (int n : keys)
        result.append(c.panels.first().button(keyID(n))->frame.x);
    return result;
}

} // namespace

TEST(PanelArrange, RefusesTooSmallOrMissingSelections)
{
    PanelCollection c = withPanels({floatingPanel(1, {key(1, {0, 0, 4, 4}), key(2, {8, 0, 4, 4}),
                                                      key(3, {0, 8, 4, 4}, groupID(1)), key(4, {4, 8, 4, 4}, groupID(1))},
                                                  {group(1)})});
    const QList<QUuid> groupItem{keyID(3), keyID(4)};
    const PanelCollection before = c;
    EXPECT_EQ(PanelArrange::align(singles({1}), AlignEdge::left, c), PanelEditError::needsTwoKeys);
    // Key 99 does not exist and is left out, so one item remains, too few to align. When no id is
    // found at all, as with 98 and 99 below, the answer is notFound instead.
    EXPECT_EQ(PanelArrange::align(singles({1, 99}), AlignEdge::left, c), PanelEditError::needsTwoKeys);
    EXPECT_EQ(PanelArrange::distribute(singles({1, 2}), DistributeAxis::horizontal, c), PanelEditError::needsThreeKeys);
    EXPECT_EQ(PanelArrange::align(singles({98, 99}), AlignEdge::left, c), PanelEditError::notFound);
    // Resizing leaves groups out. A group alone therefore counts as nothing found, and a key
    // together with a group counts as a single key.
    EXPECT_EQ(PanelArrange::sameSize({groupItem}, SameSize::both, c), PanelEditError::notFound);
    EXPECT_EQ(PanelArrange::sameSize({{keyID(1)}, groupItem}, SameSize::both, c), PanelEditError::needsTwoKeys);
    // A refused call must leave the collection as it was.
    EXPECT_EQ(c, before);
}

TEST(PanelArrange, AlignMovesItemsAsRigidBlocks)
{
    // Items are aligned to the box around the whole selection. In the left case the group starts
    // at 10 and the box at 4, so both its keys move by -6: 10 to 4 and 16 to 10. For the centre
    // across, (9 - 4) / 2 = 2.5 becomes 2, and centring a key of height 3 in 8 rows gives 2.5,
    // again 2.
    const struct
    {
        const char* name;
        AlignEdge edge;
        QList<PanelButton> keys;
        QList<GridRect> expected;
    } cases[] = {
        {"left: the group moves as one", AlignEdge::left,
         {key(1, {4, 0, 4, 4}), key(2, {10, 8, 4, 4}, groupID(1)), key(3, {16, 10, 4, 4}, groupID(1))},
         {{4, 0, 4, 4}, {4, 8, 4, 4}, {10, 10, 4, 4}}},
        {"centre across 0…9 puts a 4-wide key at 2", AlignEdge::centerX,
         {key(1, {0, 0, 9, 4}), key(2, {5, 8, 4, 4}, groupID(1)), key(3, {5, 12, 4, 4}, groupID(1))},
         {{0, 0, 9, 4}, {2, 8, 4, 4}, {2, 12, 4, 4}}},
        {"right edges", AlignEdge::right,
         {key(1, {0, 0, 4, 4}), key(2, {20, 8, 8, 4}, groupID(1)), key(3, {20, 12, 8, 4}, groupID(1))},
         {{24, 0, 4, 4}, {20, 8, 8, 4}, {20, 12, 8, 4}}},
        {"bottom edges", AlignEdge::bottom,
         {key(1, {0, 0, 4, 4}), key(2, {8, 8, 4, 4}, groupID(1)), key(3, {12, 10, 4, 4}, groupID(1))},
         {{0, 10, 4, 4}, {8, 8, 4, 4}, {12, 10, 4, 4}}},
        {"centre down rounds up", AlignEdge::centerY,
         {key(1, {0, 0, 4, 3}), key(2, {8, 4, 4, 4}, groupID(1)), key(3, {12, 4, 4, 4}, groupID(1))},
         {{0, 2, 4, 3}, {8, 2, 4, 4}, {12, 2, 4, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCollection coll = withPanels({floatingPanel(1, c.keys, {group(1)})});
        EXPECT_FALSE(PanelArrange::align({{keyID(1)}, {keyID(2), keyID(3)}}, c.edge, coll));
        QList<GridRect> frames;
        for (const PanelButton& b : coll.panels.first().buttons)
            frames.append(b.frame);
        EXPECT_EQ(frames, c.expected);
    }
}

TEST(PanelArrange, DistributeSharesTheFreeSpace)
{
    // The first and last items by position stay put and the space between is shared. Keys at 0, 5
    // and 20 span 24 cells and fill 12, so both gaps are 6 and the middle key goes to 10. With 7
    // free cells and three gaps, the spare cell goes to the first gap. In the overlapping case the
    // middle key follows the first directly, at 10, while the last stays at 5.
    const struct
    {
        const char* name;
        QList<GridRect> frames;
        QList<qint64> expectedX;
    } cases[] = {
        {"three keys at 0, 5, 20", {{0, 0, 4, 4}, {5, 0, 4, 4}, {20, 0, 4, 4}}, {0, 10, 20}},
        {"seven free cells give gaps 3, 2, 2", {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 4, 4}, {19, 0, 4, 4}}, {0, 7, 13, 19}},
        {"negative space packs after the first", {{0, 0, 10, 4}, {2, 0, 10, 4}, {5, 0, 4, 4}}, {0, 10, 5}},
        {"equal starts keep the item order", {{0, 0, 4, 4}, {12, 0, 4, 4}, {0, 4, 4, 4}}, {0, 12, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PanelButton> keys;
        for (qsizetype i = 0; i < c.frames.size(); ++i)
            keys.append(key(int(i) + 1, c.frames.at(i)));
        PanelCollection coll = withPanels({floatingPanel(1, keys)});
        QList<QList<QUuid>> items;
        for (const PanelButton& b : keys)
            items.append({b.id});
        EXPECT_FALSE(PanelArrange::distribute(items, DistributeAxis::horizontal, coll));
        QList<qint64> result;
        // Read in button order, not from left to right, so the expected lists need not be
        // ascending.
        for (const PanelButton& b : coll.panels.first().buttons)
            result.append(b.frame.x);
        EXPECT_EQ(result, c.expectedX);
    }

    PanelCollection down = withPanels({floatingPanel(1, {key(1, {0, 0, 4, 4}), key(2, {0, 5, 4, 4}), key(3, {0, 20, 4, 4})})});
    // The selection is given out of order on purpose: position decides which key is in the middle,
    // so key 2 moves from 5 to 10.
    EXPECT_FALSE(PanelArrange::distribute(singles({3, 1, 2}), DistributeAxis::vertical, down));
    EXPECT_EQ(down.panels.first().button(keyID(2))->frame, (GridRect{0, 10, 4, 4}));
}

TEST(PanelArrange, SameSizeTakesTheLargestAndStaysInTheGrid)
{
    // Builds a new collection for each call, so one resize does not feed the next. The widest
    // single key is 8 and the tallest is 6.
    const auto run = [](SameSize size) {
        PanelCollection c = withPanels({floatingPanel(1, {key(1, {0, 0, 4, 6}), key(2, {90, 0, 8, 2}),
                                                          key(3, {20, 0, 4, 4}, groupID(1)), key(4, {24, 0, 4, 4}, groupID(1))},
                                                      {group(1)})});
        EXPECT_FALSE(PanelArrange::sameSize({{keyID(1)}, {keyID(2)}, {keyID(3), keyID(4)}}, size, c));
        return c.panels.first();
    };
    const CustomPanel width = run(SameSize::width);
    EXPECT_EQ(width.button(keyID(1))->frame, (GridRect{0, 0, 8, 6}));
    // Key 2 started at 90 with width 8, which ends at 98, past the 96 columns, so it is moved back
    // to 88. The height-only run below expects the same shift.
    EXPECT_EQ(width.button(keyID(2))->frame, (GridRect{88, 0, 8, 2}));
    EXPECT_EQ(width.button(keyID(3))->frame, (GridRect{20, 0, 4, 4})); // groups take no part
    const CustomPanel both = run(SameSize::both);
    EXPECT_EQ(both.button(keyID(1))->frame, (GridRect{0, 0, 8, 6}));
    EXPECT_EQ(both.button(keyID(2))->frame, (GridRect{88, 0, 8, 6}));
    EXPECT_EQ(run(SameSize::height).button(keyID(2))->frame, (GridRect{88, 0, 8, 6}));
}

TEST(PanelArrange, OnlyTheFirstPanelHoldingTheSelectionIsArranged)
{
    PanelCollection c = withPanels({floatingPanel(1, {key(1, {0, 0, 4, 4})}),
                                    floatingPanel(2, {key(2, {10, 0, 4, 4}), key(3, {20, 4, 4, 4})}),
                                    floatingPanel(3, {key(4, {30, 0, 4, 4})})});
    // Panel order decides, not selection order: key 1 lies in the first panel, so that panel is
    // chosen although key 4 is named first. It holds only one selected key, and the call is
    // refused rather than trying the next panel.
    EXPECT_EQ(PanelArrange::align(singles({4, 1}), AlignEdge::top, c), PanelEditError::needsTwoKeys);
    c.panels[0].buttons.append(key(5, {40, 9, 4, 4}));
    // With key 5 added, the first panel has two selected keys and key 5 moves from 40 to 0. The
    // second panel also holds two, yet its keys stay where they are.
    EXPECT_FALSE(PanelArrange::align(singles({4, 2, 3, 1, 5}), AlignEdge::left, c));
    EXPECT_EQ(xs(c, {1, 5}), (QList<qint64>{0, 0}));
    EXPECT_EQ(c.panels.at(1).button(keyID(2))->frame.x, 10);
    EXPECT_EQ(c.panels.at(2).button(keyID(4))->frame.x, 30);
}

TEST(PanelArrange, EnumerationsUseTheirCaseNames)
{
    EXPECT_EQ(toRaw(AlignEdge::centerX), u"centerX"_s);
    // Left, centre and right across, plus top, centre and bottom down.
    EXPECT_EQ(allCases<AlignEdge>().size(), 6u);
    EXPECT_EQ(toRaw(DistributeAxis::vertical), u"vertical"_s);
    EXPECT_EQ(toRaw(SameSize::both), u"both"_s);
}
