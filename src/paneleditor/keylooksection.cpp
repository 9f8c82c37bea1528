/*
 * Edits the style and size of one key, found in the model by id whenever it is needed. Each style
 * control takes a copy of the key, changes one member of its style and sends the whole style to
 * the model, so the other members keep their stored values; the size buttons call resize()
 * instead. refresh() runs the other way and sets every control from the stored key. The
 * constructor builds all controls before its first refresh(), which uses them without null tests.
 */
#include "paneleditor/keylooksection.h"

#include "hub/kit/flowlayout.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/inspectorfield.h"
#include "paneleditor/inspectoriconbutton.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/inspectorsegmentedpicker.h"
#include "paneleditor/inspectorswatch.h"
#include "paneleditor/inspectortext.h"
#include "panels/paneleditormodel.h"
#include "settings/rawenum.h"

using namespace Qt::StringLiterals;

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Position of a value in allCases() order, matching the rows of the pickers; a value that is not
// listed gives the number of cases.
template <typename E>
int caseIndex(E value)
{
    const auto cases = allCases<E>();
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

} // namespace

// Built on the first call and shared by the font and key rows. The first entry has no hex, so
// choosing it removes the stored colour. The names also become part of the dwell ids, so renaming
// a swatch changes its id.
const QList<KeyLookSection::Swatch>& KeyLookSection::swatchPalette()
{
    static const QList<Swatch> palette{
        {std::nullopt, QStringLiteral("Theme default")},
        {QStringLiteral("#F5F0E6"), QStringLiteral("Cream")},
        {QStringLiteral("#FFFFFF"), QStringLiteral("White")},
        {QStringLiteral("#3C2D1E"), QStringLiteral("Brown ink")},
        {QStringLiteral("#1F1633"), QStringLiteral("Night ink")},
        {QStringLiteral("#C77A3F"), QStringLiteral("Amber")},
        {QStringLiteral("#FF8A1F"), QStringLiteral("Orange")},
        {QStringLiteral("#C2EF4E"), QStringLiteral("Lime")},
        {QStringLiteral("#7553FF"), QStringLiteral("Blurple")},
        {QStringLiteral("#6544F0"), QStringLiteral("Violet")},
        {QStringLiteral("#3F7A1E"), QStringLiteral("Green")},
        {QStringLiteral("#C2304A"), QStringLiteral("Rose")},
    };
    return palette;
}

// The order here is the order of the grid. These strings are what gets stored in the style, not
// just labels, so a changed name would no longer match keys that already use it.
const QStringList& KeyLookSection::symbolChoices()
{
    static const QStringList names{
        u"envelope"_s,         u"at"_s,           u"person"_s,           u"house"_s,
        u"phone"_s,            u"message"_s,      u"arrow.up"_s,         u"arrow.down"_s,
        u"arrow.left"_s,       u"arrow.right"_s,  u"arrow.up.to.line"_s, u"arrow.down.to.line"_s,
        u"scroll"_s,           u"doc.on.doc"_s,   u"doc.on.clipboard"_s, u"scissors"_s,
        u"arrow.uturn.backward"_s, u"magnifyingglass"_s, u"speaker.wave.2"_s, u"speaker.slash"_s,
        u"sun.max"_s,          u"play.fill"_s,    u"pause.fill"_s,       u"forward.fill"_s,
        u"backward.fill"_s,    u"camera"_s,       u"globe"_s,            u"safari"_s,
        u"heart"_s,            u"star"_s,         u"hand.thumbsup"_s,    u"checkmark"_s,
        u"xmark"_s,            u"plus"_s,         u"minus"_s,            u"keyboard"_s,
        u"mic"_s,              u"bolt"_s,         u"lightbulb"_s,        u"bell"_s,
    };
    return names;
}

QString KeyLookSection::keyUnitsText(qint64 cells)
{
    // A cell is a quarter of a key: 4 cells give "1 key", 8 give "2 keys", 6 give "1.5 keys" and 3
    // give "0.75 keys". Quarters are exact in a double, so the comparisons with whole numbers are
    // reliable.
    const double v = double(cells) * 0.25;
    if (v == 1)
        return QStringLiteral("1 key");
    const QString number = std::floor(v) == v ? QString::number(qint64(v)) : QString::asprintf("%g", v);
    return number + u" keys"_s;
}

// Makes a symbol name readable for accessibility and tooltips: "arrow.up.to.line" becomes "Arrow
// up to line".
QString KeyLookSection::symbolAccessibleName(const QString& name)
{
    QString text = name;
    text.replace(u'.', u' ');
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

KeyLookSection::KeyLookSection(PanelEditorModel& model, const QUuid& keyID, QWidget* parent)
    : QWidget(parent), m_model(model), m_keyID(keyID)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new InspectorSectionTitle(QStringLiteral("Visual & Auditory"), this));

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    // textEdited reports typing but not setText(), so restoring the stored name does not write it
    // again.
    connect(m_name, &QLineEdit::textEdited, this, &KeyLookSection::writeName);
    stack->addWidget(new InspectorField(QStringLiteral("Name"), m_name, this));

    m_fontSize = new QComboBox(this);
    m_fontSize->setAccessibleName(QStringLiteral("Font Size"));
    // The rows must keep the order of allCases<PanelFontSize>(), because both the handler and
    // refresh() convert by position.
    for (const QString& text : {u"Small"_s, u"Medium"_s, u"Large"_s, u"X-Large"_s, u"XX-Large"_s, u"XXX-Large"_s})
        m_fontSize->addItem(text);
    connect(m_fontSize, &QComboBox::activated, this, [this](int index) {
        if (auto button = key()) {
            button->style.fontSize = allCases<PanelFontSize>().at(size_t(index));
            m_model.setStyle(button->style, m_keyID);
        }
    });
    stack->addWidget(new InspectorField(QStringLiteral("Font Size"), m_fontSize, this));

    stack->addWidget(new InspectorField(QStringLiteral("Font Color"),
                                        swatchRow(QStringLiteral("font"), m_fontSwatches, true), this));

    // Like the font sizes, these labels are tied by position to allCases<TextPosition>().
    m_position = new InspectorSegmentedPicker(QStringLiteral("Position"), {u"Top"_s, u"Center"_s, u"Bottom"_s}, this);
    connect(m_position, &InspectorSegmentedPicker::picked, this, [this](int index) {
        if (auto button = key()) {
            button->style.textPosition = allCases<TextPosition>().at(size_t(index));
            m_model.setStyle(button->style, m_keyID);
        }
    });
    stack->addWidget(new InspectorField(QStringLiteral("Position"), m_position, this));

    stack->addWidget(new InspectorField(QStringLiteral("Image"), symbolGrid(), this));
    stack->addWidget(new InspectorField(QStringLiteral("Button Color"),
                                        swatchRow(QStringLiteral("key"), m_keySwatches, false), this));
    stack->addWidget(new InspectorField(QStringLiteral("Size"), sizeControls(), this));
    refresh();
}

std::optional<PanelButton> KeyLookSection::key() const
{
    if (const PanelButton* button = m_model.selectedPanel().button(m_keyID))
        return *button;
    return std::nullopt;
}

void KeyLookSection::writeName(const QString& text)
{
    if (auto button = key()) {
        button->style.name = text;
        m_model.setStyle(button->style, m_keyID);
    }
    // A refused name springs back to the stored one.
    refresh();
}

// Builds one colour row and appends its buttons to the caller's list, through which refresh()
// later marks the selected one. The flag decides whether a choice writes the font colour or the
// button colour.
QWidget* KeyLookSection::swatchRow(const QString& rowID, QList<InspectorSwatch*>& swatches, bool font)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // 18-point circles 6 apart; each button keeps a point around its circle for the ring.
    layout->setSpacing(4);
    for (const Swatch& swatch : swatchPalette()) {
        auto* button = new InspectorSwatch(
            swatch.hex, swatch.name, u"panel-editor-swatch-"_s + rowID + u'-' + swatch.name,
            [this, hex = swatch.hex, font] {
                // The key is looked up when the swatch is used, not when the row is built, so the
                // other style members are current and a removed key is ignored.
                auto button = key();
                if (!button)
                    return;
                (font ? button->style.fontColorHex : button->style.buttonColorHex) = hex;
                m_model.setStyle(button->style, m_keyID);
            },
            row);
        swatches.append(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    row->setAccessibleName(font ? QStringLiteral("Font Color") : QStringLiteral("Button Color"));
    return row;
}

QWidget* KeyLookSection::symbolGrid()
{
    auto* grid = new QWidget(this);
    auto* flow = new FlowLayout(6, grid);
    flow->setContentsMargins(0, 0, 0, 0);
    // The entry without a name comes first and becomes the "None" cell; its action clears the
    // stored symbol.
    QList<std::optional<QString>> names{std::nullopt};
    for (const QString& name : symbolChoices())
        names.append(name);
    for (const auto& name : names) {
        auto* cell = new InspectorIconButton(
            InspectorIconButton::Look::cell, name,
            name ? u"panel-editor-icon-"_s + *name : QStringLiteral("panel-editor-icon-none"),
            name ? symbolAccessibleName(*name) : QStringLiteral("No icon"),
            [this, name] {
                if (auto button = key()) {
                    button->style.symbol = name;
                    m_model.setStyle(button->style, m_keyID);
                }
            },
            grid);
        if (!name)
            cell->setFallbackText(QStringLiteral("None"));
        m_symbolCells.append(cell);
        flow->addWidget(cell);
    }
    grid->setAccessibleName(QStringLiteral("Image"));
    return grid;
}

QWidget* KeyLookSection::sizeControls()
{
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Reads the current frame on each press and changes one side by a single cell, a quarter of a
    // key. A key 4 wide and 4 high becomes 5 by 4 after "Wider".
    auto step = [this](bool width, int delta) {
        auto button = key();
        if (!button)
            return;
        const GridRect f = button->frame;
        m_model.resize(m_keyID, width ? f.width + delta : f.width, width ? f.height : f.height + delta);
    };
    // Creates one row and stores its widgets in the members passed by reference. The lambda itself
    // runs only within this method, but the button actions outlive it and therefore capture step
    // and width by value.
    auto makeRow = [&](bool width, InspectorIconButton*& minus, QLabel*& text, InspectorIconButton*& plus) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const QString axis = width ? QStringLiteral("width") : QStringLiteral("height");
        minus = new InspectorIconButton(InspectorIconButton::Look::step, QStringLiteral("minus"),
                                        u"panel-editor-size-"_s + axis + u"-minus"_s,
                                        width ? QStringLiteral("Narrower") : QStringLiteral("Shorter"),
                                        [step, width] { step(width, -1); }, box);
        text = new QLabel(box);
        styleHubLabel(text, 12, QFont::Normal, HubDesignTokens::ink());
        // The reserved width keeps the plus button in place as the reading changes length, for
        // example from "1 key" to "1.25 keys".
        text->setMinimumWidth(100);
        text->setAlignment(Qt::AlignCenter);
        plus = new InspectorIconButton(InspectorIconButton::Look::step, QStringLiteral("plus"),
                                       u"panel-editor-size-"_s + axis + u"-plus"_s,
                                       width ? QStringLiteral("Wider") : QStringLiteral("Taller"),
                                       [step, width] { step(width, +1); }, box);
        row->addWidget(minus);
        row->addWidget(text);
        row->addWidget(plus);
        row->addStretch(1);
        rows->addLayout(row);
    };
    makeRow(true, m_narrower, m_widthText, m_wider);
    makeRow(false, m_shorter, m_heightText, m_taller);
    return box;
}

void KeyLookSection::refresh()
{
    const auto button = key();
    // A key that is gone leaves the controls as they are.
    if (!button)
        return;
    const PanelButtonStyle& style = button->style;
    InspectorText::follow(m_name, style.name);
    // This does not emit activated, so showing the stored size writes nothing back.
    m_fontSize->setCurrentIndex(caseIndex(style.fontSize));
    m_position->setCurrent(caseIndex(style.textPosition));
    // Exact, case-sensitive: a colour written another way selects nothing.
    for (InspectorSwatch* swatch : m_fontSwatches)
        swatch->setSelected(swatch->hex() == style.fontColorHex);
    for (InspectorSwatch* swatch : m_keySwatches)
        swatch->setSelected(swatch->hex() == style.buttonColorHex);
    // A missing symbol and an empty one are treated alike, so both select the "None" cell.
    const QString symbol = style.symbol.value_or(QString());
    for (InspectorIconButton* cell : m_symbolCells)
        cell->setSelected(cell->symbol().value_or(QString()) == symbol);

    const GridRect& f = button->frame;
    // The number of rows depends on the kind of panel, while the number of columns is the same for
    // all.
    const qint64 rows = CustomPanel::gridRows(m_model.selectedPanel().kind);
    m_widthText->setText(u"Width: "_s + keyUnitsText(f.width));
    m_heightText->setText(u"Height: "_s + keyUnitsText(f.height));
    // A side can shrink down to one cell: at 2 the button still works, at 1 it is disabled.
    m_narrower->setEnabled(f.width >= 2);
    // Growing needs a free column past the right edge: a key at x 3 with width 4 ends at 7, so the
    // grid must have more than 7 columns. Only the grid's edge is tested here, not neighbouring
    // keys; the height follows the same rule with the panel's rows.
    m_wider->setEnabled(f.x + f.width < CustomPanel::gridColumns);
    m_shorter->setEnabled(f.height >= 2);
    m_taller->setEnabled(f.y + f.height < rows);
}
