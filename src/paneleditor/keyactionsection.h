#pragma once

#include "paneleditor/actionkind.h"
#include "paneleditor/chordlisteditor.h"

#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ChordListEditor;
class InspectorSegmentedPicker;
class PanelEditorModel;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The key's action: the title "Action", the kind picker and the fields of the stored action.
// The fields are built anew when the kind changes and otherwise follow the model in place.
// Every change sends one complete action to the model.
class KeyActionSection : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        // The application chooser: the chosen application's identifier, none on cancel.
        std::function<std::optional<QString>(QWidget*)> pickApp;
        ChordListEditor::LayoutSource layout;
        // Whether this system can run shortcuts (ShortcutRunner::isAvailable).
        bool shortcutsAvailable = false;
    };

    static const QString stickyNote;
    static const QString goBackNote;

    KeyActionSection(PanelEditorModel& model, const QUuid& keyID, Services services, QWidget* parent = nullptr);

    void refresh();
    void setShortcutNames(const QStringList& names);

    [[nodiscard]] QComboBox* kindPicker() const { return m_kind; }
    [[nodiscard]] QPlainTextEdit* textEditor() const { return m_text; }
    [[nodiscard]] ChordListEditor* chordEditor() const { return m_chords; }
    [[nodiscard]] InspectorSegmentedPicker* directionPicker() const { return m_direction; }
    [[nodiscard]] InspectorSegmentedPicker* amountPicker() const { return m_amount; }
    [[nodiscard]] QLabel* appName() const { return m_appName; }
    [[nodiscard]] QPushButton* chooseAppButton() const { return m_chooseApp; }
    [[nodiscard]] QComboBox* shortcutPicker() const { return m_shortcut; }
    [[nodiscard]] QComboBox* eventPicker() const { return m_event; }
    [[nodiscard]] QComboBox* panelPicker() const { return m_panel; }
    [[nodiscard]] QComboBox* modifierPicker() const { return m_modifier; }

private:
    [[nodiscard]] std::optional<PanelButton> key() const;
    void buildFields(ActionKind kind);
    void refreshFields(const PanelButton& button);
    void chooseKind(int row);
    QComboBox* hiddenLabelPicker(const QString& name);
    QLabel* note(const QString& text);

    PanelEditorModel& m_model;
    QUuid m_keyID;
    Services m_services;
    QStringList m_shortcutNames;
    QComboBox* m_kind = nullptr;
    QWidget* m_fields = nullptr;
    QVBoxLayout* m_fieldsLayout = nullptr;
    std::optional<ActionKind> m_fieldsKind;
    QPlainTextEdit* m_text = nullptr;
    ChordListEditor* m_chords = nullptr;
    InspectorSegmentedPicker* m_direction = nullptr;
    InspectorSegmentedPicker* m_amount = nullptr;
    QLabel* m_appName = nullptr;
    QPushButton* m_chooseApp = nullptr;
    QComboBox* m_shortcut = nullptr;
    QComboBox* m_event = nullptr;
    QComboBox* m_panel = nullptr;
    QComboBox* m_modifier = nullptr;
};
