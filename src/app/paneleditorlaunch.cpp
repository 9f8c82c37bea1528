/*
 * Plugs the panel editor into the shell through a factory hook, using an adapter that forwards the
 * shell's window calls to the editor's controller.
 */
#include "app/paneleditorlaunch.h"

#include "app/shellhooks.h"
#include "panels/custompanelstore.h"
#include "paneleditor/paneleditorwindowcontroller.h"

namespace {

class EditorWindow final : public PanelEditorWindow
{
public:
    explicit EditorWindow(UserPreferences& preferences)
        : m_controller(preferences, CustomPanelStore::shared())
    {
        // Looks up onClose only when the editor closes, so it may be set after construction.
        m_controller.onClose = [this] {
            if (onClose)
                onClose();
        };
    }

    [[nodiscard]] QWidget* window() const override { return m_controller.window(); }
    void showWindow() override { m_controller.showWindow(); }
    bool bringToFrontIfShowing() override { return m_controller.bringToFrontIfShowing(); }

private:
    PanelEditorWindowController m_controller;
};

} // namespace

void installPanelEditor(ShellHooks& hooks, UserPreferences& preferences)
{
    if (hooks.makePanelEditor)
        return;
    // Holds the preferences by reference: they must outlive the hook.
    hooks.makePanelEditor = [&preferences]() -> std::unique_ptr<PanelEditorWindow> {
        return std::make_unique<EditorWindow>(preferences);
    };
}
