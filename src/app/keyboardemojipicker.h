#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>

#include <memory>

class AccessibilityDisplay;
class ControllerChromeSession;
class EmojiPickerView;
class EmojiPickerWindowController;
class MurnavelController;
class QWidget;
class Timer;

// The emoji picker of the keyboard: answers "murnavel.toggleEmojiPicker" (the chip row's emoji
// chip) and "murnavel.closeEmojiPicker" on the default notification centre, opening the picker
// window beside the keyboard panel window or closing it.
//
// The window and its view are made at the first toggle and kept. A chosen emoji goes to the
// controller's insertEmoji; the window takes keyboard focus only while the user types a search
// (from a press into the search field until an emoji is chosen or the picker closes). The
// session's showEmojiPicker follows the window. Main thread only.
class KeyboardEmojiPicker final : public QObject
{
    Q_OBJECT
public:
    // `keyboardWindow` is the keyboard panel's window (the picker's anchor), or null when there
    // is no keyboard panel. Everything given must outlive the picker.
    KeyboardEmojiPicker(MurnavelController& controller, ControllerChromeSession& session,
                        AccessibilityDisplay& display, QWidget* keyboardWindow, QObject* parent = nullptr);
    ~KeyboardEmojiPicker() override;

    // Shows the picker beside the keyboard, or closes it when it is on screen.
    void toggle();
    void close();
    [[nodiscard]] bool isShown() const;

    // Null until the first toggle.
    [[nodiscard]] EmojiPickerWindowController* window() const { return m_window.get(); }
    [[nodiscard]] EmojiPickerView* view() const { return m_view; }

private:
    void create();
    void insertEmoji(const QString& emoji);
    void typePendingEmoji();

    MurnavelController& m_controller;
    ControllerChromeSession& m_session;
    AccessibilityDisplay& m_display;
    QPointer<QWidget> m_keyboardWindow;
    std::unique_ptr<EmojiPickerWindowController> m_window;
    EmojiPickerView* m_view = nullptr;
    // Emoji chosen while the focus goes back to the application being typed into.
    QStringList m_pendingEmoji;
    std::unique_ptr<Timer> m_focusWait;
    qint32 m_focusWaitPID = 0;
    std::chrono::nanoseconds m_focusWaitDeadline{0};
};
