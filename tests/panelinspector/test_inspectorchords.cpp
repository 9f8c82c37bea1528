/*
 * Drives the chord list of one selected strip key and checks both what its cards show and what the
 * stored key holds. Each test opens the inspector on a key with a PressKeys action, works the
 * ChordListEditor by click, pick or dwell, and reads the result back from the stored key. A chord
 * is a key code plus modifier flags, so the expected values are such pairs.
 */
#include "inspectorfixture.h"

#include "paneleditor/chordlisteditor.h"
#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectoriconbutton.h"
#include "paneleditor/keyactionsection.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// A key with some other action yields an empty list, so a lost or replaced action shows up as a
// failed comparison.
QList<KeyChord> chordsOf(const PanelButton& button)
{
    const auto* press = std::get_if<PanelActions::PressKeys>(&button.action);
    return press ? press->chords : QList<KeyChord>{};
}

// Emits activated directly because QComboBox sends it for a user's choice, not when code sets the
// current row. A missing id ends this helper but not the calling test.
void pickKey(QComboBox* picker, const QString& id)
{
    const int row = picker->findData(id);
    ASSERT_GE(row, 0) << id.toStdString();
    Q_EMIT picker->activated(row);
}

} // namespace

TEST_F(InspectorTest, AddKeysGivesASpaceCard)
{
    open(stripWithKey({0, 0, 4, 4}, PanelActions::PressKeys{}), PanelCollection::keyboardStripID(), {keyID(1)});
    ChordListEditor* chords = view->actionSection()->chordEditor();
    ASSERT_NE(chords, nullptr);
    EXPECT_TRUE(chords->cards().isEmpty());
    chords->addButton()->click();
    ASSERT_EQ(chords->cards().size(), 1);
    const auto& card = chords->cards()[0];
    EXPECT_EQ(card.label->text(), u"Space"_s);
    EXPECT_EQ(card.label->accessibleName(), u"Step 1: Space"_s);
    EXPECT_EQ(card.picker->currentData().toString(), u"space"_s);
    for (auto* toggle : card.toggles)
        EXPECT_FALSE(toggle->isOn());
    // Space is key code 49, stored without modifier flags.
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{49, 0}}));
    // A dwell on "Add keys" adds as a click does; there is no upper bound.
    QMetaObject::invokeMethod(chords->addButton(), "dwellFire");
    EXPECT_EQ(chords->cards().size(), 2);
}

TEST_F(InspectorTest, ModifierTilesToggleTheirFlagAndKeepTheRest)
{
    // 0x120000 is Command (0x100000) plus Shift (0x20000).
    open(stripWithKey({0, 0, 4, 4}, PanelActions::PressKeys{{{0x7F, 0x120000}}}), PanelCollection::keyboardStripID(),
         {keyID(1)});
    ChordListEditor* chords = view->actionSection()->chordEditor();
    const auto& card = chords->cards()[0];
    QList<bool> on;
    for (auto* toggle : card.toggles)
        on.append(toggle->isOn());
    EXPECT_EQ(on, (QList<bool>{true, false, true}));   // Ctrl (a stored Command), Alt, Shift
    // An uncatalogued code shows its own row, selected; picking it changes nothing.
    EXPECT_EQ(card.picker->currentText(), u"Key 127"_s);
    Q_EMIT card.picker->activated(0);
    EXPECT_FALSE(model->canUndo());

    const QString ctrl = u"panel-editor-chord-"_s + keyID(1).toString(QUuid::WithoutBraces).toUpper() + u"-0-Ctrl"_s;
    QTest::mouseClick(view->findChild<QWidget*>(ctrl), Qt::LeftButton);
    // Turning Ctrl off clears the Command bit and leaves Shift: 0x120000 becomes 0x20000.
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{0x7F, 0x20000}}));
    EXPECT_FALSE(chords->cards()[0].toggles[0]->isOn());
    // Ctrl sets Control, which posts Control alone.
    QMetaObject::invokeMethod(view->findChild<QWidget*>(ctrl), "dwellFire");
    // Control is 0x40000, so with the kept Shift the flags are 0x60000, not the 0x120000 the key
    // began with.
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{0x7F, 0x60000}}));
    EXPECT_EQ(card.label->text(), u"Ctrl+Shift+Key 127"_s);
}

TEST_F(InspectorTest, APickThatNeedsShiftAddsItAndAPlainPickKeepsIt)
{
    // A layout whose digits need Shift.
    PanelKeyCatalog::LayoutTable table;
    // Code 18 types & plain and 1 with Shift, so picking 1 has to store code 18 together with
    // 0x20000.
    table.unshifted.insert(18, u'&');
    table.shifted.insert(18, u'1');
    layout = table;
    open(stripWithKey({0, 0, 4, 4}, PanelActions::PressKeys{{{49, 0}}}), PanelCollection::keyboardStripID(), {keyID(1)});
    ChordListEditor* chords = view->actionSection()->chordEditor();
    pickKey(chords->cards()[0].picker, u"char-1"_s);
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{18, 0x20000}}));
    EXPECT_TRUE(chords->cards()[0].toggles[2]->isOn());   // Shift
    pickKey(chords->cards()[0].picker, u"char-a"_s);
    // The letter a is code 0 and needs no Shift, yet the flag added by the earlier pick stays.
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{0, 0x20000}}));
}

TEST_F(InspectorTest, RemovingAChordRenumbersTheSteps)
{
    // Only the last chord has a modifier, which makes it easy to recognise after the middle one is
    // removed.
    open(stripWithKey({0, 0, 4, 4}, PanelActions::PressKeys{{{0, 0}, {11, 0}, {8, 0x100000}}}),
         PanelCollection::keyboardStripID(), {keyID(1)});
    ChordListEditor* chords = view->actionSection()->chordEditor();
    QTest::mouseClick(chords->cards()[1].remove, Qt::LeftButton);
    ASSERT_EQ(chords->cards().size(), 2);
    EXPECT_EQ(chords->cards()[1].label->accessibleName(), u"Step 2: Ctrl+C"_s);
    // Object names count from 0 while spoken steps count from 1, so the card of step 2 ends in -1.
    EXPECT_EQ(chords->cards()[1].remove->objectName(),
              u"panel-editor-remove-chord-"_s + keyID(1).toString(QUuid::WithoutBraces).toUpper() + u"-1"_s);
    EXPECT_EQ(chordsOf(storedKey(keyID(1))), (QList<KeyChord>{{0, 0}, {8, 0x100000}}));
}
