#pragma once

#include "keyboard/chrome/chromesession.h"

#include <functional>


class AccessibilityDisplay;
class ClipboardHistory;
class MurnavelController;

// The keyboard chrome's view of the application, over the typing controller.
//
// Settings, key taps, selection, clipboard and the clipboard history come from the controller
// and the history it is given; display options from AccessibilityDisplay; notifications go to
// NotificationCenter::defaultCenter(); the frontmost application from the installed Workspace.
// Switch scanning's highlights and phase, and dwell's panel move and click type, come from the
// controller.
//
// changed() follows the controller's changed(), the display options, the clipboard history and
// the emoji picker's visibility, sent once on the next turn of the event loop however many
// changes arrived, so that a key tap never waits for the chrome to redraw.
//
// The controller, the display options and the history must outlive the session. Main thread only.
class ControllerChromeSession final : public ChromeSession, private SettingsBindings::Session
{
    Q_OBJECT
public:
    ControllerChromeSession(MurnavelController& controller, AccessibilityDisplay& display,
                            ClipboardHistory& clipboardHistory, QObject* parent = nullptr);
    ~ControllerChromeSession() override;

    // The emoji picker's window reports whether it is on screen (showEmojiPickerChanged).
    void setEmojiPickerShown(bool shown);

    // The shell's explicit quit, offered while `quitInMenu` answers true (no tray shows the
    // menu that carries it).
    std::function<bool()> quitInMenu;
    std::function<void()> quit;
    [[nodiscard]] bool offersQuit() const override { return quit && quitInMenu && quitInMenu(); }
    void quitApplication() override
    {
        if (quit)
            quit();
    }

    // ChromeSession
    [[nodiscard]] UserPreferences& preferences() override;
    [[nodiscard]] SettingsBindings::Session& bindingsSession() override { return *this; }
    [[nodiscard]] bool reduceMotion() const override;
    [[nodiscard]] bool increaseContrast() const override;
    void post(const QString& name, const QVariantMap& userInfo = {}) override;

    [[nodiscard]] bool rewriteBusy() const override;
    [[nodiscard]] bool elevenLabsDictationRecording() const override;
    [[nodiscard]] bool dictationSessionArmed() const override;
    [[nodiscard]] bool dictationTranscribing() const override;
    [[nodiscard]] bool dictationTranscribingStalled() const override;
    [[nodiscard]] bool dictationUsesPersonalKey() const override;
    [[nodiscard]] bool canRunRewrite() const override;
    [[nodiscard]] bool canToggleDictation() const override { return true; }
    void runRewrite(RewriteKind kind) override;
    void dictationToggle() override;

    [[nodiscard]] bool lastContextHadSelection() const override;
    [[nodiscard]] bool clipboardHasText() const override;
    [[nodiscard]] bool clipboardIsStale() const override;
    [[nodiscard]] QString clipboardPreview() const override;
    [[nodiscard]] QStringList clipboardHistoryEntries() const override;
    void clearClipboardHistory() override;
    void pasteClipboardHistoryEntry(const QString& entry) override;

    [[nodiscard]] bool showEmojiPicker() const override { return m_emojiPickerShown; }
    // Floating panels: the controller's coordinator (controllerchromesessionpanels.cpp).
    [[nodiscard]] QList<FloatingPanelRow> listedFloatingPanels() const override;
    [[nodiscard]] bool floatingPanelsOpen() const override;
    void toggleFloatingPanels() override;
    void openFloatingPanel(const QString& id) override;
    void closeFloatingPanels() override;

    void handleKeyTap(const KeyboardKey& key) override;
    [[nodiscard]] bool isScanHighlighted(int keyRow, int column) const override;
    [[nodiscard]] bool isScanHighlighted(const QString& toolbarID) const override;
    [[nodiscard]] ScanPhase scanPhase() const override;
    // Dwell: the controller's (controllerchromesessiondwell.cpp).
    [[nodiscard]] bool isMovingPanel() const override;
    [[nodiscard]] bool isPanelMoveArmed() const override;
    void togglePanelMove(QWidget* window) override;
    void endPanelMove() override;
    bool selectDwellAction(DwellAction action) override;

    [[nodiscard]] std::optional<QString> frontmostBundleID() const override;

private:
    // SettingsBindings::Session
    void applyDwellPreferences() override;
    void applyScanPreferences() override;
    [[nodiscard]] bool isKeyboardPanelVisible() override;
    void cancelPredictionRefresh() override {}
    void runPredictionRefresh() override;
    void announceChange() override;

    void scheduleChanged();

    MurnavelController& m_controller;
    AccessibilityDisplay& m_display;
    ClipboardHistory& m_clipboardHistory;
    bool m_emojiPickerShown = false;
    bool m_changePending = false;
};
