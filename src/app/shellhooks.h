#pragma once

#include "accountviews/signingate.h"
#include "keyboard/chrome/chromesession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class SettingsWindowCoordinator;

// What the dictation indicator shows, read from the dictation pipeline.
struct DictationIndicatorState
{
    std::optional<QString> failureTitle;
    bool recording = false;
    bool sessionArmed = false;
    bool transcribing = false;
    // The learned-word notice's identifier (the UUID's text form), when one is shown.
    std::optional<QString> learnedNoticeID;
};

// The floating dictation indicator (its window); the dictation subsystem provides it.
class DictationIndicatorHost
{
public:
    virtual ~DictationIndicatorHost() = default;
    [[nodiscard]] virtual bool isVisible() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Places the indicator at the bottom centre of the screen under the pointer.
    virtual void positionAtBottomCenter() = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
};

// The panel editor window; the panel editor provides it.
class PanelEditorWindow
{
public:
    virtual ~PanelEditorWindow() = default;
    [[nodiscard]] virtual QWidget* window() const = 0;
    virtual void showWindow() = 0;
    // Raises the window when it is visible and not minimized; false otherwise.
    virtual bool bringToFrontIfShowing() = 0;
    // Called when the window closes; the shell then drops the editor.
    std::function<void()> onClose;
};

// The seams where subsystems built elsewhere plug into the shell. Each is optional: an absent
// hook leaves its feature out (no scanning, no dwell, no indicator, ...), never breaks the shell.
struct ShellHooks
{
    // Switch scanning.
    std::function<ScanPhase()> scanPhase;
    std::function<void()> applyScanPreferences;
    std::function<void()> scanSelectPressed;
    // The scan-select shortcut is grabbed only while scan mode is on (an X11 grab takes the
    // key from every application); the scanning subsystem installs it.
    std::function<void()> installScanSelectShortcut;
    // Dwell clicking.
    std::function<void()> applyDwellPreferences;
    // Dictation.
    std::function<void()> dictationToggle;
    std::function<DictationIndicatorState()> dictationState;
    // Custom panels: close the floating panels.
    std::function<void()> closeFloatingPanels;
    // Windows built by other subsystems.
    std::function<QWidget*()> makeHubContent;
    std::function<QWidget*(SettingsWindowCoordinator&)> makeSettingsContent;
    std::function<std::unique_ptr<SignInGate>()> makeSignInGate;
    std::function<std::unique_ptr<PanelEditorWindow>()> makePanelEditor;
    // Reports: the bug-report and feedback windows, the automatic feedback prompt, and the
    // background work of a launch that passed the gate (crash reports, queued reports).
    std::function<void(std::optional<QString> frontmostBundleID, QString kind)> openBugReport;
    std::function<void()> openFeedback;
    std::function<void()> maybeShowFeedbackPrompt;
    std::function<void(bool sendCrashReports)> uploadCrashReports;
    std::function<void()> retryPendingReports;
};
