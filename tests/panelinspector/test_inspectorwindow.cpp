/*
 * Runs the whole editor window over a store file in the test's data folder instead of the
 * inspector alone. SetUp saves a collection with one extra panel, builds the window controller on
 * that store and selects the panel's first key, so the tests start with that key in the inspector.
 * One test sends key presses to the name field and follows the edit to the file. The other saves a
 * picture of the window when an environment variable names a path.
 */
#include "panels/custompanelstore.h"
#include "paneleditor/keyactionsection.h"
#include "paneleditor/keylooksection.h"
#include "paneleditor/paneleditorview.h"
#include "paneleditor/paneleditorwindowcontroller.h"
#include "paneleditor/panelinspectorview.h"
#include "panels/paneleditormodel.h"
#include "panels/panelstest.h"
#include "settings/userpreferences.h"

#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

using namespace panelstest;

namespace {

// The editor window over a real store: the strip and a floating panel "Shortcuts" with a Copy
// key that presses two chords, and a second key.
class InspectorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PanelCollection c = PanelCollection::defaultCollection();
        PanelButton copy = key(1, {0, 0, 8, 8});
        copy.style.name = u"Copy"_s;
        copy.style.symbol = u"doc.on.doc"_s;
        copy.style.buttonColorHex = u"#C2EF4E"_s;
        // Code 8 with Command (0x100000), then code 9 with Command and Shift (0x120000).
        copy.action = PanelActions::PressKeys{{{8, 0x100000}, {9, 0x120000}}};
        PanelButton undo = key(2, {8, 0, 8, 8});
        undo.style.name = u"Undo"_s;
        undo.style.symbol = u"arrow.uturn.backward"_s;
        CustomPanel shortcuts = floatingPanel(1, {copy, undo});
        shortcuts.name = u"Shortcuts"_s;
        c.panels.append(shortcuts);
        store = std::make_unique<CustomPanelStore>(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
        store->save(c);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // written file.
        ASSERT_TRUE(store->flush());
        prefs = std::make_unique<UserPreferences>(testplatform::defaults());
        editor = std::make_unique<PanelEditorWindowController>(*prefs, *store);
        // The panel is selected first because key 1 lies on it and not on the strip.
        editor->model().selectPanel(panelID(1));
        editor->model().setSelection({keyID(1)});
    }

    // Searches the column on every call, so no pointer is kept that a rebuild could leave stale.
    // The result is null when the column holds no inspector.
    PanelInspectorView* inspector() const
    {
        return editor->view().inspectorColumn()->findChild<PanelInspectorView*>();
    }

    // Members are destroyed in reverse order, so the editor goes before the preferences and the
    // store it was given by reference.
    std::unique_ptr<CustomPanelStore> store;
    std::unique_ptr<UserPreferences> prefs;
    std::unique_ptr<PanelEditorWindowController> editor;
};

} // namespace

TEST_F(InspectorWindowTest, TheKeyNameFieldTakesDeleteAsText)
{
    editor->showWindow();
    ASSERT_NE(inspector(), nullptr);
    EXPECT_EQ(inspector()->content(), PanelInspectorView::Content::key);
    editor->window()->activateWindow();
    // Keyboard focus takes effect in the active window, so the key presses wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    QLineEdit* name = inspector()->lookSection()->nameField();
    name->setFocus();
    name->setCursorPosition(0);
    // Delete at the start removes the C and Backspace at the end removes the y, so Copy becomes
    // op.
    QTest::keyClick(name, Qt::Key_Delete);
    name->end(false);
    QTest::keyClick(name, Qt::Key_Backspace);
    // Both keys are still there, so neither press was taken as a command to delete the selected
    // key.
    EXPECT_EQ(editor->model().selectedPanel().buttons.size(), 2);
    EXPECT_EQ(editor->model().selectedPanel().button(keyID(1))->style.name, u"op"_s);
    store->flush();
    CustomPanelStore reread(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
    EXPECT_EQ(reread.collection().panel(panelID(1))->button(keyID(1))->style.name, u"op"_s);
}

// Writes docs/panel-inspector.png when MURNAVEL_PANEL_INSPECTOR_SCREENSHOT names the file.
TEST_F(InspectorWindowTest, Screenshot)
{
    const QString path = qEnvironmentVariable("MURNAVEL_PANEL_INSPECTOR_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "MURNAVEL_PANEL_INSPECTOR_SCREENSHOT not set";
    editor->window()->resize(1280, 1000);
    editor->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
    // Runs the event loop a little longer after exposure, so that pending layout and paint events
    // are handled before the grab.
    QTest::qWait(200);
    ASSERT_TRUE(editor->window()->grab().save(path));
}
