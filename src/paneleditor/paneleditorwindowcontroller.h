#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CustomPanelStore;
class PanelEditorModel;
class PanelEditorView;
class QKeyEvent;
class UserPreferences;

// The panel editor's window: "Panel Editor", object name "murnavel.panelEditor", over an
// editor model working on its own copy of the store's panels. Every edit goes to the store at
// once (which repairs it and writes after its debounce); closing the window writes the file
// at once. The editor's keyboard commands are read from key presses aimed at this window only,
// and stand aside while a text field of the window is being edited or a shortcut field records.
class PanelEditorWindowController final : public QObject
{
    Q_OBJECT
public:
    static constexpr QStringView windowName = u"murnavel.panelEditor";
    static constexpr QStringView geometryKey = u"MurnavelPanelEditor";

    // What a key press asks of the editor.
    struct Command
    {
        enum class Kind { remove, undo, redo, copy, paste, duplicate, selectAll, leaveGroup, nudge };
        Kind kind = Kind::remove;
        int dx = 0;
        int dy = 0;
        friend bool operator==(const Command&, const Command&) = default;
    };

    // Modifier flags in the stored numbers: Control on this platform stands for Command.
    static constexpr quint64 shiftFlag = 0x20000;
    static constexpr quint64 controlFlag = 0x40000;
    static constexpr quint64 optionFlag = 0x80000;
    static constexpr quint64 commandFlag = 0x100000;

    PanelEditorWindowController(UserPreferences& preferences, CustomPanelStore& store, QObject* parent = nullptr);
    ~PanelEditorWindowController() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] PanelEditorModel& model() const { return *m_model; }
    [[nodiscard]] PanelEditorView& view() const { return *m_view; }

    void showWindow();
    // Raises the window when it is visible and not minimized; false otherwise.
    bool bringToFrontIfShowing();
    // Called after the window closed and the panels were written.
    std::function<void()> onClose;

    // The command of a key press given as key code, modifier flags and the character without
    // modifiers; none for every other combination. Caps Lock and the keypad flag do not count.
    [[nodiscard]] static std::optional<Command> command(quint16 keyCode, quint64 modifiers, const QString& characters);
    // The one translation of a key press into those three values.
    [[nodiscard]] static std::optional<Command> command(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(const Command& command);
    [[nodiscard]] bool isEditingText() const;
    void windowClosed();

    CustomPanelStore& m_store;
    std::unique_ptr<PanelEditorModel> m_model;
    QPointer<QWidget> m_window;
    PanelEditorView* m_view = nullptr;
    bool m_closed = false;
};
