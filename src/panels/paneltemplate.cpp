/*
 * Builds a new floating panel from one of several fixed layouts. A layout function returns rows of
 * keys whose positions and sizes are in key units, measured from the panel's top left corner, so a
 * row decides how keys are grouped and not where they land. makePanel picks the layout, makes one
 * outer group with a group for each row inside it, and converts every key into a button on the
 * cell grid. The ids are random, so two panels made from the same template share none.
 */
#include "panels/paneltemplate.h"

#include "panels/panelkeycatalog.h"

#include <cmath>

namespace PanelTemplates {

namespace {

// A key in key units (one unit is a letter key, four grid cells).
struct TemplateKey
{
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
    PanelButtonStyle style;
    PanelAction action;
};
using Row = QList<TemplateKey>;

PanelAction press(quint16 keyCode, quint64 modifiers = 0)
{
    // The inner braces are the chord and the outer ones the list around it, so a template key
    // sends a single chord.
    return PanelActions::PressKeys{{KeyChord{keyCode, modifiers}}};
}

PanelAction toggle(PanelModifier modifier)
{
    return PanelActions::ToggleModifier{modifier};
}

// The height comes last and has a default because only the half-height arrow keys pass one.
TemplateKey key(const QString& label, double x, double y, double width, PanelFontSize fontSize, PanelAction action,
                double height = 1)
{
    PanelButtonStyle style;
    style.name = label;
    style.fontSize = fontSize;
    return {x, y, width, height, style, std::move(action)};
}

// Keys side by side from `x`, each one unit wide, labelled with their character and pressing
// its ANSI key.
Row letters(const QString& run, double x, double y)
{
    Row row;
    for (const QChar c : run) {
        // Runs may hold only characters the catalog knows, with letters in lower case. Any other
        // would silently get code 0, which is a real key: Select All below uses it.
        const quint16 code = PanelKeyCatalog::ansiKeyCode(c).value_or(0);
        row.append(key(QString(c), x, y, 1, PanelFontSize::large, press(code)));
        x += 1;
    }
    return row;
}

QList<Row> keyboardANSIRows()
{
    using enum PanelFontSize;
    // Each x is the sum of the widths to its left: Ctrl at 3 with width 1.25 puts space at 4.25,
    // and its width of 5 puts the next Ctrl at 9.25. Changing one width means moving every key to
    // its right. Up and down share x 12.5 and split the row's height, at 4 and 4.5.
    const Row row4{
        // Named by what they post: Control and Command both post Control, Option Alt.
        key(QStringLiteral("Fn"), 0, 4, 1, medium, toggle(PanelModifier::fn)),
        key(QStringLiteral("Ctrl"), 1, 4, 1, medium, toggle(PanelModifier::control)),
        key(QStringLiteral("Alt"), 2, 4, 1, medium, toggle(PanelModifier::option)),
        key(QStringLiteral("Ctrl"), 3, 4, 1.25, medium, toggle(PanelModifier::command)),
        key(QStringLiteral("space"), 4.25, 4, 5, medium, press(49)),
        key(QStringLiteral("Ctrl"), 9.25, 4, 1.25, medium, toggle(PanelModifier::command)),
        key(QStringLiteral("Alt"), 10.5, 4, 1, medium, toggle(PanelModifier::option)),
        // An inverted T of half-height arrow keys.
        key(QStringLiteral("▲"), 12.5, 4, 1, small, press(126), 0.5),
        key(QStringLiteral("◀"), 11.5, 4.5, 1, small, press(123), 0.5),
        key(QStringLiteral("▼"), 12.5, 4.5, 1, small, press(125), 0.5),
        key(QStringLiteral("▶"), 13.5, 4.5, 1, small, press(124), 0.5),
    };
    // Every row ends at 14.5 units, which gives the block a straight right edge. In the third row
    // Caps Lock takes 1.75, eleven characters bring x to 12.75, and Return adds 1.75. A longer or
    // shorter run has to be balanced by the keys beside it.
    return {
        letters(QStringLiteral("`1234567890-="), 0, 0) << key(QStringLiteral("⌫"), 13, 0, 1.5, large, press(51)),
        Row{key(QStringLiteral("⇥"), 0, 1, 1.5, large, press(48))} + letters(QStringLiteral("qwertyuiop[]\\"), 1.5, 1),
        Row{key(QStringLiteral("⇪"), 0, 2, 1.75, medium, toggle(PanelModifier::capsLock))}
            + letters(QStringLiteral("asdfghjkl;'"), 1.75, 2)
            + Row{key(QStringLiteral("⏎"), 12.75, 2, 1.75, large, press(36))},
        Row{key(QStringLiteral("⇧"), 0, 3, 2.25, medium, toggle(PanelModifier::shift))}
            + letters(QStringLiteral("zxcvbnm,./"), 2.25, 3)
            + Row{key(QStringLiteral("⇧"), 12.25, 3, 2.25, medium, toggle(PanelModifier::shift))},
        row4,
    };
}

QList<Row> keyboardAlphabeticalRows()
{
    using enum PanelFontSize;
    // All four rows are 9 units wide: nine letters, nine letters, eight letters and the delete
    // key, then 1.5 + 5 + 2.5.
    return {
        letters(QStringLiteral("abcdefghi"), 0, 0),
        letters(QStringLiteral("jklmnopqr"), 0, 1),
        letters(QStringLiteral("stuvwxyz"), 0, 2) << key(QStringLiteral("⌫"), 8, 2, 1, large, press(51)),
        Row{key(QStringLiteral("⇧"), 0, 3, 1.5, medium, toggle(PanelModifier::shift)),
            key(QStringLiteral("space"), 1.5, 3, 5, medium, press(49)),
            key(QStringLiteral("⏎"), 6.5, 3, 2.5, medium, press(36))},
    };
}

QList<Row> keyboardNumericRows()
{
    // Codes stand beside the labels instead of coming from letters(), because they differ from
    // those of the same digits in the main row. Return likewise posts 76 here and 36 in the other
    // templates.
    const auto k = [](const QString& label, double x, double y, quint16 code, double width = 1) {
        return key(label, x, y, width, PanelFontSize::large, press(code));
    };
    return {
        {k(QStringLiteral("7"), 0, 0, 89), k(QStringLiteral("8"), 1, 0, 91), k(QStringLiteral("9"), 2, 0, 92),
         k(QStringLiteral("÷"), 3, 0, 75)},
        {k(QStringLiteral("4"), 0, 1, 86), k(QStringLiteral("5"), 1, 1, 87), k(QStringLiteral("6"), 2, 1, 88),
         k(QStringLiteral("×"), 3, 1, 67)},
        {k(QStringLiteral("1"), 0, 2, 83), k(QStringLiteral("2"), 1, 2, 84), k(QStringLiteral("3"), 2, 2, 85),
         k(QStringLiteral("−"), 3, 2, 78)},
        {k(QStringLiteral("0"), 0, 3, 82, 2), k(QStringLiteral("."), 2, 3, 65), k(QStringLiteral("+"), 3, 3, 69)},
        {k(QStringLiteral("⌫"), 0, 4, 51, 2), k(QStringLiteral("⏎"), 2, 4, 76, 2)},
    };
}

QList<Row> arrowsRows()
{
    // Four keys of the default width 1.5 make 6 units, the width given to Return in the last row.
    const auto k = [](const QString& label, double x, double y, quint16 code, double width = 1.5) {
        return key(label, x, y, width, PanelFontSize::medium, press(code));
    };
    return {
        {k(QStringLiteral("esc"), 0, 0, 53), k(QStringLiteral("home"), 1.5, 0, 115), k(QStringLiteral("▲"), 3, 0, 126),
         k(QStringLiteral("page up"), 4.5, 0, 116)},
        {k(QStringLiteral("⇥"), 0, 1, 48), k(QStringLiteral("◀"), 1.5, 1, 123), k(QStringLiteral("▼"), 3, 1, 125),
         k(QStringLiteral("▶"), 4.5, 1, 124)},
        {k(QStringLiteral("⌫"), 0, 2, 51), k(QStringLiteral("end"), 1.5, 2, 119), k(QStringLiteral("⌦"), 3, 2, 117),
         k(QStringLiteral("page down"), 4.5, 2, 121)},
        {k(QStringLiteral("⏎"), 0, 3, 36, 6)},
    };
}

QList<Row> mediaRows()
{
    struct Media
    {
        SystemEvent event;
        const char16_t* symbol;
    };
    // The rows may differ in length: five keys above and six below, both starting at the left
    // edge.
    const QList<QList<Media>> layout{
        {{SystemEvent::brightnessDown, u"sun.min"},
         {SystemEvent::brightnessUp, u"sun.max"},
         {SystemEvent::missionControl, u"rectangle.3.group"},
         {SystemEvent::spotlight, u"magnifyingglass"},
         {SystemEvent::screenshot, u"camera.viewfinder"}},
        {{SystemEvent::previous, u"backward.fill"},
         {SystemEvent::playPause, u"playpause.fill"},
         {SystemEvent::next, u"forward.fill"},
         {SystemEvent::mute, u"speaker.slash.fill"},
         {SystemEvent::volumeDown, u"speaker.wave.1.fill"},
         {SystemEvent::volumeUp, u"speaker.wave.3.fill"}},
    };
    QList<Row> rows;
    for (qsizetype y = 0; y < layout.size(); ++y) {
        Row row;
        for (qsizetype k = 0; k < layout.at(y).size(); ++k) {
            const Media& m = layout.at(y).at(k);
            // Each key is 2 units wide, so the index times 2 places them edge to edge: the sixth
            // starts at 10 and ends at 12. The event's display name serves as the label.
            TemplateKey mediaKey = key(displayName(m.event), 2.0 * double(k), double(y), 2, PanelFontSize::small,
                                       PanelActions::SendSystemEvent{m.event});
            // key() fills in only the label and the font size, so the symbol is added afterwards,
            // before the key is copied into the row.
            mediaKey.style.symbol = QString::fromUtf16(m.symbol);
            row.append(mediaKey);
        }
        rows.append(row);
    }
    return rows;
}

QList<Row> shortcutsRows()
{
    constexpr quint64 command = 0x100000;
    // Holds the bit of command and one more, so Undo and Redo press the same key, 6, and differ
    // only in that extra bit.
    constexpr quint64 commandShift = 0x120000;
    struct Shortcut
    {
        const char16_t* label;
        quint16 code;
        quint64 modifiers;
    };
    const QList<QList<Shortcut>> layout{
        {{u"Undo", 6, command}, {u"Redo", 6, commandShift}, {u"Cut", 7, command}, {u"Copy", 8, command},
         {u"Paste", 9, command}},
        {{u"Select All", 0, command}, {u"Find", 3, command}, {u"Save", 1, command}, {u"New Tab", 17, command},
         {u"Close", 13, command}},
    };
    QList<Row> rows;
    for (qsizetype y = 0; y < layout.size(); ++y) {
        Row row;
        for (qsizetype k = 0; k < layout.at(y).size(); ++k) {
            const Shortcut& s = layout.at(y).at(k);
            row.append(key(QString::fromUtf16(s.label), 2.0 * double(k), double(y), 2, PanelFontSize::medium,
                           press(s.code, s.modifiers)));
        }
        rows.append(row);
    }
    return rows;
}

QList<Row> rows(PanelTemplate panelTemplate)
{
    // Without a default branch the compiler can warn when a new template has no case here. The
    // return after the switch covers a value outside the enum and gives no rows, like the empty
    // template.
    switch (panelTemplate) {
    case PanelTemplate::empty: return {};
    case PanelTemplate::keyboardANSI: return keyboardANSIRows();
    case PanelTemplate::keyboardAlphabetical: return keyboardAlphabeticalRows();
    case PanelTemplate::keyboardNumeric: return keyboardNumericRows();
    case PanelTemplate::arrows: return arrowsRows();
    case PanelTemplate::media: return mediaRows();
    case PanelTemplate::shortcuts: return shortcutsRows();
    }
    return {};
}

qint64 toCells(double keyUnits)
{
    constexpr double cellsPerKey = 4;
    // The layouts use quarter units, which convert exactly: 0.5 becomes 2 cells, 1.25 becomes 5
    // and 2.25 becomes 9. Finer steps would be rounded separately for position and width, and
    // neighbouring keys could then overlap or leave a gap.
    return std::llround(keyUnits * cellsPerKey);
}

} // namespace

QString title(PanelTemplate panelTemplate)
{
    // The title also becomes the name of the new panel and of its outer group, so a template
    // without a case here would leave both unnamed.
    switch (panelTemplate) {
    case PanelTemplate::empty: return QStringLiteral("Empty");
    case PanelTemplate::keyboardANSI: return QStringLiteral("Keyboard - ANSI");
    case PanelTemplate::keyboardAlphabetical: return QStringLiteral("Keyboard - Alphabetical");
    case PanelTemplate::keyboardNumeric: return QStringLiteral("Keyboard - Numeric");
    case PanelTemplate::arrows: return QStringLiteral("Arrows & Editing");
    case PanelTemplate::media: return QStringLiteral("Media & System");
    case PanelTemplate::shortcuts: return QStringLiteral("Shortcuts");
    }
    return {};
}

CustomPanel makePanel(PanelTemplate panelTemplate)
{
    CustomPanel panel;
    panel.id = QUuid::createUuid();
    panel.name = title(panelTemplate);
    panel.kind = PanelKind::floating;
    panel.size = {24, 12};

    const QList<Row> templateRows = rows(panelTemplate);
    // Leaves before any group is made, so the empty template gives a panel without even an outer
    // group.
    if (templateRows.isEmpty())
        return panel;

    const QUuid outer = QUuid::createUuid();
    // The two empty values are the colour and the parent; having no parent makes this the top
    // group.
    panel.groups.append({outer, panel.name, std::nullopt, std::nullopt});
    for (qsizetype i = 0; i < templateRows.size(); ++i) {
        const QUuid rowGroup = QUuid::createUuid();
        // Row names count from 1 while the index counts from 0, and the last value hangs the row
        // under the outer group.
        panel.groups.append({rowGroup, QStringLiteral("Row ") + QString::number(i + 1), std::nullopt, outer});
        for (const TemplateKey& k : templateRows.at(i)) {
            // The values are matched by position: id, frame, style, action, group. The button
            // names only its row group and reaches the outer one through that group's parent.
            panel.buttons.append({QUuid::createUuid(),
                                  {toCells(k.x), toCells(k.y), toCells(k.width), toCells(k.height)},
                                  k.style,
                                  k.action,
                                  rowGroup});
        }
    }
    return panel;
}

} // namespace PanelTemplates
