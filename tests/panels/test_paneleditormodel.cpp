/*
 * Drives PanelEditorModel through its public calls and checks what an editor would show after
 * them: panel, selection, entered group, error message and undo state. The fixture builds a model
 * on the sample collection and keeps what the model hands to its save callback, so tests can count
 * saves as well as compare contents. An edit that changes something saves once and adds an undo
 * step; undo and redo save too, while selecting doesn't. Many tests are chains, where a call
 * starts from the selection and scope left by the one before.
 */
#include "panelstest.h"

#include "panels/custompanelstore.h"
#include "panels/paneleditormodel.h"

#include <memory>

using namespace panelstest;

namespace {

QSet<QUuid> keys(std::initializer_list<int> numbers)
{
    QSet<QUuid> ids;
    for (int n : numbers)
        ids.insert(keyID(n));
    return ids;
}

// The strip, then panel 1: keys 1 and 2 loose; group 1 holding key 3 and group 2 (keys 4, 5);
// key 6 loose far right; panel 2: key 7. Repaired, as the store hands it over.
PanelCollection sample()
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.append(floatingPanel(1,
                                  {key(1, {0, 0, 4, 4}), key(2, {4, 0, 4, 4}), key(3, {0, 8, 4, 4}, groupID(1)),
                                   key(4, {4, 8, 4, 4}, groupID(2)), key(5, {8, 8, 4, 4}, groupID(2)),
                                   key(6, {40, 20, 4, 4})},
                                  {group(1), group(2, groupID(1))}));
    c.panels.append(floatingPanel(2, {key(7, {0, 0, 4, 4})}));
    return CustomPanelStore::repaired(c);
}

class PanelEditorModelTest : public ::testing::Test
{
protected:
    void SetUp() override { reset(sample()); }
    // The model starts on the strip, so panel 1 is selected here. The list is emptied first, so
    // the count of saves starts at zero after a reset.
    void reset(const PanelCollection& c)
    {
        saves.clear();
        model = std::make_unique<PanelEditorModel>(c, [this](const PanelCollection& saved) { saves.append(saved); });
        model->selectPanel(panelID(1));
    }
    const CustomPanel& shown() const { return model->selectedPanel(); }

    // Declared before model and so destroyed after it: the model's callback appends to this list
    // and needs it to outlive the model.
    QList<PanelCollection> saves;
    std::unique_ptr<PanelEditorModel> model;
};

} // namespace

TEST_F(PanelEditorModelTest, StartsOnTheFirstPanelWithoutSaving)
{
    PanelEditorModel fresh(sample(), [this](const PanelCollection& c) { saves.append(c); });
    EXPECT_EQ(fresh.selectedPanelID(), PanelCollection::keyboardStripID());
    EXPECT_TRUE(fresh.selection().isEmpty());
    EXPECT_EQ(fresh.dragOffset(), QSizeF(0, 0));
    EXPECT_FALSE(fresh.canUndo());
    EXPECT_FALSE(fresh.canRedo());
    EXPECT_TRUE(saves.isEmpty());
}

TEST_F(PanelEditorModelTest, KeepsFiftyUndoSteps)
{
    model->setSelection(keys({6}));
    // The steps alternate between 1 down and 1 up, so each is a real change: key 6 goes from row
    // 20 to 21 and back. Fifty undos return to the state after the first step, row 21; if all 51
    // were kept, it would be row 20.
    for (int i = 0; i < 51; ++i)
        model->nudge(0, i % 2 ? -1 : 1);
    EXPECT_EQ(saves.size(), 51);
    int undos = 0;
    while (model->canUndo()) {
        model->undo();
        ++undos;
    }
    EXPECT_EQ(undos, 50);
    EXPECT_EQ(shown().button(keyID(6))->frame.y, 21); // the first step is gone for good
    const PanelCollection before = model->collection();
    model->undo();
    EXPECT_EQ(model->collection(), before);
}

TEST_F(PanelEditorModelTest, UnchangedEditRecordsNothingButClearsTheError)
{
    model->setSelection(keys({1, 2}));
    model->nudge(1, 0);
    model->undo();
    ASSERT_TRUE(model->canRedo());
    // Sets an error while a redo step exists: two keys are too few to space out, and the refused
    // edit leaves the redo step in place.
    model->distribute(DistributeAxis::horizontal);
    ASSERT_TRUE(model->errorMessage().has_value());
    const qsizetype savesBefore = saves.size();

    model->align(AlignEdge::top); // already aligned
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_TRUE(model->canRedo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(saves.size(), savesBefore);

    // A real change starts a new course of edits, so the redo step is dropped.
    model->nudge(0, 1);
    EXPECT_FALSE(model->canRedo());
}

TEST_F(PanelEditorModelTest, UndoAndRedoSaveOnceEachWithTheRestoredCollection)
{
    const PanelCollection original = model->collection();
    model->setSelection(keys({1}));
    model->nudge(2, 0);
    const PanelCollection moved = model->collection();
    saves.clear();
    model->undo();
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.last(), original);
    EXPECT_EQ(model->collection(), original);
    model->redo();
    ASSERT_EQ(saves.size(), 2);
    EXPECT_EQ(saves.last(), moved);
    EXPECT_EQ(model->collection(), moved);
}

TEST_F(PanelEditorModelTest, RefusedEditShowsItsMessageAndChangesNothing)
{
    PanelCollection full = sample();
    // Index 1 is panel 1, behind the strip. It gets 120 loose keys numbered 100 to 219, exactly
    // the limit.
    full.panels[1].buttons.clear();
    full.panels[1].groups.clear();
    for (int i = 0; i < 120; ++i)
        full.panels[1].buttons.append(key(100 + i, {(i % 24) * 4, (i / 24) * 4, 4, 4}));
    full = CustomPanelStore::repaired(full);
    reset(full);
    model->setSelection(keys({100}));
    model->addButton();
    EXPECT_EQ(model->errorMessage(), u"A panel can hold up to 120 keys."_s);
    EXPECT_EQ(model->collection(), full);
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(saves.isEmpty());

    model->duplicateSelection();
    EXPECT_EQ(model->selection(), keys({100})); // still the keys that were to be copied
    model->undo();                              // nothing to undo: the message stays
    model->select(keyID(101), false);
    EXPECT_TRUE(model->errorMessage().has_value());

    model->setStyle(PanelButtonStyle{QString(41, u'x')}, keyID(100));
    EXPECT_EQ(model->errorMessage(), u"Key names can be up to 40 characters."_s);
    model->setAction(PanelActions::EnterText{QString(4001, u'x')}, keyID(100));
    EXPECT_EQ(model->errorMessage(), u"Text can be up to 4000 characters."_s);
    // Exactly 4000 characters fit. This is the first edit since the reset to go through, so it
    // clears the message and makes the one save counted below.
    model->setAction(PanelActions::EnterText{QString(4000, u'x')}, keyID(100));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(PanelEditorModelTest, UndoingPanelsAddedOrRemovedFixesTheView)
{
    // Added, then a group entered on it, then undone: back to the first panel, nothing stale.
    model->addPanel(PanelTemplate::arrows);
    const QUuid added = model->selectedPanelID();
    ASSERT_NE(added, panelID(1));
    model->setSelection({shown().buttons.first().id});
    model->enterGroup(shown().buttons.first().id);
    ASSERT_TRUE(model->scope().has_value());
    // Undo takes away the shown panel along with the entered group and the selected key. The view
    // falls back to the strip, not to panel 1, which was shown before the panel was added.
    model->undo();
    EXPECT_EQ(model->collection().panel(added), nullptr);
    EXPECT_EQ(model->selectedPanelID(), PanelCollection::keyboardStripID());
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(model->scope(), std::nullopt);

    // Removed and undone: the panel comes back and is shown.
    model->selectPanel(panelID(2));
    model->removeSelectedPanel();
    EXPECT_EQ(model->collection().panel(panelID(2)), nullptr);
    EXPECT_EQ(model->selectedPanelID(), PanelCollection::keyboardStripID());
    model->selectPanel(panelID(1));
    // Shows another panel with a key selected, so the undo has to switch to the restored panel and
    // drop a selection that doesn't belong to it.
    model->setSelection(keys({1}));
    model->undo();
    EXPECT_EQ(model->selectedPanelID(), panelID(2));
    EXPECT_TRUE(model->selection().isEmpty());

    // The strip is never removed.
    model->selectPanel(PanelCollection::keyboardStripID());
    const PanelCollection before = model->collection();
    model->removeSelectedPanel();
    EXPECT_EQ(model->collection(), before);
}

TEST_F(PanelEditorModelTest, UndoingKeysKeepsTheSelectionOnExistingKeys)
{
    model->addButton();
    ASSERT_EQ(model->selection().size(), 1);
    const QUuid added = *model->selection().begin();
    EXPECT_NE(shown().button(added), nullptr);
    model->undo();
    EXPECT_TRUE(model->selection().isEmpty());

    model->setSelection(keys({1, 2}));
    model->deleteSelection();
    EXPECT_TRUE(model->selection().isEmpty());
    // Undo restores the collection but not the selection: keys 1 and 2 are back, unselected.
    model->undo();
    EXPECT_NE(shown().button(keyID(1)), nullptr);
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST_F(PanelEditorModelTest, ClipboardPastesFreshCopiesEachTime)
{
    model->copySelection(); // nothing selected: empty clipboard
    model->paste();
    EXPECT_FALSE(model->canUndo());

    model->setSelection(keys({1, 6}));
    model->copySelection();
    model->selectPanel(panelID(2));
    model->paste();
    // A paste selects its copies, so the selection tells the two pastes apart. Both have new ids,
    // and panel 2 ends with 1 + 2 + 2 = 5 keys.
    const QSet<QUuid> first = model->selection();
    model->paste();
    const QSet<QUuid> second = model->selection();
    EXPECT_EQ(first.size(), 2);
    EXPECT_EQ(second.size(), 2);
    EXPECT_FALSE(first.intersects(second));
    EXPECT_EQ(shown().buttons.size(), 5);
}

TEST_F(PanelEditorModelTest, ClickSelectionWorksOnUnits)
{
    // A grouped key stands for its outermost group, nested keys included; extend toggles it.
    model->select(keyID(4), false);
    EXPECT_EQ(model->selection(), keys({3, 4, 5}));
    EXPECT_EQ(model->selectedGroup()->id, groupID(1));
    model->select(keyID(1), true);
    EXPECT_EQ(model->selection(), keys({1, 3, 4, 5}));
    // Key 5 lies in the same outermost group as key 4, so this click takes the whole group out
    // again.
    model->select(keyID(5), true);
    EXPECT_EQ(model->selection(), keys({1}));

    // Multiple selection makes plain clicks extend.
    model->setMultiSelect(true);
    model->select(keyID(2), false);
    EXPECT_EQ(model->selection(), keys({1, 2}));
    model->setMultiSelect(false);

    // Double click enters the group and selects the unit inside; a click outside leaves it.
    model->enterGroup(keyID(4));
    EXPECT_EQ(model->scope(), groupID(1));
    EXPECT_EQ(model->selection(), keys({4, 5}));
    // A call goes one level deeper. Inside group 1 the unit holding key 4 is group 2, so that is
    // entered next, and there key 4 stands alone.
    model->enterGroup(keyID(4));
    EXPECT_EQ(model->scope(), groupID(2));
    EXPECT_EQ(model->selection(), keys({4}));
    model->select(keyID(6), false);
    EXPECT_EQ(model->scope(), std::nullopt);
    EXPECT_EQ(model->selection(), keys({6}));
}

TEST_F(PanelEditorModelTest, ScopeOperations)
{
    model->enterGroup(keyID(3));
    model->selectAll();
    EXPECT_EQ(model->selection(), keys({3, 4, 5}));
    EXPECT_EQ(model->selectedUnits().size(), 2);

    model->enterGroup(keyID(4));
    ASSERT_EQ(model->scope(), groupID(2));
    model->leaveGroup(); // from the inner group to the outer, the inner shown as one unit
    EXPECT_EQ(model->scope(), groupID(1));
    EXPECT_EQ(model->selection(), keys({4, 5}));
    EXPECT_EQ(model->selectedGroup()->id, groupID(2));

    model->selectGroup(groupID(2)); // inside the entered group: scope kept
    EXPECT_EQ(model->scope(), groupID(1));
    // This call names no key, so nothing inside the group becomes selected, unlike enterGroup.
    model->enterSelectedGroup();
    EXPECT_EQ(model->scope(), groupID(2));
    EXPECT_TRUE(model->selection().isEmpty());
    model->selectGroup(groupID(1)); // outside the entered group: back to the top level
    EXPECT_EQ(model->scope(), std::nullopt);
    model->leaveGroup(); // at the top level: nothing
    EXPECT_EQ(model->selection(), keys({3, 4, 5}));
    model->selectAll();
    EXPECT_EQ(model->selection(), keys({1, 2, 3, 4, 5, 6}));
}

TEST_F(PanelEditorModelTest, RubberBandSelectsTouchedUnits)
{
    // The box is in grid units and lies wholly within key 4, which covers columns 4 to 8 and rows
    // 8 to 12. One touched key selects its whole outermost group.
    model->selectInBox(QRectF(5.5, 9, 0.5, 0.5), false); // touches key 4 only
    EXPECT_EQ(model->selection(), keys({3, 4, 5}));
    model->selectInBox(QRectF(0, 0, 2, 2), true);
    EXPECT_EQ(model->selection(), keys({1, 3, 4, 5}));
    model->selectInBox(QRectF(60, 60, 3, 3), true); // extending never removes
    EXPECT_EQ(model->selection(), keys({1, 3, 4, 5}));
    model->selectInBox(QRectF(60, 60, 3, 3), false);
    EXPECT_TRUE(model->selection().isEmpty());

    model->enterGroup(keyID(3)); // keys outside the entered group are ignored
    model->selectInBox(QRectF(0, 0, 20, 20), false);
    EXPECT_EQ(model->selection(), keys({3, 4, 5}));
    EXPECT_EQ(model->selectedUnits().size(), 2);
}

TEST_F(PanelEditorModelTest, GroupingKeepsTheKeysSelected)
{
    model->setSelection(keys({1, 2}));
    model->groupSelection();
    // The same ids stay selected but now make up one whole group, so selectedGroup has a value.
    EXPECT_EQ(model->selection(), keys({1, 2}));
    ASSERT_TRUE(model->selectedGroup().has_value());
    EXPECT_EQ(model->selectedGroup()->name, u"Group 1"_s);
    model->ungroupSelection();
    EXPECT_EQ(model->selectedUnits().size(), 2);
    EXPECT_EQ(shown().button(keyID(1))->groupID, std::nullopt);

    model->setSelection(keys({1}));
    model->groupSelection();
    EXPECT_EQ(model->errorMessage(), u"Select at least two keys or groups."_s);
}

TEST_F(PanelEditorModelTest, TypingAGroupNameRecordsOneStepPerLetter)
{
    PanelGroup g = *shown().group(groupID(1));
    // Row comes twice and changes nothing the second time, so four calls make three saves, and one
    // undo goes back to Ro.
    for (const QString& name : {u"R"_s, u"Ro"_s, u"Row"_s, u"Row"_s}) {
        g.name = name;
        model->setGroup(g);
    }
    EXPECT_EQ(saves.size(), 3);
    model->undo();
    EXPECT_EQ(shown().group(groupID(1))->name, u"Ro"_s);
}

TEST_F(PanelEditorModelTest, ArrangeItemsFollowThePanelOrderAndMoveGroupsWhole)
{
    // Key 5 brings in the whole of group 1, and the items come out in panel order.
    model->setSelection(keys({6, 5, 1}));
    EXPECT_EQ(model->arrangeItems(), (QList<QList<QUuid>>{{keyID(1)}, {keyID(3), keyID(4), keyID(5)}, {keyID(6)}}));
    // The leftmost edge is column 0, where key 1 and group 1 already are. Key 6 goes from 40 to 0,
    // while key 5 stays at 8 within its group.
    model->align(AlignEdge::left);
    EXPECT_EQ(shown().button(keyID(6))->frame.x, 0);
    EXPECT_EQ(shown().button(keyID(5))->frame.x, 8); // the group kept its shape
    // The group counts as one item, which makes the three that spacing needs.
    model->distribute(DistributeAxis::vertical);
    EXPECT_EQ(model->errorMessage(), std::nullopt);
}
