#pragma once

#include "account/signinfunnel.h"
#include "app/bundlelocationguard.h"
#include "app/shellhooks.h"
#include "app/statusmenubuilder.h"
#include "platform/hotkeychord.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityDisplay;
class AuthSession;
class AppUpdater;
class ClipboardHistory;
class ControllerChromeSession;
class ControllerHubSession;
class ControllerKeyboardSession;
class ControllerSettingsServices;
class FocusObserver;
class FocusedAppReader;
class HotkeyManager;
class KeyInjector;
class KeyboardEmojiPicker;
class KeyboardPanelHost;
class MinimizedPuckHost;
class MurnavelController;
class PermissionsManager;
class PredictionEngine;
class QMenu;
class QSystemTrayIcon;
class SettingsPanelWindowController;
class SettingsWindowController;
class SystemAudioMuter;
class Timer;
class UserPreferences;
class WindowStack;

// The application: builds the typing road (keyboard panel, puck, controller, prediction) over the
// installed platform services, and around it the shell: the launch sequence with its sign-in
// gate, the tray item and its menu, the global shortcuts, the routing between keyboard, puck and
// dictation indicator, the window openers, and the one termination path every way out takes.
//
// Launch (applicationDidFinishLaunching):
//   legacy keychain items -> candidate prewarm -> [sign-in configured: restore the session]
//   -> location guard -> observe the sign-in state -> [signed out: gate, stop]
//   -> finishLaunching: trust, panels, hooks, shortcuts, modifier release, tray, hub once
//
// Termination: every way out (the tray's Quit, Ctrl+Q, signals, logout, relaunch, the gate, the
// guard, the instance channel's "quit") goes through requestTermination(); when the process
// really ends, applicationWillTerminate() saves every store once. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Why termination was asked for: an ordinary request may keep the keyboard running in the
    // background; a quit reason (a signal, the session ending) always ends the process.
    enum class TerminationRequest { ordinary, quitReason };

    // Desktop-entry actions the instance channel and `--action` accept.
    static constexpr QStringView togglePanelAction = u"toggle-panel";
    static constexpr QStringView settingsAction = u"settings";
    static constexpr QStringView quitAction = u"quit";
    static const QStringList& knownActions();

    // The eight modifier key codes released at launch and at termination (left and right
    // Command, Shift, Option, Control).
    static constexpr std::array<quint16, 8> modifierKeyCodes{55, 54, 56, 60, 58, 61, 59, 62};
    static constexpr std::chrono::seconds accessibilityPollInterval{1};
    static constexpr std::chrono::seconds keyringWaitAtLaunch{10};

    explicit AppDelegate(ShellHooks hooks = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // --- Launch (the launch sequence and the sign-in gate) --------------------------------
    void applicationDidFinishLaunching(bool loginItemLaunch);
    void finishLaunching();
    void presentDashboardIfAccessibilityGranted();
    [[nodiscard]] bool didFinishLaunchingUI() const { return m_didFinishLaunchingUI; }
    [[nodiscard]] bool hasOpenedDashboard() const { return m_hasOpenedDashboard; }
    [[nodiscard]] bool isSignInGateUp() const { return m_signInWindow != nullptr; }

    // --- Tray menu and shortcuts -------------------------------------------------------------
    void rebuildStatusMenu();
    void toggleScan();
    void toggleDwell();
    void checkForUpdates();
    void quitApp();
    void installHotkeys();
    void reconcileFromPreferences();
    [[nodiscard]] QMenu* statusMenu() const { return m_statusMenu.get(); }
    [[nodiscard]] QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    // Whether a tray shows the item; without one, hiding folds the keyboard into the puck.
    [[nodiscard]] bool trayAvailable() const;
    void setTrayAvailableForTesting(std::optional<bool> available) { m_trayAvailableOverride = available; }

    // --- Keyboard, puck and dictation indicator ------------------------------------------------
    void togglePanel();
    void hidePanel();
    void minimizeToPuck();
    void restoreFromPuck();
    void reconcileIndicatorVisibility();
    void setDictationIndicatorHost(std::unique_ptr<DictationIndicatorHost> host);
    [[nodiscard]] static std::optional<QString> indicatorContentKey(const DictationIndicatorState& state);

    // --- Windows -------------------------------------------------------------------------------
    void openSettings();
    void openSettingsPanelWindow(const std::optional<QString>& category);
    void openPanelEditor();
    void toggleEmojiPicker();
    // Re-raises `window` 0.25 s and 0.8 s from now when another normal window covers it.
    static void keepEditorInFront(QWidget* window, WindowStack& stack);

    // --- Termination, background, relaunch, reopen, URLs, actions ------------------------------
    // Answers whether the process ends now; otherwise it went on in the background.
    [[nodiscard]] bool applicationShouldTerminate(TerminationRequest request);
    void continueInBackground();
    // The last work of the process: saves every store once. Safe to call more than once.
    // `displayGone`: the X server went away, so nothing is sent to it (held modifiers die with it).
    void applicationWillTerminate(bool displayGone = false);
    // Decides, and when the answer is to end, does the last work and exits the event loop.
    void requestTermination(TerminationRequest request);
    // Whether the application has ended its work (the event loop is to stop or has stopped).
    [[nodiscard]] bool hasTerminated() const { return m_terminated; }
    // Starts `program` (this program when empty) as the next instance and quits.
    void relaunch(const QString& program = {});
    void applicationShouldHandleReopen();
    void openURLs(const QStringList& urls);
    // A desktop-entry action from `--action` or the instance channel; false when unknown.
    bool activateAction(const QString& action);

    // Ends the event loop (QCoreApplication::exit by default); tests record instead.
    std::function<void(int)> exitEventLoop;
    // Starts `program` as the new instance of a relaunch (QProcess::startDetached by default);
    // called after the instance channel was released.
    std::function<bool(const QString& program)> startNewInstance;
    // Drops the single-instance name before a relaunch.
    std::function<void()> releaseInstanceName;

    // --- Account and launch seams (the process-wide services by default) -------------------
    std::function<bool()> signInConfigured;
    // The sign-in session; AuthSession::shared() when not set before launch.
    AuthSession* authSession = nullptr;
    std::function<void(SignInFunnel::Step)> recordFunnelStep;
    // Hands a "murnavel:" link to the sign-in coordinator.
    std::function<void(const QUrl&)> handleSignInURL;
    std::function<std::optional<BundleLocationGuard::Reason>()> locationReason;
    std::function<BundleLocationGuard::Choice(const BundleLocationGuard::Reason&)> askAboutLocation;
    // Shows the folder that holds a file ("Show in Folder").
    std::function<void(const QString& path)> showInFolder;

    // --- Owned services --------------------------------------------------------------------------
    [[nodiscard]] MurnavelController& controller() { return *m_controller; }
    [[nodiscard]] UserPreferences& preferences();
    [[nodiscard]] ControllerKeyboardSession& session() { return *m_session; }
    [[nodiscard]] KeyboardPanelHost& panelHost() { return *m_panelHost; }
    [[nodiscard]] PredictionEngine& predictionEngine() { return *m_engine; }
    [[nodiscard]] ControllerChromeSession& chromeSession() { return *m_chromeSession; }
    [[nodiscard]] MinimizedPuckHost& puckHost() { return *m_puckHost; }
    [[nodiscard]] KeyboardEmojiPicker& emojiPicker() { return *m_emojiPicker; }
    [[nodiscard]] PermissionsManager& permissions() { return *m_permissions; }
    [[nodiscard]] HotkeyManager& hotkeys() { return *m_hotkeys; }
    [[nodiscard]] AppUpdater& updates() { return *m_updates; }
    [[nodiscard]] SystemAudioMuter& audioMuter() { return *m_audioMuter; }
    [[nodiscard]] ShellHooks& hooks() { return m_hooks; }
    [[nodiscard]] SettingsWindowController* settingsWindow() const { return m_settingsWindow.get(); }
    [[nodiscard]] SettingsPanelWindowController* settingsPanelWindow() const { return m_settingsPanelWindow.get(); }
    [[nodiscard]] PanelEditorWindow* panelEditor() const { return m_panelEditorWindowController.get(); }
    [[nodiscard]] const std::optional<HotkeyChord>& lastHotkeyChord() const { return m_lastHotkeyChord; }
    [[nodiscard]] const std::optional<HotkeyChord>& lastDictationChord() const { return m_lastDictationChord; }
    [[nodiscard]] const std::optional<QString>& lastIndicatorContent() const { return m_lastIndicatorContent; }
    [[nodiscard]] int hotkeyInstallCount() const { return m_hotkeyInstallCount; }
    [[nodiscard]] int statusMenuBuildCount() const { return m_statusMenuBuildCount; }
    [[nodiscard]] bool isAccessibilityWatchRunning() const;

Q_SIGNALS:
    // The hub was opened (by any opener).
    void hubOpened();

private:
    void installDefaultSeams();
    // Switch scanning over the controller, for the hooks not given (appdelegatescan.cpp).
    void installScanningSeams();
    // Dwell clicking: the hook (appdelegatedwell.cpp), then at launch its overlays and toolbar.
    void installDwellSeams();
    void installDwellOverlays();
    // Grabs the scan-select chord while scan mode is on and lets it go when off.
    void syncScanSelectGrab(bool reinstall);
    void observeAuthState();
    void handleAuthState();
    void presentSignInGate();
    void restoreSessionThenContinue(bool loginItemLaunch);
    void continueLaunch(bool loginItemLaunch);
    void startAccessibilityWatch();
    void keepQuietIfFirstTrustAnswerGrants();
    void stopAccessibilityWatch();
    void didBecomeActive();
    void observeNotifications();
    // Our windows open beside the keyboard, the puck and the picker (OwnWindowPlacement).
    void installOwnWindowPlacement();
    void releaseModifierKeys();
    void scheduleReconcile();
    void scheduleIndicatorReconcile();
    [[nodiscard]] StatusMenuBuilder::State currentMenuState();
    void handleMenuAction(StatusMenuBuilder::Action action);
    void createStatusItem();
    [[nodiscard]] DictationIndicatorState dictationState() const;

    ShellHooks m_hooks;

    // The typing road.
    std::shared_ptr<UserPreferences> m_preferences;
    std::unique_ptr<FocusedAppReader> m_reader;
    std::unique_ptr<KeyInjector> m_injector;
    std::unique_ptr<PredictionEngine> m_engine;
    std::unique_ptr<MurnavelController> m_controller;
    std::unique_ptr<PermissionsManager> m_permissions;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<AppUpdater> m_updates;
    std::unique_ptr<SystemAudioMuter> m_audioMuter;
    std::unique_ptr<AccessibilityDisplay> m_display;
    std::unique_ptr<ControllerKeyboardSession> m_session;
    std::unique_ptr<KeyboardPanelHost> m_panelHost;
    std::unique_ptr<ClipboardHistory> m_clipboardHistory;
    std::unique_ptr<ControllerChromeSession> m_chromeSession;
    std::unique_ptr<ControllerHubSession> m_hubSession;
    std::unique_ptr<KeyboardEmojiPicker> m_emojiPicker;
    std::unique_ptr<MinimizedPuckHost> m_puckHost;
    std::unique_ptr<FocusObserver> m_focusObserver;

    // The shell's state.
    std::unique_ptr<SignInGate> m_signInWindow;
    bool m_didFinishLaunchingUI = false;
    std::unique_ptr<DictationIndicatorHost> m_dictationIndicatorHost;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<SettingsPanelWindowController> m_settingsPanelWindow;
    std::unique_ptr<PanelEditorWindow> m_panelEditorWindowController;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    std::optional<HotkeyChord> m_lastHotkeyChord;
    std::optional<HotkeyChord> m_lastSelectChord;
    std::optional<HotkeyChord> m_lastDictationChord;
    std::optional<HotkeyChord> m_grabbedSelectChord;
    bool m_hasOpenedDashboard = false;
    bool m_quietLoginLaunch = false;
    bool m_awaitingFirstTrustAnswer = false;
    std::unique_ptr<Timer> m_accessibilityWatchTimer;
    std::optional<QString> m_lastIndicatorContent;
    std::optional<StatusMenuBuilder::State> m_lastStatusMenuState;
    std::optional<bool> m_trayAvailableOverride;
    QList<QMetaObject::Connection> m_observers;
    std::optional<bool> m_lastSignedIn;
    bool m_sawSignedIn = false;
    std::unique_ptr<Timer> m_keyringRetryTimer;
    bool m_reconcilePending = false;
    bool m_indicatorReconcilePending = false;
    bool m_terminated = false;
    int m_hotkeyInstallCount = 0;
    int m_statusMenuBuildCount = 0;
    // The settings pages' services (after the controller and permissions they use).
    std::unique_ptr<ControllerSettingsServices> m_settingsServices;
};
