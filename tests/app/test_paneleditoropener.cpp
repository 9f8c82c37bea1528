/*
 * Drives the panel editor through the launched app delegate: a notification opens it, and a second
 * one finds the same editor. A key added to the editor's model must then turn up both as a cap in
 * the keyboard panel's view and in the inspector. After the window closes, the delegate reports no
 * editor.
 */
#include "appdelegatefixture.h"

#include "app/keyboardpanelhost.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/panels/customkeycapview.h"
#include "panels/custompanelstore.h"
#include "paneleditor/paneleditorview.h"
#include "paneleditor/panelinspectorview.h"
#include "panels/paneleditormodel.h"
#include "typing/murnavelnotifications.h"

namespace {

TEST_F(AppDelegateTest, CustomKeysOpensOneEditorWhoseStripKeysReachTheKeyboardAtOnce)
{
    // The store is shared, so it is reset before the delegate exists and again at the end, to keep
    // keys from passing between tests.
    CustomPanelStore::resetSharedForTesting();
    makeDelegate().finishLaunching();
    NotificationCenter::defaultCenter().post(MurnavelNotification::openPanelEditor());
    PanelEditorWindow* editor = delegate->panelEditor();
    ASSERT_NE(editor, nullptr);
    QWidget* window = editor->window();
    EXPECT_EQ(window->objectName(), QStringLiteral("murnavel.panelEditor"));
    EXPECT_TRUE(window->isVisible());
    NotificationCenter::defaultCenter().post(MurnavelNotification::openPanelEditor());
    EXPECT_EQ(delegate->panelEditor(), editor);

    // The editor starts on the keys under the keyboard; a key added there shows under the keys.
    auto* view = window->findChild<PanelEditorView*>();
    ASSERT_NE(view, nullptr);
    view->model().addButton();
    ASSERT_EQ(view->model().selection().size(), 1);
    const QUuid added = *view->model().selection().begin();
    // QUuid prints lower-case hex and findChild matches names by exact case, so the id must be
    // upper-cased to find the cap.
    const QString capName = QStringLiteral("custom-") + added.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_NE(delegate->panelHost().view()->findChild<CustomKeyCapView*>(capName), nullptr);
    // The right-hand column inspects the new key.
    auto* inspector = window->findChild<PanelInspectorView*>();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->content(), PanelInspectorView::Content::key);

    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->panelEditor(), nullptr);
    CustomPanelStore::resetSharedForTesting();
}

} // namespace
