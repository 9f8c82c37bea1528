/*
 * Checks the edits of PanelEdits one by one on small collections whose result can be stated
 * exactly. A test builds a PanelCollection from numbered keys, groups and panels, passes it to an
 * edit that changes it in place, then reads the panel back by number. Edits that make something
 * return a result with either a value or an error. Others return an optional error, empty on
 * success, so EXPECT_FALSE on such a call expects it to succeed. Tests that try several edits from
 * one starting point copy or rebuild the collection first.
 */
#include "panelstest.h"

#include "panels/paneledits.h"

using namespace panelstest;

namespace {

// Puts the given panels after the default collection's single panel, the keyboard strip. So
// panels[0] is the strip and panels[1] the first floating panel, which tests that use indexes rely
// on.
PanelCollection collectionOf(QList<CustomPanel> floating)
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels += floating;
    return c;
}

// Lays 4 by 4 keys in rows of 24, so a row spans the 96 columns and no keys overlap. Index 25
// lands at column 4, row 4; 120 keys make five rows.
QList<PanelButton> keyRow(int count, int firstNumber = 1)
{
    QList<PanelButton> keys;
    for (int i = 0; i < count; ++i)
        keys.append(key(firstNumber + i, {(i % 24) * 4, (i / 24) * 4, 4, 4}));
    return keys;
}

// Dereferences the lookup unchecked, so the panel must exist. Fetch it again after an edit rather
// than keeping the reference.
const CustomPanel& panelOf(const PanelCollection& c, int n)
{
    return *c.panel(panelID(n));
}

} // namespace

TEST(PanelEditOperations, ErrorsDescribeThemselvesWithTheLimits)
{
    const std::pair<PanelEditError, QString> cases[] = {
        {PanelEditError::buttonLimit, u"A panel can hold up to 120 keys."_s},
        {PanelEditError::nameTooLong, u"Key names can be up to 40 characters."_s},
        {PanelEditError::textTooLong, u"Text can be up to 4000 characters."_s},
        {PanelEditError::notFound, u"That key no longer exists."_s},
        {PanelEditError::panelLimit, u"You can have up to 20 panels, counting the keyboard."_s},
        {PanelEditError::cannotRemoveKeyboard, u"The keys under the keyboard can't be removed as a panel."_s},
        {PanelEditError::needsTwoKeys, u"Select at least two keys."_s},
        {PanelEditError::needsThreeKeys, u"Select at least three keys to space them out."_s},
        {PanelEditError::needsTwoItems, u"Select at least two keys or groups."_s},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(description(error), text);
}

TEST(PanelEditOperations, AddButtonTakesTheFirstFreeFrame)
{
    // One key of 96 by 12 covers the strip at its greatest height, so no free place is left.
    CustomPanel fullStrip = CustomPanel::defaultKeyboardStrip();
    fullStrip.buttons = {key(1, {0, 0, 96, 12})};
    const struct
    {
        const char* name;
        CustomPanel panel;
        // A new key is 8 by 4 and takes the leftmost free place in the topmost row that has one.
        // With keys on columns 0 to 4 and 12 to 16, the gap from 4 to 12 is exactly 8 wide and
        // counts as free.
        GridRect expected;
    } cases[] = {
        {"empty floating panel", floatingPanel(1), {0, 0, 8, 4}},
        {"beside a key at the origin", floatingPanel(1, {key(1, {0, 0, 8, 4})}), {8, 0, 8, 4}},
        {"touching frames do not overlap", floatingPanel(1, {key(1, {0, 0, 4, 4}), key(2, {12, 0, 4, 4})}),
         {4, 0, 8, 4}},
        {"a full first row goes on to the next", floatingPanel(1, {key(1, {0, 0, 96, 4})}), {0, 4, 8, 4}},
        {"a full strip falls back to the origin", fullStrip, {0, 0, 8, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The collection holds just the case's panel, without the default strip, so panels.first()
        // below is the edited one.
        PanelCollection coll{PanelCollection::currentVersion, {c.panel}};
        const PanelEditResult<QUuid> made = PanelEdits::addButton(c.panel.id, coll);
        ASSERT_TRUE(made.ok());
        const PanelButton& added = coll.panels.first().buttons.last();
        EXPECT_EQ(added.id, made.value());
        EXPECT_EQ(added.frame, c.expected);
        EXPECT_EQ(added.style.name, u"Untitled"_s);
        EXPECT_EQ(added.groupID, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<PanelActions::None>(added.action));
    }
    PanelCollection coll = collectionOf({});
    EXPECT_EQ(PanelEdits::addButton(panelID(9), coll).error(), PanelEditError::notFound);
}

TEST(PanelEditOperations, KeyLimitHoldsForAddDuplicateAndPaste)
{
    // One key below the limit and exactly at it: from 119, adding one key still fits and adding
    // two doesn't.
    PanelCollection at119 = collectionOf({floatingPanel(1, keyRow(119))});
    PanelCollection at120 = collectionOf({floatingPanel(1, keyRow(120))});

    EXPECT_EQ(PanelEdits::addButton(panelID(1), at120).error(), PanelEditError::buttonLimit);
    PanelCollection c = at119;
    EXPECT_TRUE(PanelEdits::addButton(panelID(1), c).ok());
    EXPECT_EQ(panelOf(c, 1).buttons.size(), 120);

    c = at119;
    // 119 + 2 = 121 is over the limit. The request is judged as a whole and fails, though one copy
    // would still fit.
    EXPECT_EQ(PanelEdits::duplicateButtons({keyID(1), keyID(2)}, c).error(), PanelEditError::buttonLimit);
    c = at119;
    ASSERT_TRUE(PanelEdits::duplicateButtons({keyID(1)}, c).ok());
    EXPECT_EQ(panelOf(c, 1).buttons.size(), 120);

    c = at119;
    const QList<PanelButton> two{key(1, {0, 0, 4, 4}), key(2, {4, 0, 4, 4})};
    EXPECT_EQ(PanelEdits::pasteButtons(two, panelID(1), c).error(), PanelEditError::buttonLimit);
    EXPECT_EQ(PanelEdits::pasteButtons(two, panelID(9), c).error(), PanelEditError::notFound);
}

TEST(PanelEditOperations, CopiesLandFourColumnsRightOutsideGroups)
{
    PanelCollection c = collectionOf({floatingPanel(1, {key(1, {86, 4, 8, 4}, groupID(1)), key(2, {0, 0, 4, 4}, groupID(1))},
                                                    {group(1)})});
    // Each copy is held inside the grid by itself, not as a block. Key 1 would go from column 86
    // to 90 and end at 98, so it lands at 96 - 8 = 88, while key 2 still shifts by the full 4.
    const PanelEditResult<QList<QUuid>> copies = PanelEdits::duplicateButtons({keyID(1), keyID(2)}, c);
    ASSERT_TRUE(copies.ok());
    ASSERT_EQ(copies.value().size(), 2);
    const CustomPanel& p = panelOf(c, 1);
    EXPECT_EQ(p.button(copies.value().at(0))->frame, (GridRect{88, 4, 8, 4})); // pushed back from the edge
    EXPECT_EQ(p.button(copies.value().at(1))->frame, (GridRect{4, 0, 4, 4}));
    EXPECT_EQ(p.button(copies.value().at(0))->groupID, std::nullopt);
    EXPECT_EQ(p.button(copies.value().at(0))->style, p.button(keyID(1))->style);
    EXPECT_NE(copies.value().at(0), keyID(1));
}

TEST(PanelEditOperations, PanelLimitAndUniqueNames)
{
    PanelCollection c = collectionOf({});
    // The strip counts too: 1 + 18 = 19 panels, so one more fits and the next is refused.
    for (int n = 1; n < 19; ++n)
        c.panels.append(floatingPanel(n));
    ASSERT_EQ(c.panels.size(), 19);
    EXPECT_TRUE(PanelEdits::addPanel(PanelTemplate::arrows, c).ok());
    EXPECT_EQ(PanelEdits::addPanel(PanelTemplate::arrows, c).error(), PanelEditError::panelLimit);

    PanelCollection names = collectionOf({});
    QStringList added;
    for (int i = 0; i < 3; ++i) {
        const QUuid id = PanelEdits::addPanel(PanelTemplate::empty, names).value();
        added.append(names.panel(id)->name);
    }
    EXPECT_EQ(added, (QStringList{u"Panel 1"_s, u"Panel 2"_s, u"Panel 3"_s}));
    // Index 1 is Panel 1, as the strip comes first. Renaming it frees its number, and the next new
    // panel takes the lowest free one instead of going on to 4.
    ASSERT_FALSE(PanelEdits::renamePanel(names.panels.at(1).id, u"Mine"_s, names));
    const QUuid again = PanelEdits::addPanel(PanelTemplate::empty, names).value();
    EXPECT_EQ(names.panel(again)->name, u"Panel 1"_s);

    const QString title = PanelTemplates::title(PanelTemplate::media);
    QStringList media;
    for (int i = 0; i < 3; ++i) {
        const QUuid id = PanelEdits::addPanel(PanelTemplate::media, names).value();
        media.append(names.panel(id)->name);
    }
    // The first panel takes the template's title plain; repeats are numbered from 2.
    EXPECT_EQ(media, (QStringList{title, title + u" 2"_s, title + u" 3"_s}));
}

TEST(PanelEditOperations, GroupingAndUngroupingStayInTheScope)
{
    // Top level: two loose keys become "Group 1" without parent.
    PanelCollection c = collectionOf({floatingPanel(1, {key(1, {0, 0, 4, 4}), key(2, {4, 0, 4, 4})})});
    const PanelEditResult<QUuid> made =
        PanelEdits::groupUnits({PanelUnit::key(keyID(1)), PanelUnit::key(keyID(2))}, panelID(1), std::nullopt, c);
    ASSERT_TRUE(made.ok());
    const PanelGroup* g = panelOf(c, 1).group(made.value());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, u"Group 1"_s);
    EXPECT_EQ(g->parentID, std::nullopt);
    EXPECT_EQ(panelOf(c, 1).button(keyID(2))->groupID, made.value());

    // Keys inside groups are not at the top level: nothing to group.
    PanelCollection nested = collectionOf({floatingPanel(
        1, {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {4, 0, 4, 4}, groupID(1)), key(3, {8, 0, 4, 4}, groupID(2)),
            key(4, {12, 0, 4, 4}, groupID(2))},
        {group(1, groupID(3)), group(2, groupID(3)), group(3)})});
    // The only unit at the top level here is group 3. Keys 1 and 3 are out of scope and don't
    // count, so fewer than two items remain.
    EXPECT_EQ(PanelEdits::groupUnits({PanelUnit::key(keyID(1)), PanelUnit::key(keyID(3))}, panelID(1), std::nullopt, nested)
                  .error(),
              PanelEditError::needsTwoItems);

    // Both members of entered group 3: the new group takes group 3's place.
    const QUuid inner = PanelEdits::groupUnits({PanelUnit::group(groupID(1)), PanelUnit::group(groupID(2))}, panelID(1),
                                               groupID(3), nested)
                            .value();
    const CustomPanel& p = panelOf(nested, 1);
    // Group 3 would be left with the new group as its sole member, so it dissolves and the new
    // group moves up to its level, here the top.
    EXPECT_EQ(p.group(groupID(3)), nullptr);
    EXPECT_EQ(p.group(inner)->parentID, std::nullopt);
    EXPECT_EQ(p.group(groupID(1))->parentID, inner);

    // Ungrouping a group inside a parent hands its keys and child groups to the parent.
    PanelCollection sub = collectionOf({floatingPanel(
        1, {key(1, {0, 0, 4, 4}, groupID(2)), key(2, {4, 0, 4, 4}, groupID(3)), key(3, {8, 0, 4, 4}, groupID(3)),
            key(4, {12, 0, 4, 4}, groupID(1))},
        {group(1), group(2, groupID(1)), group(3, groupID(2))})});
    // Group 1 then holds keys 1 and 4 and group 3, enough members to stay, so just group 2
    // disappears.
    PanelEdits::ungroup(groupID(2), sub);
    const CustomPanel& s = panelOf(sub, 1);
    EXPECT_EQ(s.group(groupID(2)), nullptr);
    EXPECT_EQ(s.button(keyID(1))->groupID, groupID(1));
    EXPECT_EQ(s.group(groupID(3))->parentID, groupID(1));
    PanelEdits::ungroup(groupID(42), sub); // unknown: no change, no error
    EXPECT_EQ(panelOf(sub, 1).groups.size(), 2);
}

TEST(PanelEditOperations, RemovingAKeyOfATwoKeyGroupDissolvesIt)
{
    PanelCollection c = collectionOf({floatingPanel(1, {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {4, 0, 4, 4}, groupID(1))},
                                                    {group(1)})});
    // Id 99 belongs to no key; it is passed over and doesn't stop the removal of key 1.
    PanelEdits::removeButtons({keyID(1), keyID(99)}, c);
    const CustomPanel& p = panelOf(c, 1);
    ASSERT_EQ(p.buttons.size(), 1);
    EXPECT_TRUE(p.groups.isEmpty());
    EXPECT_EQ(p.buttons.first().groupID, std::nullopt);
    // The size is worked out again, from the origin to the far edges of the remaining keys. Key 2
    // stays at column 4, so the width is 4 + 4 = 8.
    EXPECT_EQ(p.size, (GridSize{8, 4}));
}

TEST(PanelEditOperations, NudgeMovesTheBlockAndStopsAtTheEdges)
{
    // Keys 1 and 2 move as one block over columns 0 to 10 and rows 2 to 8, and the shift is cut so
    // that the block stays in the grid. Right by 100 becomes 96 - 10 = 86, giving columns 86 and
    // 92; up by 50 becomes 2, giving rows 0 and 2.
    const struct
    {
        const char* name;
        qint64 dx, dy;
        GridRect first, second;
    } cases[] = {
        {"left edge already reached", -1, 0, {0, 2, 4, 4}, {6, 4, 4, 4}},
        {"far right stops at column 96", 100, 0, {86, 2, 4, 4}, {92, 4, 4, 4}},
        {"down by one", 0, 1, {0, 3, 4, 4}, {6, 5, 4, 4}},
        {"far up stops at row 0", 0, -50, {0, 0, 4, 4}, {6, 2, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCollection coll =
            collectionOf({floatingPanel(1, {key(1, {0, 2, 4, 4}), key(2, {6, 4, 4, 4}), key(3, {30, 30, 4, 4})})});
        PanelEdits::nudge({keyID(1), keyID(2)}, c.dx, c.dy, coll);
        const CustomPanel& p = panelOf(coll, 1);
        EXPECT_EQ(p.button(keyID(1))->frame, c.first);
        EXPECT_EQ(p.button(keyID(2))->frame, c.second);
        // Key 3 wasn't named in the call, so it neither moves nor limits how far the others go.
        EXPECT_EQ(p.button(keyID(3))->frame, (GridRect{30, 30, 4, 4}));
    }
}

TEST(PanelEditOperations, ResizeAndSetFrameKeepKeysInTheGrid)
{
    // The two edits treat an edge differently. Resizing keeps the position and cuts the size: at
    // column 90, width 20 becomes 96 - 90 = 6. Setting a frame keeps the size and moves the key:
    // row 47 with height 4 becomes 48 - 4 = 44. In both, a width of 0 becomes 1.
    const struct
    {
        const char* name;
        GridRect start;
        bool resize;
        GridRect asked;
        GridRect expected;
    } cases[] = {
        {"resize at x 90 to width 20", {90, 0, 4, 4}, true, {0, 0, 20, 4}, {90, 0, 6, 4}},
        {"resize at x 95 to width 20", {95, 0, 1, 4}, true, {0, 0, 20, 4}, {95, 0, 1, 4}},
        {"resize to nothing", {10, 10, 4, 4}, true, {0, 0, 0, -3}, {10, 10, 1, 1}},
        {"resize below the last row", {10, 40, 4, 4}, true, {0, 0, 4, 20}, {10, 40, 4, 8}},
        {"set frame of width 0", {0, 0, 4, 4}, false, {3, 3, 0, 4}, {3, 3, 1, 4}},
        {"set frame at x -5", {0, 0, 4, 4}, false, {-5, 2, 4, 4}, {0, 2, 4, 4}},
        {"set frame past the bottom", {0, 0, 4, 4}, false, {0, 47, 4, 4}, {0, 44, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCollection coll = collectionOf({floatingPanel(1, {key(1, c.start)})});
        // A resize uses just the width and height of asked; its position is ignored.
        const PanelEditStatus status = c.resize ? PanelEdits::resizeButton(keyID(1), c.asked.width, c.asked.height, coll)
                                                : PanelEdits::setFrame(keyID(1), c.asked, coll);
        EXPECT_FALSE(status);
        EXPECT_EQ(panelOf(coll, 1).button(keyID(1))->frame, c.expected);
    }
    PanelCollection coll = collectionOf({});
    EXPECT_EQ(PanelEdits::resizeButton(keyID(1), 4, 4, coll), PanelEditError::notFound);
    EXPECT_EQ(PanelEdits::setFrame(keyID(1), {}, coll), PanelEditError::notFound);
    EXPECT_EQ(PanelEdits::setStyle({}, keyID(1), coll), PanelEditError::notFound);
    EXPECT_EQ(PanelEdits::setAction(PanelActions::GoBack{}, keyID(1), coll), PanelEditError::notFound);
}

TEST(PanelEditOperations, RemovingAPanelDisarmsKeysThatOpenedIt)
{
    PanelButton opener = key(1, {0, 0, 4, 4});
    opener.action = PanelActions::OpenPanel{panelID(2)};
    PanelButton other = key(2, {4, 0, 4, 4});
    other.action = PanelActions::OpenPanel{panelID(3)};
    PanelCollection c = collectionOf({floatingPanel(1, {opener, other}), floatingPanel(2), floatingPanel(3)});
    // The strip gets a key that opens panel 2 as well, since removal has to disarm keys there and
    // not just on floating panels.
    c.panels[0].buttons = {key(3, {0, 0, 4, 4})};
    c.panels[0].buttons.first().action = PanelActions::OpenPanel{panelID(2)};

    // Keys that open panel 2 stay in place and lose just their action, so none points at a panel
    // that is gone. Key 2 opens panel 3 and keeps its action.
    EXPECT_FALSE(PanelEdits::removePanel(panelID(2), c));
    EXPECT_EQ(c.panel(panelID(2)), nullptr);
    EXPECT_TRUE(std::holds_alternative<PanelActions::None>(panelOf(c, 1).button(keyID(1))->action));
    EXPECT_EQ(panelOf(c, 1).button(keyID(2))->action, PanelAction(PanelActions::OpenPanel{panelID(3)}));
    EXPECT_TRUE(std::holds_alternative<PanelActions::None>(c.panels.first().buttons.first().action));

    const PanelCollection before = c;
    EXPECT_EQ(PanelEdits::removePanel(PanelCollection::keyboardStripID(), c), PanelEditError::cannotRemoveKeyboard);
    EXPECT_EQ(c, before);
    EXPECT_EQ(PanelEdits::removePanel(panelID(2), c), PanelEditError::notFound);
}

TEST(PanelEditOperations, NamesAreCountedInUserPerceivedCharacters)
{
    const QString flag = u"\U0001F1E9\U0001F1EA"_s; // one character, four UTF-16 units
    // 40 flags are 160 UTF-16 units and still pass, so QString::size() can't serve as the count.
    const struct
    {
        const char* name;
        QString text;
        PanelEditStatus expected;
    } cases[] = {
        {"40 letters", QString(40, u'a'), std::nullopt},
        {"41 letters", QString(41, u'a'), PanelEditError::nameTooLong},
        {"40 flags", flag.repeated(40), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCollection coll = collectionOf(
            {floatingPanel(1, {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {4, 0, 4, 4}, groupID(1))}, {group(1)})});
        EXPECT_EQ(PanelEdits::renamePanel(panelID(1), c.text, coll), c.expected);
        PanelGroup renamed = group(1);
        renamed.name = c.text;
        renamed.colorHex = u"#C2304A"_s;
        renamed.parentID = groupID(5); // the parent is not the caller's to change
        EXPECT_EQ(PanelEdits::setGroup(renamed, coll), c.expected);
        if (!c.expected) {
            EXPECT_EQ(panelOf(coll, 1).name, c.text);
            // The colour is stored along with the name, but the parent stays empty although group
            // 5 was passed in.
            EXPECT_EQ(panelOf(coll, 1).groups.first(), (PanelGroup{groupID(1), c.text, u"#C2304A"_s, std::nullopt}));
        }
    }
    PanelCollection coll = collectionOf({});
    // Panel 1 doesn't exist here either, so this pins the order of the checks: the length is
    // tested before the panel is looked up.
    EXPECT_EQ(PanelEdits::renamePanel(panelID(1), QString(41, u'a'), coll), PanelEditError::nameTooLong);
    EXPECT_EQ(PanelEdits::renamePanel(panelID(1), u"x"_s, coll), PanelEditError::notFound);
    EXPECT_EQ(PanelEdits::setGroup(group(1), coll), PanelEditError::notFound);
}

TEST(PanelEditOperations, PanelSettingsAreCleanedAndStored)
{
    PanelCollection c = collectionOf({floatingPanel(1)});
    // Empty entries are dropped and a repeated one keeps its first place, so A, empty, B, A
    // becomes A, B.
    EXPECT_FALSE(PanelEdits::setShowForApps({u"A"_s, QString(), u"B"_s, u"A"_s}, panelID(1), c));
    EXPECT_EQ(panelOf(c, 1).showForApps, (QStringList{u"A"_s, u"B"_s}));
    EXPECT_FALSE(PanelEdits::setShowInList(false, panelID(1), c));
    EXPECT_FALSE(panelOf(c, 1).showInList);
    EXPECT_EQ(PanelEdits::setShowForApps({}, panelID(2), c), PanelEditError::notFound);
    EXPECT_EQ(PanelEdits::setShowInList(true, panelID(2), c), PanelEditError::notFound);
}
