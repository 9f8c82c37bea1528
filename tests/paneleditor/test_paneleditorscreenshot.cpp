#include "paneleditortest.h"

#include "paneleditor/paneleditorwindowcontroller.h"
#include "panels/paneleditormodel.h"

#include <QTest>

using namespace paneleditortest;

// Writes the editor on a "Keyboard - ANSI" panel, its second row entered and one key selected,
// to $MURNAVEL_PANEL_EDITOR_SCREENSHOT (run under Xvfb with QT_QPA_PLATFORM=xcb; see
// docs/development.md). Skipped when the variable is unset.
TEST(PanelEditorScreenshot, KeyboardPanelWithAGroupEntered)
{
    const QString path = qEnvironmentVariable("MURNAVEL_PANEL_EDITOR_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "MURNAVEL_PANEL_EDITOR_SCREENSHOT not set";
    CustomPanelStore store(panelsFile());
    store.save(startingPanels());
    UserPreferences prefs(testplatform::defaults());
    PanelEditorWindowController editor(prefs, store);
    editor.window()->resize(1280, 760);
    editor.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window()));

    PanelEditorModel& model = editor.model();
    model.addPanel(PanelTemplate::keyboardANSI);
    const CustomPanel& panel = model.selectedPanel();
    // The fourth key of the second row: entering twice goes through the outer group to the row.
    const PanelButton key = panel.members(panel.groups.at(2).id).at(3);
    model.enterGroup(key.id);
    model.enterGroup(key.id);
    ASSERT_EQ(model.selection(), QSet<QUuid>{key.id});
    QTest::qWait(200);
    ASSERT_TRUE(editor.window()->grab().save(path));
}
