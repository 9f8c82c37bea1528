/*
 * Edits the chord list stored in the model under one key; the cards hold only widgets and
 * positions, never a copy of the chords. Each handler reads the stored list afresh, changes one
 * entry and hands the whole list to write. The cards catch up in refresh, which rebuilds them if
 * the count differs and then fills each from its chord. The layout source is asked again at each
 * refresh and each pick, so labels and key codes follow the layout current at that moment.
 */
#include "paneleditor/chordlisteditor.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectoriconbutton.h"
#include "paneleditor/inspectorpushbutton.h"
#include "panels/paneleditormodel.h"

using namespace Qt::StringLiterals;

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString codeValue(quint16 keyCode)
{
    return u"code-"_s + QString::number(keyCode);
}

} // namespace

ChordListEditor::ChordListEditor(PanelEditorModel& model, const QUuid& keyID, LayoutSource layout, QWidget* parent)
    : QWidget(parent), m_model(model), m_keyID(keyID), m_layout(std::move(layout))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(8);
    stack->addLayout(m_cardsLayout);
    m_add = new InspectorPushButton(QStringLiteral("Add keys"), u"panel-editor-add-chord-"_s + uuidText(m_keyID), this);
    connect(m_add, &QPushButton::clicked, this, [this] {
        QList<KeyChord> chords = storedChords();
        // The longer list differs in size from the cards, so the next refresh rebuilds them with
        // one more.
        chords.append(KeyChord{49, 0});
        write(chords);
    });
    stack->addWidget(m_add, 0, Qt::AlignLeft);
    refresh();
}

QList<KeyChord> ChordListEditor::storedChords() const
{
    // A key that is gone and a key with another kind of action both read as an empty list. Add
    // keys on the latter therefore sends a Press Keys action with a single chord.
    if (const PanelButton* button = m_model.selectedPanel().button(m_keyID))
        if (const auto* press = std::get_if<PanelActions::PressKeys>(&button->action))
            return press->chords;
    return {};
}

void ChordListEditor::write(const QList<KeyChord>& chords)
{
    // This replaces the key's entire action, so callers have to pass every chord and not just the
    // changed one.
    m_model.setAction(PanelActions::PressKeys{chords}, m_keyID);
}

void ChordListEditor::refresh()
{
    const QList<KeyChord> chords = storedChords();
    // With an equal count the widgets survive, so a picker or tile in use is not destroyed by its
    // own edit. After this step cards and chords have the same length, which the indexing below
    // relies on.
    if (chords.size() != m_cards.size())
        rebuildCards(chords);
    // Read once so that all cards are filled from the same table; without a source the catalog
    // gets none.
    const auto layout = m_layout ? m_layout() : std::nullopt;
    for (qsizetype i = 0; i < chords.size(); ++i)
        fillCard(m_cards[i], chords[i], i, layout);
}

void ChordListEditor::rebuildCards(const QList<KeyChord>& chords)
{
    // A card's own button may be the one that asked for this, so it goes on the next turn.
    for (Card& card : m_cards) {
        // Deletion waits for the event loop, but the layout skips hidden widgets, so the new cards
        // take the space at once.
        card.frame->hide();
        card.frame->deleteLater();
    }
    m_cards.clear();
    const QString key = uuidText(m_keyID);
    for (qsizetype index = 0; index < chords.size(); ++index) {
        Card card;
        card.frame = new QWidget(this);
        // The style sheet selects by this name, which keeps the border off the labels and buttons
        // inside the card.
        card.frame->setObjectName(QStringLiteral("chordCard"));
        card.frame->setAttribute(Qt::WA_StyledBackground);
        card.frame->setStyleSheet(QStringLiteral("#chordCard { border: 1px solid %1; border-radius: 8px; }")
                                      .arg(HubDesignTokens::borderLight().name(QColor::HexArgb)));
        auto* rows = new QVBoxLayout(card.frame);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(6);

        auto* header = new QHBoxLayout;
        card.label = new QLabel(card.frame);
        styleHubLabel(card.label, 14, QFont::DemiBold, HubDesignTokens::ink());
        header->addWidget(card.label);
        header->addStretch(1);
        card.remove = new InspectorIconButton(
            InspectorIconButton::Look::plain, QStringLiteral("minus.circle"),
            u"panel-editor-remove-chord-"_s + key + u'-' + QString::number(index), QStringLiteral("Remove key"),
            [this, index] {
                // The handler knows a position, not a chord, so it is checked against the list as
                // stored now; a position past the end does nothing. Removing a middle chord shifts
                // the later ones, and the changed count gives every card a fresh index.
                QList<KeyChord> list = storedChords();
                if (index < list.size()) {
                    list.removeAt(index);
                    write(list);
                }
            },
            card.frame);
        header->addWidget(card.remove);
        rows->addLayout(header);

        card.picker = new QComboBox(card.frame);
        card.picker->setAccessibleName(QStringLiteral("Key"));
        // The entry's id travels as item data; pick and fillCard find rows by it, not by the
        // visible label.
        for (const PanelKeyCatalog::Entry& entry : PanelKeyCatalog::entries())
            card.picker->addItem(entry.menuLabel, entry.id);
        // QComboBox sends activated only for a choice made by the user, so setting the row in
        // fillCard does not come back as an edit.
        connect(card.picker, &QComboBox::activated, this, [this, index, picker = card.picker](int row) {
            pick(index, picker->itemData(row).toString());
        });
        rows->addWidget(card.picker);

        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        const auto& modifiers = PanelKeyCatalog::modifierOrder();
        for (qsizetype t = 0; t < modifiers.size(); ++t) {
            const PanelKeyCatalog::ModifierName& modifier = modifiers[t];
            auto* tile = new InspectorBigButton(
                modifier.name, std::nullopt, false, true,
                u"panel-editor-chord-"_s + key + u'-' + QString::number(index) + u'-' + modifier.name,
                [this, index, modifier] {
                    QList<KeyChord> list = storedChords();
                    if (index >= list.size())
                        return;
                    // A reference into the local copy: nothing reaches the model until the list is
                    // written. If shownFor covers bits A and B and flag is A, a chord with B alone
                    // loses B, and a chord with neither gains only A.
                    KeyChord& chord = list[index];
                    // Off clears every bit the tile stands for (a stored Command as well).
                    chord.modifiers = (chord.modifiers & modifier.shownFor) ? chord.modifiers & ~modifier.shownFor
                                                                          : chord.modifiers | modifier.flag;
                    write(list);
                },
                card.frame);
            tile->setMinimumTileHeight(32);
            tile->setToolTip(modifier.name);
            grid->addWidget(tile, 0, int(t));
            card.toggles.append(tile);
        }
        rows->addLayout(grid);
        m_cardsLayout->addWidget(card.frame);
        m_cards.append(card);
    }
}

void ChordListEditor::fillCard(Card& card, const KeyChord& chord, qsizetype index,
                               const std::optional<PanelKeyCatalog::LayoutTable>& layout)
{
    const QString label = chord.displayString(layout);
    card.label->setText(label);
    card.label->setAccessibleName(u"Step "_s + QString::number(index + 1) + u": "_s + label);

    // Keeps the picker silent while its rows and current index are changed below.
    const QSignalBlocker block(card.picker);
    const auto entry = PanelKeyCatalog::entry(chord.keyCode, layout);
    // At most one row beyond the catalog exists, at the top. It is removed before the search, so
    // such rows do not pile up: going from unknown code 200 to 201 replaces "Key 200" with "Key
    // 201".
    const bool hasExtra = card.picker->count() > PanelKeyCatalog::entries().size();
    if (hasExtra)
        card.picker->removeItem(0);
    if (entry) {
        card.picker->setCurrentIndex(card.picker->findData(entry->id));
    } else {
        card.picker->insertItem(0, u"Key "_s + QString::number(chord.keyCode), codeValue(chord.keyCode));
        card.picker->setCurrentIndex(0);
    }
    for (qsizetype t = 0; t < card.toggles.size(); ++t) {
        // One matching bit is enough, so a tile can be lit by a bit that pressing it would not
        // set.
        const bool on = chord.modifiers & PanelKeyCatalog::modifierOrder()[t].shownFor;
        InspectorBigButton* tile = card.toggles[t];
        tile->setOn(on);
        tile->setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));
    }
}

void ChordListEditor::pick(qsizetype index, const QString& value)
{
    const auto& entries = PanelKeyCatalog::entries();
    // The value is the id stored with the picker's row.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == value; });
    // The row of a code the catalog does not know picks nothing.
    if (found == entries.end())
        return;
    QList<KeyChord> list = storedChords();
    if (index >= list.size())
        return;
    // An entry names a key, and the code for it depends on the layout. fillCard passes a table
    // from the same source when it goes back from code to entry.
    const auto resolved = PanelKeyCatalog::resolve(*found, m_layout ? m_layout() : std::nullopt);
    list[index].keyCode = resolved.keyCode;
    // Shift is added when the character needs it, never taken away.
    if (resolved.shift)
        list[index].modifiers |= 0x20000;
    write(list);
}
