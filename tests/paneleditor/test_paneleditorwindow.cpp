/*
 * Drives a real panel editor window with clicks, drags and keystrokes, then compares the model or
 * the saved panels file with the expected grid frames. The fixture seeds a store, flushes it to
 * disk and opens the editor over that store. An edit travels from the widgets through the editor's
 * model to the store, which keeps it as a pending save until it is flushed or the window closes.
 * The key table test needs no window, since it calls the static command mapping directly.
 */
#include "paneleditortest.h"

#include "paneleditor/canvaskey.h"
#include "paneleditor/panelcanvasgrid.h"
#include "paneleditor/panelcanvasview.h"
#include "paneleditor/paneleditorsidebar.h"
#include "paneleditor/paneleditorview.h"
#include "paneleditor/paneleditorwindowcontroller.h"
#include "paneleditor/roundtoolbarbutton.h"
#include "paneleditor/selectionboxes.h"
#include "panels/paneleditormodel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace paneleditortest;
using Command = PanelEditorWindowController::Command;
using Kind = Command::Kind;

namespace {

class PanelEditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_unique<CustomPanelStore>(panelsFile());
        store->save(startingPanels());
        // The starting panels must be on disk before the editor exists, so that later reads of the
        // file show only what the editor changed.
        ASSERT_TRUE(store->flush());
        prefs = std::make_unique<UserPreferences>(testplatform::defaults());
        editor = std::make_unique<PanelEditorWindowController>(*prefs, *store);
        // Sidebar 200, two 9-point handles and the inspector's 350 leave the canvas 1000 points.
        editor->window()->resize(1568, 760);
        editor->showWindow();
    }

    PanelEditorView& view() const { return editor->view(); }
    PanelCanvasGrid& grid() const { return view().canvas().grid(); }
    void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes to the window itself, not to a focused child, so it exercises the
        // window's own key handling.
        QTest::keyClick(editor->window(), Qt::Key(qtKey), modifiers);
    }
    QList<GridRect> onDisk()
    {
        // An edit may still be a pending save, so it is written out before the file is read.
        store->flush();
        return framesOnDisk(panelID());
    }

    // Members are destroyed in reverse order, so the editor goes before the preferences and the
    // store it was given. Keep it declared last.
    std::unique_ptr<CustomPanelStore> store;
    std::unique_ptr<UserPreferences> prefs;
    std::unique_ptr<PanelEditorWindowController> editor;
};

} // namespace

// Checks that the lock and keypad bits are ignored while shift, option and control count. Command
// with "Z" and the caps lock bit is still undo, command with shift is redo, and control added to
// command matches nothing. A combination outside the table yields nullopt rather than a default
// command.
TEST(PanelEditorCommands, KeyTableInStoredNumbers)
{
    constexpr quint64 shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
    constexpr quint64 capsLock = 0x10000, keypad = 0x200000;
    const struct
    {
        quint16 keyCode;
        quint64 modifiers;
        const char* characters;
        std::optional<Command> expected;
    } cases[] = {
        {51, 0, "", Command{Kind::remove}},
        {117, capsLock, "", Command{Kind::remove}},
        {53, 0, "", Command{Kind::leaveGroup}},
        {123, keypad, "", Command{Kind::nudge, -1, 0}},
        {124, 0, "", Command{Kind::nudge, 1, 0}},
        {125, 0, "", Command{Kind::nudge, 0, 1}},
        {126, 0, "", Command{Kind::nudge, 0, -1}},
        {6, command, "z", Command{Kind::undo}},
        {6, command | capsLock, "Z", Command{Kind::undo}},
        {6, command | shift, "z", Command{Kind::redo}},
        {8, command, "c", Command{Kind::copy}},
        {9, command, "v", Command{Kind::paste}},
        {2, command, "d", Command{Kind::duplicate}},
        {0, command, "a", Command{Kind::selectAll}},
        {123, shift, "", std::nullopt},
        {51, option, "", std::nullopt},
        {6, control | command, "z", std::nullopt},
        {7, command, "x", std::nullopt},
        {6, 0, "z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyCode << " " << std::hex << c.modifiers << " " << c.characters);
        EXPECT_EQ(PanelEditorWindowController::command(c.keyCode, c.modifiers, QString::fromLatin1(c.characters)),
                  c.expected);
    }
}

TEST_F(PanelEditorWindowTest, IsTheNamedWindowOfTheRightSize)
{
    QWidget* window = editor->window();
    EXPECT_EQ(window->objectName(), u"murnavel.panelEditor"_s);
    EXPECT_EQ(window->windowTitle(), u"Panel Editor"_s);
    EXPECT_EQ(window->minimumSize(), QSize(1040, 560));
    EXPECT_TRUE(window->isWindow());

    // A first editor without a stored frame opens at 1280 × 760; a later one at the stored frame.
    editor.reset();
    // The default width is 1280, so 1568 here can only come from the frame stored for the first
    // editor.
    PanelEditorWindowController fresh(*prefs, *store);
    EXPECT_EQ(fresh.window()->size(), QSize(1568, 760));
    // Without the stored key the next editor has no frame to restore and falls back to the default
    // size.
    testplatform::defaults().remove(PanelEditorWindowController::geometryKey.toString());
    PanelEditorWindowController unsaved(*prefs, *store);
    EXPECT_EQ(unsaved.window()->size(), QSize(1280, 760));
}

// Each step starts from the frame the previous one left, and each result is read back from the
// file, so undo and redo are shown to be saved as well.
TEST_F(PanelEditorWindowTest, EditsReachThePanelsFileStepByStep)
{
    view().sidebar().rows().at(1)->click();
    ASSERT_EQ(editor->model().selectedPanelID(), panelID());
    // The frames below rely on 10-point cells; another cell size would turn the same drags into
    // other moves.
    ASSERT_EQ(view().canvas().cell(), 10);

    view().toolbarButton(u"Add Button"_s)->click();
    EXPECT_EQ(onDisk(), (QList<GridRect>{{0, 0, 8, 4}}));

    // The new key is already selected, so the arrows act on it: two down and one right take it
    // from (0, 0) to (1, 2).
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    EXPECT_EQ(onDisk(), (QList<GridRect>{{1, 2, 8, 4}}));

    CanvasKey* k = grid().keys().first();
    // At 10 points a cell, 14 rounds to one column and -6 to minus one row, so (1, 2) becomes (2,
    // 1). The drag offset is back at zero once the key is dropped.
    drag(k, QPointF(10, 10), QPointF(14, -6));
    EXPECT_EQ(editor->model().dragOffset(), QSizeF(0, 0));
    EXPECT_EQ(onDisk(), (QList<GridRect>{{2, 1, 8, 4}}));

    // The right-edge handle, dragged 20 points, widens the key by two cells.
    const QList<ResizeHandle*> handles = grid().handles();
    ASSERT_EQ(handles.size(), 8);
    ResizeHandle* right = nullptr;
    for (ResizeHandle* h : handles)
        if (h->anchor() == CanvasGeometry::Anchor{2, 1})
            right = h;
    ASSERT_NE(right, nullptr);
    drag(right, QPointF(8, 8), QPointF(20, 0));
    EXPECT_EQ(onDisk(), (QList<GridRect>{{2, 1, 10, 4}}));

    // A whole drag is one undo step: this takes back the resize alone, from width 10 to 8, and
    // leaves the earlier move to (2, 1) in place.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(onDisk(), (QList<GridRect>{{2, 1, 8, 4}}));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(onDisk(), (QList<GridRect>{{2, 1, 10, 4}}));
    key(Qt::Key_Delete);
    EXPECT_EQ(onDisk(), QList<GridRect>{});
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(onDisk(), (QList<GridRect>{{2, 1, 10, 4}}));
}

// Distances round to the nearest cell, with halves going away from zero: 15 points is 1.5 cells
// and moves two, -15 moves minus two, and 4 points moves none.
TEST_F(PanelEditorWindowTest, KeyDragsMoveByWholeCells)
{
    view().sidebar().rows().at(1)->click();
    const struct
    {
        QPointF delta;
        GridRect expected;
    } cases[] = {
        {{14, -6}, {21, 19, 8, 4}},
        {{15, 0}, {22, 20, 8, 4}},
        {{-15, 0}, {18, 20, 8, 4}},
        {{4, 4}, {20, 20, 8, 4}},
        {{2, 1}, {20, 20, 8, 4}}, // under 3 points: a click, not a drag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x() << "," << c.delta.y());
        PanelCollection panels = startingPanels();
        PanelButton b;
        b.id = QUuid::createUuid();
        // Starting at (20, 20) leaves room to move in both directions.
        b.frame = {20, 20, 8, 4};
        panels.panels[1].buttons = {b};
        // Every case gets a new editor, so no undo step or selection carries over. The old one is
        // gone before the store's collection is replaced, and the new one loads the replacement.
        editor.reset();
        store->save(CustomPanelStore::repaired(panels));
        editor = std::make_unique<PanelEditorWindowController>(*prefs, *store);
        editor->window()->resize(1568, 760);
        editor->showWindow();
        view().sidebar().rows().at(1)->click();
        drag(grid().key(b.id), QPointF(5, 5), c.delta);
        EXPECT_EQ(editor->model().selectedPanel().buttons.first().frame, c.expected);
        // A drag that ends in the same cell, such as (4, 4), must not leave an empty undo step.
        EXPECT_EQ(editor->model().canUndo(), c.expected != b.frame);
        // The pressed key ends up selected in every case, even when it did not move.
        EXPECT_EQ(editor->model().selection(), QSet<QUuid>{b.id});
    }
}

TEST_F(PanelEditorWindowTest, TextFieldsKeepTheirKeys)
{
    view().sidebar().rows().at(1)->click();
    view().toolbarButton(u"Add Button"_s)->click();
    // Clearing the selection makes the later selectAll() a real change, which is what ends the
    // editing in the field.
    editor->model().setSelection({});
    auto* field = new QLineEdit(u"name"_s);
    view().setInspector(field);
    editor->window()->activateWindow();
    // A widget has real keyboard focus only in the active window, so activation has to finish
    // before setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    field->setFocus();
    ASSERT_EQ(editor->window()->focusWidget(), field);

    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Delete);
    // Had this reached the editor, undo would have taken back Add Button, leaving no button and no
    // undo step.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->model().selectedPanel().buttons.size(), 1);
    EXPECT_TRUE(editor->model().canUndo());
    EXPECT_EQ(editor->model().collection(), store->collection());

    // Choosing a key ends the field's editing after the click.
    editor->model().selectAll();
    // Editing ends through the event loop, so pending events must run before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(editor->window()->focusWidget(), field);

    // A number field keeps its arrows too.
    auto* number = new QSpinBox;
    view().setInspector(number);
    number->setFocus();
    ASSERT_EQ(editor->window()->focusWidget(), number);
    // A new spin box starts at 0 and steps by 1, so a value of 1 proves that the arrow reached it.
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(number->value(), 1);
    EXPECT_EQ(editor->model().selectedPanel().buttons.first().frame, (GridRect{0, 0, 8, 4}));

    // Another choice ends that editing too, and the keys work again.
    editor->model().setSelection({});
    // Everything was already selected, so the selection is emptied first to make this a change
    // again.
    editor->model().selectAll();
    QCoreApplication::processEvents();
    EXPECT_NE(editor->window()->focusWidget(), number);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(editor->model().selectedPanel().buttons.isEmpty());
}

TEST_F(PanelEditorWindowTest, CapsLockDoesNotStopUndo)
{
    view().sidebar().rows().at(1)->click();
    view().toolbarButton(u"Add Button"_s)->click();
    ASSERT_TRUE(editor->model().canUndo());
    // Ctrl+Z with Caps Lock on: the key arrives as an upper-case Z with the lock bit.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, 0, 'Z', 0x2 | 0x4, u"Z"_s);
    // Qt has no keyboard modifier for Caps Lock, so the lock state travels in the event's native
    // modifiers. QTest::keyClick cannot set those, hence the hand-built event.
    QApplication::sendEvent(editor->window(), &press);
    EXPECT_TRUE(editor->model().selectedPanel().buttons.isEmpty());
}

TEST_F(PanelEditorWindowTest, OtherWindowsKeepTheirKeys)
{
    view().sidebar().rows().at(1)->click();
    view().toolbarButton(u"Add Button"_s)->click();
    // With the button selected, a Delete handled for the whole application would remove it, so its
    // survival shows that keys are taken from the editor's window only.
    editor->model().selectAll();
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Delete);
    EXPECT_EQ(editor->model().selectedPanel().buttons.size(), 1);
}

TEST_F(PanelEditorWindowTest, ClosingWritesThePanelsAtOnce)
{
    bool closed = false;
    editor->onClose = [&] { closed = true; };
    view().sidebar().rows().at(1)->click();
    view().toolbarButton(u"Add Button"_s)->click();
    ASSERT_TRUE(store->hasPendingSave());
    // Reads the file directly, because onDisk() would flush the store and hide that the edit is
    // still pending.
    ASSERT_TRUE(framesOnDisk(panelID()).isEmpty());
    // The close handler has run and the pending save is written by the time close() returns; no
    // event processing is needed in between.
    editor->window()->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(store->hasPendingSave());
    EXPECT_EQ(framesOnDisk(panelID()), (QList<GridRect>{{0, 0, 8, 4}}));
}
