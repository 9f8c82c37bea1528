#pragma once

#include <QObject>

#include <memory>

class AccessibilityDisplay;
class ClipboardHistory;
class ControllerChromeSession;
class ControllerKeyboardSession;
class KeyboardEmojiPicker;
class MinimizedPuckHost;
class FocusObserver;
class FocusedAppReader;
class KeyInjector;
class KeyboardPanelHost;
class MurnavelController;
class PermissionsManager;
class PredictionEngine;
class UserPreferences;

// The typing road from the on-screen keyboard to the focused field of another application,
// built over the installed platform services (call installLinuxPlatform() first):
//
//   KeyboardPanelHost (views) ──► ControllerKeyboardSession ──► MurnavelController ◄── FocusObserver
//       MurnavelController ─┬─ DesktopTypingTarget, DesktopTypingTargetWriter
//                           │    (FocusedAppReader, KeyInjector)
//                           └─ PredictionEngine, SpellingAutocorrectRules
//
// The chrome (header bar, options menu, AI chip row, arrow keys, corner grip) and the emoji
// picker sit on the panel; the panel's minimize and hide buttons move it to the puck and back.
//
// It stands in for the application shell's launch sequence until that exists: no menu-bar
// item, hub, dictation or dwell. Main thread only.
class KeyboardLaunch : public QObject
{
    Q_OBJECT
public:
    explicit KeyboardLaunch(QObject* parent = nullptr);
    ~KeyboardLaunch() override;

    // Shows the keyboard without taking the focus and paints the suggestions for the field
    // that has it.
    void start();
    // Saves what the typing road keeps between runs (the mirror's tail, the learned words, the
    // stores' pending edits) and releases the latches. Call before the event loop ends.
    void shutDown();

    [[nodiscard]] MurnavelController& controller() { return *m_controller; }
    [[nodiscard]] ControllerKeyboardSession& session() { return *m_session; }
    [[nodiscard]] KeyboardPanelHost& panelHost() { return *m_panelHost; }
    [[nodiscard]] PredictionEngine& predictionEngine() { return *m_engine; }
    [[nodiscard]] ControllerChromeSession& chromeSession() { return *m_chromeSession; }
    [[nodiscard]] MinimizedPuckHost& puckHost() { return *m_puckHost; }
    [[nodiscard]] KeyboardEmojiPicker& emojiPicker() { return *m_emojiPicker; }

    // The keyboard's own requests ("murnavel.minimizePanel", "murnavel.hidePanel") and the
    // puck's restore.
    void minimizeToPuck();
    void restoreFromPuck();

private:
    std::unique_ptr<FocusedAppReader> m_reader;
    std::unique_ptr<KeyInjector> m_injector;
    // The engine reads its own copy of the settings: the controller makes its copy only after
    // the engine must exist.
    std::unique_ptr<UserPreferences> m_enginePreferences;
    std::unique_ptr<PredictionEngine> m_engine;
    std::unique_ptr<MurnavelController> m_controller;
    std::unique_ptr<PermissionsManager> m_permissions;
    std::unique_ptr<AccessibilityDisplay> m_display;
    std::unique_ptr<ControllerKeyboardSession> m_session;
    std::unique_ptr<KeyboardPanelHost> m_panelHost;
    std::unique_ptr<ClipboardHistory> m_clipboardHistory;
    std::unique_ptr<ControllerChromeSession> m_chromeSession;
    std::unique_ptr<KeyboardEmojiPicker> m_emojiPicker;
    std::unique_ptr<MinimizedPuckHost> m_puckHost;
    std::unique_ptr<FocusObserver> m_focusObserver;
    bool m_shutDown = false;
};
