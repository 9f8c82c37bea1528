#pragma once

#include "panels/keychord.h"
#include "panels/panelkeycatalog.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class InspectorBigButton;
class InspectorIconButton;
class PanelEditorModel;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The chords a Press Keys key presses, one card per chord (its label, a remove button, a key
// picker over the key catalog and four modifier tiles), then "Add keys". Cards stand for
// positions: the list is rebuilt only when the number of chords changes, otherwise each card
// follows the stored chord in place. Every change sends the whole new list as one edit.
class ChordListEditor : public QWidget
{
    Q_OBJECT
public:
    using LayoutSource = std::function<std::optional<PanelKeyCatalog::LayoutTable>()>;

    ChordListEditor(PanelEditorModel& model, const QUuid& keyID, LayoutSource layout, QWidget* parent = nullptr);

    void refresh();

    struct Card
    {
        QWidget* frame = nullptr;
        QLabel* label = nullptr;
        InspectorIconButton* remove = nullptr;
        QComboBox* picker = nullptr;
        QList<InspectorBigButton*> toggles;   // PanelKeyCatalog::modifierOrder(): Ctrl, Alt, Shift
    };
    [[nodiscard]] const QList<Card>& cards() const { return m_cards; }
    [[nodiscard]] QPushButton* addButton() const { return m_add; }

private:
    [[nodiscard]] QList<KeyChord> storedChords() const;
    void write(const QList<KeyChord>& chords);
    void rebuildCards(const QList<KeyChord>& chords);
    void fillCard(Card& card, const KeyChord& chord, qsizetype index,
                  const std::optional<PanelKeyCatalog::LayoutTable>& layout);
    void pick(qsizetype index, const QString& value);

    PanelEditorModel& m_model;
    QUuid m_keyID;
    LayoutSource m_layout;
    QVBoxLayout* m_cardsLayout = nullptr;
    QList<Card> m_cards;
    QPushButton* m_add = nullptr;
};
