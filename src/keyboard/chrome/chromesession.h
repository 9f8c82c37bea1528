#pragma once

#include "settings/rewritekind.h"
#include "settings/dwelltypes.h"
#include "settings/keyboardkey.h"
#include "settings/settingsbindings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QWidget;
class UserPreferences;

// Switch scanning's step: waiting, stepping through rows, stepping through one row's items.
enum class ScanPhase { idle, row, key };

// A floating custom panel as the options menu lists it.
struct FloatingPanelRow
{
    QString id;
    QString name;
    bool isOpen = false;
};

// What the keyboard chrome (header bar, options menu, AI chip row, arrow keys) reads from and
// calls on the rest of the application: the typing controller with its dictation, rewrite,
// dwell, scanning and floating-panel services. The views never act on their own; every
// button goes through here. The application implements it over the controller; tests use a
// recording implementation.
//
// Getters answer the state now; changed() says that any of it may have changed and the views
// read it again. Main thread only.
class ChromeSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ChromeSession() override = default;

    [[nodiscard]] virtual UserPreferences& preferences() = 0;
    // Settings controls write through bindings over this session.
    [[nodiscard]] virtual SettingsBindings::Session& bindingsSession() = 0;
    // The system's display options.
    [[nodiscard]] virtual bool reduceMotion() const = 0;
    [[nodiscard]] virtual bool increaseContrast() const = 0;

    // Posts one of the application's notifications, with no sender.
    virtual void post(const QString& name, const QVariantMap& userInfo = {}) = 0;

    // --- AI rewrite and dictation -------------------------------------------------------
    [[nodiscard]] virtual bool rewriteBusy() const = 0;
    [[nodiscard]] virtual bool elevenLabsDictationRecording() const = 0;
    [[nodiscard]] virtual bool dictationSessionArmed() const = 0;
    [[nodiscard]] virtual bool dictationTranscribing() const = 0;
    [[nodiscard]] virtual bool dictationTranscribingStalled() const = 0;
    // Whether the engine the next dictation will use has a personal key configured, so that
    // audio goes to the provider with the user's own key rather than through our cloud.
    [[nodiscard]] virtual bool dictationUsesPersonalKey() const = 0;
    // False until the rewrite and dictation services exist: their chips then stay disabled.
    [[nodiscard]] virtual bool canRunRewrite() const = 0;
    [[nodiscard]] virtual bool canToggleDictation() const = 0;
    virtual void runRewrite(RewriteKind kind) = 0;
    virtual void dictationToggle() = 0;

    // --- Selection and clipboard ----------------------------------------------------------
    [[nodiscard]] virtual bool lastContextHadSelection() const = 0;
    [[nodiscard]] virtual bool clipboardHasText() const = 0;
    [[nodiscard]] virtual bool clipboardIsStale() const = 0;
    [[nodiscard]] virtual QString clipboardPreview() const = 0;
    // The clipboard history, newest first.
    [[nodiscard]] virtual QStringList clipboardHistoryEntries() const = 0;
    virtual void clearClipboardHistory() = 0;
    virtual void pasteClipboardHistoryEntry(const QString& entry) = 0;

    // --- Emoji and floating panels ----------------------------------------------------------
    [[nodiscard]] virtual bool showEmojiPicker() const = 0;
    // Floating panels marked to show in the list, in collection order.
    [[nodiscard]] virtual QList<FloatingPanelRow> listedFloatingPanels() const = 0;
    // A floating panel or the panel list is open.
    [[nodiscard]] virtual bool floatingPanelsOpen() const = 0;
    virtual void toggleFloatingPanels() = 0;
    virtual void openFloatingPanel(const QString& id) = 0;
    virtual void closeFloatingPanels() = 0;

    // --- Keys, scanning and dwell -----------------------------------------------------------
    virtual void handleKeyTap(const KeyboardKey& key) = 0;
    [[nodiscard]] virtual bool isScanHighlighted(int keyRow, int column) const = 0;
    [[nodiscard]] virtual bool isScanHighlighted(const QString& toolbarID) const = 0;
    [[nodiscard]] virtual ScanPhase scanPhase() const = 0;
    // The dwell controller's panel move: armed while the dwell action is Drag and Drop.
    [[nodiscard]] virtual bool isMovingPanel() const = 0;
    [[nodiscard]] virtual bool isPanelMoveArmed() const = 0;
    virtual void togglePanelMove(QWidget* window) = 0;
    virtual void endPanelMove() = 0;
    // The dwell controller's own click-type change; false when it has no controller.
    virtual bool selectDwellAction(DwellAction action) = 0;

    // The bundle identifier of the frontmost application now, if there is one.
    [[nodiscard]] virtual std::optional<QString> frontmostBundleID() const = 0;

    // Where no tray shows the application's menu, its "Quit Murnavel" lives in the options menu.
    [[nodiscard]] virtual bool offersQuit() const { return false; }
    virtual void quitApplication() {}

Q_SIGNALS:
    void changed();
};
