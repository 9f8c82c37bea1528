/*
 * Edits the action of one key, which is looked up in the model by id each time it is needed.
 * refresh() is the centre: it reads the stored action, updates the kind picker, rebuilds the
 * fields if the kind differs from the one they were built for, then fills them through
 * refreshFields(). User choices travel the other way, from a field's signal to setAction() on the
 * model. Filling the fields must not look like user input, so the code listens to user-only
 * signals or blocks signals while it writes.
 */
#include "paneleditor/keyactionsection.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/appchooserdialog.h"
#include "paneleditor/inspectorfield.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/inspectorsegmentedpicker.h"
#include "paneleditor/inspectortext.h"
#include "panels/paneleditormodel.h"
#include "panels/shortcutrunner.h"
#include "settings/rawenum.h"

using namespace Qt::StringLiterals;

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Position of a value in allCases() order, which is also the row order of the pickers. A value
// that is not listed gives the number of cases, one past the last row.
template <typename E>
int caseIndex(E value)
{
    const auto cases = allCases<E>();
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// The reverse of caseIndex(): turns a picker row back into its case. The index must be a valid
// row.
template <typename E>
E caseAt(int index)
{
    return allCases<E>().at(size_t(index));
}

// Works on its own copy, so "up" comes back as "Up" and the caller's string stays as it was. The
// test for empty text guards the access to the first character.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

const QString KeyActionSection::stickyNote = QStringLiteral(
    "Sticky, like the desktop's Sticky Keys: tap it once and the next key gets it; double-tap to keep it on until "
    "you tap it again. It stays lit while on, and works with the keyboard's own keys too.");
const QString KeyActionSection::goBackNote =
    QStringLiteral("Shows the panel you were on before. With nothing to go back to, it returns to the keyboard.");

KeyActionSection::KeyActionSection(PanelEditorModel& model, const QUuid& keyID, Services services, QWidget* parent)
    : QWidget(parent), m_model(model), m_keyID(keyID), m_services(std::move(services))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new InspectorSectionTitle(QStringLiteral("Action"), this));
    m_kind = new QComboBox(this);
    m_kind->setAccessibleName(QStringLiteral("Action"));
    // activated is emitted for a user's choice but not for setCurrentIndex(), so refresh() can set
    // the row without re-entering chooseKind().
    connect(m_kind, &QComboBox::activated, this, &KeyActionSection::chooseKind);
    stack->addWidget(m_kind);
    m_fields = new QWidget(this);
    m_fieldsLayout = new QVBoxLayout(m_fields);
    m_fieldsLayout->setContentsMargins(0, 0, 0, 0);
    m_fieldsLayout->setSpacing(10);
    stack->addWidget(m_fields);
    // This comes last because refresh() uses the kind picker and the fields layout without testing
    // them for null.
    refresh();
}

// Returns a copy, so callers can go on reading it after they change the model. It is empty when
// the selected panel has no key with this id, and callers then do nothing.
std::optional<PanelButton> KeyActionSection::key() const
{
    if (const PanelButton* button = m_model.selectedPanel().button(m_keyID))
        return *button;
    return std::nullopt;
}

void KeyActionSection::setShortcutNames(const QStringList& names)
{
    // Kept even when no shortcut picker exists now, since buildFields() fills a later picker from
    // this list.
    m_shortcutNames = names;
    if (m_shortcut) {
        const QSignalBlocker block(m_shortcut);
        // Row 0 is the "Choose…" entry and stays; the others are removed from position 1 until one
        // row is left. Removing rows can move the current row, which the refresh() below puts
        // right.
        while (m_shortcut->count() > 1)
            m_shortcut->removeItem(1);
        for (const QString& name : names)
            m_shortcut->addItem(name, name);
    }
    refresh();
}

void KeyActionSection::chooseKind(int row)
{
    const auto button = key();
    // The kind is found by the row's text, not its number, because the offered kinds vary with the
    // collection, the stored action and the available services.
    const auto kind = ActionKinds::fromLabel(m_kind->itemText(row));
    if (!button || !kind)
        return;
    // Choosing the kind shown keeps the payload.
    if (*kind == ActionKinds::of(button->action))
        return;
    // There may be no default action for the chosen kind. The model is then left alone, and
    // refresh() returns the picker to the kind that is still stored.
    const auto action = ActionKinds::defaultAction(*kind, ActionKinds::firstPanel(m_model.collection(), m_keyID));
    if (action)
        m_model.setAction(*action, m_keyID);
    refresh();
}

void KeyActionSection::refresh()
{
    // If the key is gone, the widgets keep what they last showed.
    const auto button = key();
    if (!button)
        return;
    const ActionKind kind = ActionKinds::of(button->action);
    QStringList labels;
    for (ActionKind offered : ActionKinds::offered(m_model.collection(), button->action, m_services.shortcutsAvailable))
        labels.append(ActionKinds::label(offered));
    // The rows are compared first so that the picker is cleared and refilled only when the offered
    // kinds have really changed.
    QStringList shown;
    for (int i = 0; i < m_kind->count(); ++i)
        shown.append(m_kind->itemText(i));
    {
        // Clearing and refilling pass through states such as "no current row"; blocking keeps
        // listeners from seeing them.
        const QSignalBlocker block(m_kind);
        if (shown != labels) {
            m_kind->clear();
            m_kind->addItems(labels);
        }
        // If the stored kind is not among the labels, indexOf() gives -1 and the picker shows no
        // row.
        m_kind->setCurrentIndex(int(labels.indexOf(ActionKinds::label(kind))));
    }
    // m_fieldsKind starts empty and so differs from every kind, which makes the first refresh()
    // build the fields.
    if (m_fieldsKind != kind)
        buildFields(kind);
    refreshFields(*button);
}

QComboBox* KeyActionSection::hiddenLabelPicker(const QString& name)
{
    auto* picker = new QComboBox(m_fields);
    picker->setAccessibleName(name);
    return picker;
}

QLabel* KeyActionSection::note(const QString& text)
{
    auto* label = new QLabel(text, m_fields);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    styleHubLabel(label, 12, QFont::Normal, HubDesignTokens::ink2());
    return label;
}

// Replaces the whole field area for a kind and leaves the new widgets mostly unfilled.
// refreshFields() has to follow to show the stored values, as it does in refresh().
void KeyActionSection::buildFields(ActionKind kind)
{
    // takeAt() hands the layout item to the caller, so it is deleted here; deleting the item does
    // not delete its widget.
    while (QLayoutItem* item = m_fieldsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Deletion is deferred because a rebuild can start inside a signal of one of these
            // widgets: editing the text calls refresh(). Hiding them first keeps the old fields
            // from showing until the event loop removes them.
            widget->deleteLater();
        }
        delete item;
    }
    // The old widgets are about to be deleted, so every pointer to them is cleared. Afterwards a
    // non-null pointer means that the field belongs to the current kind, which refreshFields() and
    // setShortcutNames() rely on.
    m_text = nullptr;
    m_chords = nullptr;
    m_direction = m_amount = nullptr;
    m_appName = nullptr;
    m_chooseApp = nullptr;
    m_shortcut = m_event = m_panel = m_modifier = nullptr;
    m_fieldsKind = kind;
    auto field = [this](const QString& title, QWidget* content) {
        m_fieldsLayout->addWidget(new InspectorField(title, content, m_fields));
    };
    switch (kind) {
    case ActionKind::enterText:
        m_text = new QPlainTextEdit(m_fields);
        m_text->setAccessibleName(QStringLiteral("Text to type"));
        m_text->setFont(hubFont(13));
        m_text->setMinimumHeight(90);
        m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }")
                                  .arg(HubDesignTokens::borderLight().name(QColor::HexArgb)));
        // textChanged also fires for text set by code. InspectorText::follow() blocks the editor's
        // signals while it restores the stored text, otherwise this handler would call itself
        // again.
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
            m_model.setAction(PanelActions::EnterText{m_text->toPlainText()}, m_keyID);
            // A refused text springs back to the stored one.
            refresh();
        });
        field(QStringLiteral("Text to type"), m_text);
        break;
    case ActionKind::pressKeys:
        m_chords = new ChordListEditor(m_model, m_keyID, m_services.layout, m_fields);
        field(QStringLiteral("Keys, pressed in order"), m_chords);
        break;
    case ActionKind::scroll: {
        QStringList directions;
        for (ScrollDirection d : allCases<ScrollDirection>())
            directions.append(capitalised(toRaw(d)));
        m_direction = new InspectorSegmentedPicker(QStringLiteral("Scroll direction"), directions, m_fields);
        // These labels must stand in the order of allCases<ScrollAmount>(), since the picked index
        // is turned into a case by position.
        m_amount = new InspectorSegmentedPicker(QStringLiteral("Scroll amount"), {u"A little"_s, u"A page"_s}, m_fields);
        // Changes one half of the scroll action and takes the other from the model at the moment
        // of the pick. Choosing a direction passes no amount, so the stored amount is kept.
        // Nothing is written if the key is gone or its action is no longer a scroll.
        auto write = [this](std::optional<ScrollDirection> direction, std::optional<ScrollAmount> amount) {
            const auto button = key();
            const auto* scroll = button ? std::get_if<PanelActions::Scroll>(&button->action) : nullptr;
            if (!scroll)
                return;
            m_model.setAction(PanelActions::Scroll{direction.value_or(scroll->direction), amount.value_or(scroll->amount)},
                              m_keyID);
        };
        connect(m_direction, &InspectorSegmentedPicker::picked, this,
                [write](int i) { write(caseAt<ScrollDirection>(i), std::nullopt); });
        connect(m_amount, &InspectorSegmentedPicker::picked, this,
                [write](int i) { write(std::nullopt, caseAt<ScrollAmount>(i)); });
        field(QStringLiteral("Direction"), m_direction);
        field(QStringLiteral("How far"), m_amount);
        break;
    }
    case ActionKind::openApp: {
        auto* row = new QWidget(m_fields);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        m_appName = new QLabel(row);
        m_appName->setTextFormat(Qt::PlainText);
        styleHubLabel(m_appName, 13, QFont::Normal, HubDesignTokens::ink());
        layout->addWidget(m_appName);
        layout->addStretch(1);
        m_chooseApp = new QPushButton(QStringLiteral("Choose…"), row);
        m_chooseApp->setAccessibleName(QStringLiteral("Choose an application"));
        connect(m_chooseApp, &QPushButton::clicked, this, [this] {
            // A chooser supplied in the services takes precedence over the built-in dialog. An
            // empty result leaves the stored action unchanged.
            const auto chosen = m_services.pickApp ? m_services.pickApp(window()) : AppChooserDialog::pick(window());
            if (chosen)
                m_model.setAction(PanelActions::OpenApp{*chosen}, m_keyID);
        });
        layout->addWidget(m_chooseApp);
        row->setAccessibleName(QStringLiteral("App"));
        field(QStringLiteral("App"), row);
        break;
    }
    case ActionKind::runShortcut:
        // A key kept from a system that had shortcuts: it says why it does nothing here.
        if (!m_services.shortcutsAvailable) {
            // m_shortcut stays null on this path, so later refreshes and new shortcut names pass
            // over it.
            m_fieldsLayout->addWidget(note(ShortcutRunner::unavailableMessage()));
            break;
        }
        m_shortcut = hiddenLabelPicker(QStringLiteral("Shortcut"));
        m_shortcut->addItem(QStringLiteral("Choose…"), QString());
        for (const QString& name : std::as_const(m_shortcutNames))
            m_shortcut->addItem(name, name);
        connect(m_shortcut, &QComboBox::activated, this, [this](int row) {
            m_model.setAction(PanelActions::RunShortcut{m_shortcut->itemData(row).toString()}, m_keyID);
        });
        field(QStringLiteral("Shortcut"), m_shortcut);
        break;
    case ActionKind::systemEvent:
        m_event = hiddenLabelPicker(QStringLiteral("System event"));
        // Rows follow allCases() order, so the handler can turn the row number straight into an
        // event.
        for (SystemEvent event : allCases<SystemEvent>())
            m_event->addItem(displayName(event));
        connect(m_event, &QComboBox::activated, this, [this](int row) {
            m_model.setAction(PanelActions::SendSystemEvent{caseAt<SystemEvent>(row)}, m_keyID);
        });
        field(QStringLiteral("Event"), m_event);
        break;
    case ActionKind::openPanel:
        // Created empty: refreshFields() fills it from the collection, with each panel's id as the
        // row's data.
        m_panel = hiddenLabelPicker(QStringLiteral("Panel"));
        connect(m_panel, &QComboBox::activated, this, [this](int row) {
            m_model.setAction(PanelActions::OpenPanel{m_panel->itemData(row).toUuid()}, m_keyID);
        });
        field(QStringLiteral("Panel"), m_panel);
        break;
    case ActionKind::modifier:
        m_modifier = hiddenLabelPicker(QStringLiteral("Modifier"));
        // The order must match allCases<PanelModifier>(); a label moved on its own would store a
        // different modifier from the one shown.
        for (const QString& name : {u"Shift"_s, u"Ctrl"_s, u"Alt"_s, u"Ctrl (shortcuts, line moves)"_s, u"Caps Lock"_s, u"Fn"_s})
            m_modifier->addItem(name);
        connect(m_modifier, &QComboBox::activated, this, [this](int row) {
            m_model.setAction(PanelActions::ToggleModifier{caseAt<PanelModifier>(row)}, m_keyID);
        });
        field(QStringLiteral("Modifier"), m_modifier);
        m_fieldsLayout->addWidget(note(stickyNote));
        break;
    case ActionKind::goBack:
        m_fieldsLayout->addWidget(note(goBackNote));
        break;
    case ActionKind::none:
    case ActionKind::openPanelEditor:
        break;
    }
    // A kind without fields hides the container, so the outer layout leaves no gap for it.
    m_fields->setVisible(m_fieldsLayout->count() > 0);
}

// Copies the stored action into the widgets built for it. Most branches test both the action's
// type and the widget, so a mismatch changes nothing; the chord editor needs only its pointer and
// reads the model itself.
void KeyActionSection::refreshFields(const PanelButton& button)
{
    using namespace PanelActions;
    const PanelAction& action = button.action;
    if (const auto* text = std::get_if<EnterText>(&action); text && m_text) {
        InspectorText::follow(m_text, text->text);
    } else if (m_chords) {
        m_chords->refresh();
    } else if (const auto* scroll = std::get_if<Scroll>(&action); scroll && m_direction) {
        // No signal blocker is needed here, because setCurrent() does not send picked().
        m_direction->setCurrent(caseIndex(scroll->direction));
        m_amount->setCurrent(caseIndex(scroll->amount));
    } else if (const auto* app = std::get_if<OpenApp>(&action); app && m_appName) {
        m_appName->setText(AppChooserDialog::displayName(app->bundleID).value_or(QStringLiteral("None chosen")));
    } else if (const auto* shortcut = std::get_if<RunShortcut>(&action); shortcut && m_shortcut) {
        // A stored name the list lacks shows no row.
        const QSignalBlocker block(m_shortcut);
        m_shortcut->setCurrentIndex(m_shortcut->findData(shortcut->name));
    } else if (const auto* event = std::get_if<SendSystemEvent>(&action); event && m_event) {
        const QSignalBlocker block(m_event);
        m_event->setCurrentIndex(caseIndex(event->event));
    } else if (const auto* open = std::get_if<OpenPanel>(&action); open && m_panel) {
        const QSignalBlocker block(m_panel);
        // The list is refilled on each refresh so that added, removed and renamed panels show up.
        // The selection is then found again by id; an id that is not in the list leaves no row
        // selected.
        m_panel->clear();
        for (const CustomPanel& panel : m_model.collection().floatingPanels())
            m_panel->addItem(panel.name.isEmpty() ? QStringLiteral("Untitled panel") : panel.name, panel.id);
        m_panel->setCurrentIndex(m_panel->findData(open->panelID));
    } else if (const auto* modifier = std::get_if<ToggleModifier>(&action); modifier && m_modifier) {
        const QSignalBlocker block(m_modifier);
        m_modifier->setCurrentIndex(caseIndex(modifier->modifier));
    }
}
