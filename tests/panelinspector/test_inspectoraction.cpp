/*
 * Checks the inspector's action section, where a key's action kind and its details are chosen.
 * Each test opens the column on a small collection with one key selected, works the pickers or
 * fields as a user would, and compares the resulting action in the model or in the store as reread
 * from disk. Which kinds and rows are offered depends on the collection, the installed tools and
 * the key's present action. Calling open() again replaces the store, model and view, so pointers
 * to widgets must be fetched anew after it.
 */
#include "inspectorfixture.h"

#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectorsegmentedpicker.h"
#include "paneleditor/keyactionsection.h"
#include "panels/shortcutrunner.h"
#include "support/fakes/platform/faketoolrunner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Collects the row texts in display order, so comparisons check the order as well as the content.
QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}

// Picks a row as a user would. setCurrentIndex() alone does not emit activated(), so the signal is
// sent by hand, even when the row was already current. An unknown text fails the assertion and
// leaves only this helper; the calling test runs on.
void choose(QComboBox* box, const QString& text)
{
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    box->setCurrentIndex(row);
    Q_EMIT box->activated(row);
}

} // namespace

TEST_F(InspectorTest, OffersOpenPanelOnlyWithAFloatingPanelOrWhenTheKeyAlreadyOpensOne)
{
    open(stripWithKey({0, 0, 4, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    QComboBox* kinds = view->actionSection()->kindPicker();
    // The default collection has no floating panel to open, so ten kinds are listed; the key below
    // that already opens a panel gets an eleventh.
    EXPECT_EQ(kinds->count(), 10);
    EXPECT_FALSE(items(kinds).contains(u"Open Panel"_s));
    EXPECT_EQ(kinds->currentText(), u"None"_s);

    open(stripWithKey({0, 0, 4, 4}, PanelActions::OpenPanel{panelID(9)}), PanelCollection::keyboardStripID(), {keyID(1)});
    // The second open() built a new view, so the old picker pointer can no longer be used.
    kinds = view->actionSection()->kindPicker();
    EXPECT_EQ(items(kinds),
             (QStringList{u"None"_s, u"Enter Text"_s, u"Press Keys"_s, u"Scroll"_s, u"Open App"_s, u"Run Shortcut"_s,
                          u"System Event"_s, u"Open Panel Editor"_s, u"Open Panel"_s, u"Go Back"_s, u"Modifier Key"_s}));
    EXPECT_EQ(kinds->currentText(), u"Open Panel"_s);
    // A panel id that names no floating panel stays, with no row shown.
    EXPECT_EQ(view->actionSection()->panelPicker()->currentIndex(), -1);
}

// Without the shortcuts tool (as on a desktop with no shortcut runner) no key is made to run a
// shortcut; a key that already runs one keeps its kind and says why it does nothing.
TEST_F(InspectorTest, RunShortcutIsOfferedOnlyWhereShortcutsCanRun)
{
    // Must be set before open(), because the list of kinds depends on whether the tool is found.
    tools.missing = {ShortcutRunnerOptions().tool};
    open(stripWithKey({0, 0, 4, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    EXPECT_FALSE(items(view->actionSection()->kindPicker()).contains(u"Run Shortcut"_s));
    EXPECT_TRUE(tools.started.isEmpty()) << "no listing of a tool that is not there";

    open(stripWithKey({0, 0, 4, 4}, PanelActions::RunShortcut{u"Morning"_s}), PanelCollection::keyboardStripID(),
         {keyID(1)});
    KeyActionSection* action = view->actionSection();
    EXPECT_EQ(action->kindPicker()->currentText(), u"Run Shortcut"_s);
    // A message label stands in place of the picker, so the label texts are gathered next to look
    // for it.
    EXPECT_EQ(action->shortcutPicker(), nullptr);
    QStringList notes;
    for (const QLabel* label : action->findChildren<QLabel*>())
        notes.append(label->text());
    EXPECT_TRUE(notes.contains(ShortcutRunner::unavailableMessage())) << notes.join(u" | "_s).toStdString();
    // Once another kind is chosen, Run Shortcut is gone from the list.
    choose(action->kindPicker(), u"Enter Text"_s);
    EXPECT_FALSE(items(view->actionSection()->kindPicker()).contains(u"Run Shortcut"_s));
}

// The key sits on panel 1, so choosing Open Panel skips that one and stores panel 2 as the target.
// The picker still lists both, so a key may be pointed at its own panel by hand.
TEST_F(InspectorTest, OpenPanelTargetsTheFirstPanelThatDoesNotHoldTheKey)
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.append(floatingPanel(1, {key(1, {0, 0, 4, 4})}));
    c.panels.append(floatingPanel(2));
    open(c, panelID(1), {keyID(1)});
    choose(view->actionSection()->kindPicker(), u"Open Panel"_s);
    // storedKey() flushes and rereads the file with a second store, so this covers saving and
    // loading, not just the model.
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::OpenPanel{panelID(2)}));
    EXPECT_EQ(view->actionSection()->panelPicker()->currentText(), u"Panel 2"_s);
    EXPECT_EQ(items(view->actionSection()->panelPicker()), (QStringList{u"Panel 1"_s, u"Panel 2"_s}));
}

TEST_F(InspectorTest, ChangingTheKindStartsAFreshPayloadAndTheSameKindKeepsIt)
{
    open(stripWithKey({0, 0, 4, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    KeyActionSection* action = view->actionSection();
    choose(action->kindPicker(), u"Scroll"_s);
    // Segment 0 is up in the direction picker and small in the amount picker. Both differ from the
    // defaults of down and page, so a reset would show.
    action->directionPicker()->segment(0)->click();
    action->amountPicker()->segment(0)->click();
    EXPECT_EQ(shownKey(keyID(1)).action, PanelAction(PanelActions::Scroll{ScrollDirection::up, ScrollAmount::small}));
    // Choosing the current kind again still sends activated(), and must not replace the payload
    // with a fresh one.
    choose(action->kindPicker(), u"Scroll"_s);
    EXPECT_EQ(shownKey(keyID(1)).action, PanelAction(PanelActions::Scroll{ScrollDirection::up, ScrollAmount::small}));

    // The detour through another kind drops the up and small choices, so coming back gives the
    // defaults, segment 1 in both pickers.
    choose(action->kindPicker(), u"Enter Text"_s);
    choose(action->kindPicker(), u"Scroll"_s);
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::Scroll{ScrollDirection::down, ScrollAmount::page}));
    EXPECT_EQ(action->directionPicker()->current(), 1);
    EXPECT_EQ(action->amountPicker()->current(), 1);
}

TEST_F(InspectorTest, TextOverTheLimitIsRefusedAndTheStoredTextShown)
{
    open(stripWithKey({0, 0, 4, 4}, PanelActions::EnterText{QString(3999, u'a')}), PanelCollection::keyboardStripID(),
         {keyID(1)});
    QPlainTextEdit* editor = view->actionSection()->textEditor();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    // Typing has to continue after the 3999 existing characters, so the cursor is moved to the end
    // first.
    editor->moveCursor(QTextCursor::End);
    // The characters arrive one at a time: "b" brings the text to exactly 4000 and is kept, while
    // "c" would make 4001 and is refused. The field then shows the last accepted text with the
    // cursor at its end.
    QTest::keyClicks(editor, u"bc"_s);
    EXPECT_EQ(model->errorMessage(), u"Text can be up to 4000 characters."_s);
    EXPECT_EQ(editor->toPlainText(), QString(3999, u'a') + u"b"_s);
    EXPECT_EQ(editor->textCursor().position(), 4000);
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::EnterText{QString(3999, u'a') + u"b"_s}));
}

TEST_F(InspectorTest, TheAppFieldNamesTheChosenAppAndACancelChangesNothing)
{
    // An empty or unknown identifier shows "None chosen". Otherwise ".app" is taken out of the
    // file name wherever it occurs, not just at the end, so "My.apps" is shown as "Mys".
    const struct
    {
        const char16_t* stored;
        const char16_t* shown;
    } names[] = {
        {u"", u"None chosen"},
        {u"org.example.Gone", u"None chosen"},
        {u"org.gnome.TextEditor", u"Editor"},
        {u"org.example.Mys", u"Mys"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(QString::fromUtf16(n.stored).toStdString());
        open(stripWithKey({0, 0, 4, 4}, PanelActions::OpenApp{QString::fromUtf16(n.stored)}),
             PanelCollection::keyboardStripID(), {keyID(1)});
        EXPECT_EQ(view->actionSection()->appName()->text(), QString::fromUtf16(n.shown));
    }

    // An empty answer stands for a cancelled chooser. The button still calls the chooser once, but
    // no undo step may result.
    pickAnswer.reset();
    view->actionSection()->chooseAppButton()->click();
    EXPECT_EQ(pickCalls, 1);
    EXPECT_FALSE(model->canUndo());
    // The fixture's callback reads this member at the time of the click, so it can change without
    // opening the column again.
    pickAnswer = u"org.gnome.TextEditor"_s;
    view->actionSection()->chooseAppButton()->click();
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::OpenApp{u"org.gnome.TextEditor"_s}));
    EXPECT_EQ(view->actionSection()->appName()->text(), u"Editor"_s);
}

TEST_F(InspectorTest, PickersOfTheOtherKindsWriteTheirActions)
{
    open(stripWithKey({0, 0, 4, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    KeyActionSection* action = view->actionSection();
    choose(action->kindPicker(), u"System Event"_s);
    // A freshly chosen kind starts with a preset event, so Mute is picked next to prove that the
    // picker writes its own value.
    EXPECT_EQ(action->eventPicker()->currentText(), u"Play / pause"_s);
    choose(action->eventPicker(), u"Mute"_s);
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::SendSystemEvent{SystemEvent::mute}));

    choose(action->kindPicker(), u"Modifier Key"_s);
    choose(action->modifierPicker(), u"Caps Lock"_s);
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::ToggleModifier{PanelModifier::capsLock}));
    EXPECT_TRUE(KeyActionSection::stickyNote.startsWith(u"Sticky, like the desktop's Sticky Keys:"_s));

    choose(action->kindPicker(), u"Run Shortcut"_s);
    // The fake tool has reported no names yet, so only the placeholder row is there until the
    // names are handed over.
    EXPECT_EQ(items(action->shortcutPicker()), QStringList{u"Choose…"_s});
    action->setShortcutNames({u"Morning"_s, u"Night"_s});
    choose(action->shortcutPicker(), u"Night"_s);
    EXPECT_EQ(storedKey(keyID(1)).action, PanelAction(PanelActions::RunShortcut{u"Night"_s}));
}

TEST_F(InspectorTest, TheColumnListsTheShortcutsOnceWhenShown)
{
    // Hides the fixture's runner of the same name, so the runs counted below come only from the
    // view built in this test.
    FakeToolRunner tools;
    PanelInspectorView::Services services;
    services.tools = &tools;
    services.shortcuts.tool = u"/opt/tools/shortcuts"_s;
    open(stripWithKey({0, 0, 4, 4}, PanelActions::RunShortcut{u"Gone"_s}), PanelCollection::keyboardStripID(), {keyID(1)});
    // open() is used for its store and model; its view is then replaced by one with this test's
    // services.
    view = std::make_unique<PanelInspectorView>(*model, services);
    view->show();
    ASSERT_EQ(tools.started.size(), 1);
    EXPECT_EQ(tools.started[0]->program, u"/opt/tools/shortcuts"_s);
    EXPECT_EQ(tools.started[0]->arguments, QStringList{u"list"_s});
    QComboBox* picker = view->actionSection()->shortcutPicker();
    EXPECT_EQ(picker->currentIndex(), -1);   // a stored name the list lacks shows no row
    // The output has to be in place before end() reports the run as finished. The names come as
    // Night, Morning and are listed sorted, in the picker that was fetched before the listing
    // ended.
    tools.started[0]->output = "Night\nMorning\n";
    tools.started[0]->end({true, 0});
    EXPECT_EQ(items(picker), (QStringList{u"Choose…"_s, u"Morning"_s, u"Night"_s}));
    // Another key does not list again.
    model->setSelection({});
    // Dropping and reselecting the key shows the section again. The names are kept from the first
    // run, so the picker has its three rows without starting the tool a second time.
    model->setSelection({keyID(1)});
    EXPECT_EQ(tools.started.size(), 1);
    EXPECT_EQ(items(view->actionSection()->shortcutPicker()).size(), 3);
}
