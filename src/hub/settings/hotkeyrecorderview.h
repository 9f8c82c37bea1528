#pragma once

#include "platform/hotkeychord.h"
#include "settings/settingsbindings.h"

#include <QAbstractButton>

#include <optional>

class AlertPresenter;
class QKeyEvent;

// The stored numbers of a key press or mouse press as this system's events give them.
namespace HotkeyEventTranslation {
// Control 0x40000, Option (Alt) 0x80000, Shift 0x20000, Command (Super) 0x100000, numeric
// pad 0x200000; Caps Lock 0x10000 from the X state's lock bit in `nativeModifiers`.
[[nodiscard]] quint64 modifierFlags(Qt::KeyboardModifiers modifiers, quint32 nativeModifiers);
// The keysym the key gives without Shift: the native keysym when the platform gives one, else
// the Qt key's; letters lower-cased, the shifted symbols of the US layout mapped back.
[[nodiscard]] quint32 unshiftedKeysym(const QKeyEvent& event);
// The macOS key code of the event's key (none for a key the key table does not know: 0 is
// the A key) and its character without modifiers ("" when it has none).
[[nodiscard]] std::optional<quint16> keyCode(quint32 unshiftedKeysym);
// The same for a key press: by its keysym, else F13 to F24 by their place (keymaps may give
// them other names, or none).
[[nodiscard]] std::optional<quint16> keyCode(const QKeyEvent& event);
[[nodiscard]] QString character(quint32 unshiftedKeysym);
// 0 left, 1 right, 2 middle, 3 and up the others.
[[nodiscard]] int buttonNumber(Qt::MouseButton button);
[[nodiscard]] bool isModifierKey(int qtKey);
} // namespace HotkeyEventTranslation

// The field that records a global shortcut into a chord binding. Clicked, it takes the keyboard
// and the mouse (its own grabs, only while it records; nothing of other applications is
// watched) and records the next key press, or mouse press, with the modifiers held. Escape
// alone cancels; a key without a key code, or without a label or character, is passed over
// and recording goes on; a plain left click is refused, and another plain mouse button is
// asked about; those alerts come after the grabs are released. It stops recording when
// clicked again, when hidden and when destroyed.
class HotkeyRecorderView : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr quint64 deviceIndependentMask = 0xFFFF0000;

    HotkeyRecorderView(SettingBinding<HotkeyChord> chord, AlertPresenter& alerts, QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    // True while any recorder records; the panel editor's key handling stands aside meanwhile.
    [[nodiscard]] static bool isAnyRecording() { return s_anyRecording; }

    [[nodiscard]] bool isRecording() const { return m_recording; }
    void startRecording();
    void stopRecording();
    // One key press: key code, modifier flags (any bits), character without modifiers.
    void handleKey(quint16 keyCode, quint64 flags, const QString& character);
    void handleMouseCandidate(int buttonNumber, quint64 mods);
    // The text shown while not recording.
    [[nodiscard]] QString label() const;
    // Re-reads the chord.
    void refresh();

    [[nodiscard]] QSize sizeHint() const override;

    // The alerts.
    static void warnUnmodifiedLeftClickIsBlocked(AlertPresenter& alerts, QWidget* parent);
    [[nodiscard]] static bool confirmUnmodifiedMouseChord(AlertPresenter& alerts, QWidget* parent, int buttonNumber);

Q_SIGNALS:
    void recordingChanged(bool recording);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setChord(const HotkeyChord& chord);

    SettingBinding<HotkeyChord> m_chord;
    AlertPresenter& m_alerts;
    bool m_recording = false;
    // A press that ended recording: its release must not click the field again.
    bool m_swallowRelease = false;
    static inline bool s_anyRecording = false;
};
