#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class InspectorIconButton;
class InspectorSegmentedPicker;
class InspectorSwatch;
class PanelEditorModel;
class QComboBox;
class QLabel;
class QLineEdit;
struct PanelButton;

// The key's look and size: name, font size, font colour, label position, image, key colour and
// the width and height steps. Built for one key; refresh() makes every control follow the
// model in place, so typing in the name field never loses its caret. Each change is one edit
// of the model with the key's whole style, or one resize.
class KeyLookSection : public QWidget
{
    Q_OBJECT
public:
    struct Swatch
    {
        std::optional<QString> hex;
        QString name;
    };
    [[nodiscard]] static const QList<Swatch>& swatchPalette();
    [[nodiscard]] static const QStringList& symbolChoices();
    // "1 key" for 4 cells; otherwise the cells in key units and " keys" ("0.25 keys", "2 keys").
    [[nodiscard]] static QString keyUnitsText(qint64 cells);
    // "arrow.up.to.line" reads "Arrow up to line".
    [[nodiscard]] static QString symbolAccessibleName(const QString& name);

    KeyLookSection(PanelEditorModel& model, const QUuid& keyID, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] QLineEdit* nameField() const { return m_name; }
    [[nodiscard]] QComboBox* fontSizePicker() const { return m_fontSize; }
    [[nodiscard]] InspectorSegmentedPicker* positionPicker() const { return m_position; }
    [[nodiscard]] QLabel* widthText() const { return m_widthText; }
    [[nodiscard]] QLabel* heightText() const { return m_heightText; }

private:
    [[nodiscard]] std::optional<PanelButton> key() const;
    QWidget* swatchRow(const QString& rowID, QList<InspectorSwatch*>& swatches, bool font);
    QWidget* symbolGrid();
    QWidget* sizeControls();
    void writeName(const QString& text);

    PanelEditorModel& m_model;
    QUuid m_keyID;
    QLineEdit* m_name = nullptr;
    QComboBox* m_fontSize = nullptr;
    InspectorSegmentedPicker* m_position = nullptr;
    QList<InspectorSwatch*> m_fontSwatches;
    QList<InspectorSwatch*> m_keySwatches;
    QList<InspectorIconButton*> m_symbolCells;
    QLabel* m_widthText = nullptr;
    QLabel* m_heightText = nullptr;
    InspectorIconButton* m_narrower = nullptr;
    InspectorIconButton* m_wider = nullptr;
    InspectorIconButton* m_shorter = nullptr;
    InspectorIconButton* m_taller = nullptr;
};
