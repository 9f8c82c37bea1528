#pragma once

#include "keyboard/chrome/chromesession.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QStringList>
#include <QWidget>
#include <QVariantMap>

// A chrome session with settable state that records every call, in order, as text; the
// settings bindings' session too, so that writes, side effects and announcements show.
class RecordingChromeSession final : public ChromeSession, public SettingsBindings::Session
{
public:
    struct Posted
    {
        QString name;
        QVariantMap userInfo;
    };

    UserPreferences& preferences() override { return prefs; }
    // Returning itself is what puts the bindings' "applyScan" or "announce" in order among the
    // other calls.
    SettingsBindings::Session& bindingsSession() override { return *this; }
    bool reduceMotion() const override { return true; }
    bool increaseContrast() const override { return contrast; }
    // Notifications go to their own list, so the order between a post and a recorded call cannot
    // be told.
    void post(const QString& name, const QVariantMap& userInfo) override { posted.append({name, userInfo}); }

    bool rewriteBusy() const override { return busy; }
    bool elevenLabsDictationRecording() const override { return recording; }
    bool dictationSessionArmed() const override { return armed; }
    bool dictationTranscribing() const override { return transcribing; }
    bool dictationTranscribingStalled() const override { return stalled; }
    bool dictationUsesPersonalKey() const override { return personalKey; }
    bool canRunRewrite() const override { return rewriteAvailable; }
    bool canToggleDictation() const override { return dictationAvailable; }
    // The part after the colon is the kind's raw text: tapping Shorten with a selection leaves
    // "rewrite:shorten".
    void runRewrite(RewriteKind kind) override { calls.append(QStringLiteral("rewrite:") + toRaw(kind)); }
    void dictationToggle() override { calls.append(QStringLiteral("dictationToggle")); }

    bool lastContextHadSelection() const override { return selection; }
    bool clipboardHasText() const override { return clipboardText; }
    bool clipboardIsStale() const override { return clipboardStale; }
    QString clipboardPreview() const override { return preview; }
    QStringList clipboardHistoryEntries() const override { return history; }
    void clearClipboardHistory() override { calls.append(QStringLiteral("clearHistory")); }
    void pasteClipboardHistoryEntry(const QString& entry) override { calls.append(QStringLiteral("paste:") + entry); }

    bool showEmojiPicker() const override { return emojiOpen; }
    QList<FloatingPanelRow> listedFloatingPanels() const override { return panels; }
    bool floatingPanelsOpen() const override { return panelsOpen; }
    void toggleFloatingPanels() override { calls.append(QStringLiteral("togglePanels")); }
    void openFloatingPanel(const QString& id) override { calls.append(QStringLiteral("openPanel:") + id); }
    void closeFloatingPanels() override { calls.append(QStringLiteral("closePanels")); }

    void handleKeyTap(const KeyboardKey& key) override { calls.append(QStringLiteral("tap:") + key.id); }
    // Both indices must match. With scanCell at {5, 11}, a widget asking for row 5, column 11 is
    // highlighted and its neighbours are not.
    bool isScanHighlighted(int row, int column) const override { return scanCell == std::pair{row, column}; }
    bool isScanHighlighted(const QString& toolbarID) const override { return scanToolbar == toolbarID; }
    ScanPhase scanPhase() const override { return phase; }
    bool isMovingPanel() const override { return moving; }
    // Has no field of its own: a test arms the move by setting the dwell action in prefs to
    // dragDrop.
    bool isPanelMoveArmed() const override { return prefs.dwellAction() == DwellAction::dragDrop; }
    // Records the window's object name, or "none" for a null window, so a test can tell whether
    // the caller knew its window yet.
    void togglePanelMove(QWidget* window) override
    {
        calls.append(QStringLiteral("togglePanelMove:") + (window ? window->objectName() : QStringLiteral("none")));
    }
    void endPanelMove() override { calls.append(QStringLiteral("endPanelMove")); }
    // Reports success without storing the action, so prefs.dwellAction() keeps its old value after
    // this call.
    bool selectDwellAction(DwellAction action) override
    {
        calls.append(QStringLiteral("selectAction:") + toRaw(action));
        return true;
    }
    std::optional<QString> frontmostBundleID() const override { return frontmost; }

    // SettingsBindings::Session
    void applyDwellPreferences() override { calls.append(QStringLiteral("applyDwell")); }
    void applyScanPreferences() override { calls.append(QStringLiteral("applyScan")); }
    bool isKeyboardPanelVisible() override { return true; }
    // Neither refresh call leaves a trace, so tests that compare the whole list of calls need not
    // account for them.
    void cancelPredictionRefresh() override {}
    void runPredictionRefresh() override {}
    // Only recorded. It does not emit changed(), so widgets stay as they are until the test calls
    // notify().
    void announceChange() override { calls.append(QStringLiteral("announce")); }

    // Needed after each group of field changes that a widget should pick up, because plain
    // assignments emit nothing.
    void notify() { Q_EMIT changed(); }

    // Backed by the test platform's defaults, so a test can also check there what was written.
    UserPreferences prefs{testplatform::defaults()};
    QStringList calls;
    QList<Posted> posted;
    bool contrast = false;
    // Independent flags that nothing here keeps consistent, so a test can set combinations such as
    // recording while busy, and has to clear what it set.
    bool busy = false, recording = false, armed = false, transcribing = false, stalled = false;
    bool personalKey = false, rewriteAvailable = true, dictationAvailable = true;
    bool selection = false, clipboardText = false, clipboardStale = false;
    QString preview;
    QStringList history;
    bool emojiOpen = false;
    QList<FloatingPanelRow> panels;
    bool panelsOpen = false;
    // No real cell has negative indices, so nothing is highlighted until a test chooses a cell.
    std::pair<int, int> scanCell{-1, -1};
    QString scanToolbar;
    ScanPhase phase = ScanPhase::idle;
    bool moving = false;
    std::optional<QString> frontmost;
};
