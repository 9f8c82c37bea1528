/*
 * Turns a panel collection into compact JSON bytes and back. Decoding parses the bytes into a tree
 * and walks it from the root through panels to buttons, groups and actions; small typed readers
 * answer nullopt for a missing or unsuitable value, and their callers choose a default or drop the
 * element. Encoding walks the same shape with a tree that keeps keys in the order they are
 * assigned. A separate check parses the raw bytes again and compares array sizes with a decoded
 * collection, to tell whether reading lost elements. No state is kept between calls.
 */
#include "panels/panelsfile.h"

#include "panels/panelediterror.h"
#include "settings/graphemes.h"
#include "vocabulary/storagefile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace PanelsFile {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// ---- reading ----

const Json* member(const Json& object, const char* key)
{
    // The pointer leads into the parsed tree, so it must not outlive the root. A key holding null
    // still gives a pointer, and the typed readers then turn it down by its type.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A whole number in [min, max]. The parser keeps non-negative integers as unsigned 64-bit,
// negative ones as signed, and anything written with a point or an exponent as a double.
template <typename T>
std::optional<T> readWhole(const Json* value)
{
    if (!value)
        return std::nullopt;
    // Held as unsigned 64-bit so that one comparison serves every T: 65535 for quint16, 2^63 - 1
    // for qint64.
    constexpr auto max = std::uint64_t(std::numeric_limits<T>::max());
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n <= max)
            return T(n);
    } else if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        // A negative number passes only for a signed T, so -1 is unreadable as a quint16. qint64,
        // the one signed type read here, holds whatever get() returns, so no lower bound is
        // tested.
        if (n >= 0 ? std::uint64_t(n) <= max : std::is_signed_v<T>)
            return T(n);
    } else if (value->is_number_float()) {
        // 3.0 or 1e1 is the whole number it holds; a fraction or a value beyond the range is not.
        const double d = value->get<double>();
        // Converting a double of 2^64 or more to std::uint64_t is undefined, so this bound, which
        // a double holds exactly, is tested before the cast. For a quint16, 70000.0 passes it and
        // then fails against max.
        constexpr double twoTo64 = 18446744073709551616.0;
        if (!std::isfinite(d) || d != std::trunc(d))
            return std::nullopt;
        if (d >= 0 && d < twoTo64 && std::uint64_t(d) <= max)
            return T(std::uint64_t(d));
        if (d < 0 && std::is_signed_v<T> && d >= double(std::numeric_limits<T>::min()))
            return T(std::int64_t(d));
    }
    return std::nullopt;
}

std::optional<QString> readString(const Json* value)
{
    // An empty string counts as read, which keeps an optional field that is empty apart from one
    // that is absent.
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// A text held to the editor's limit: a hand-edited file can hold any length, and a key's text
// is typed character by character.
std::optional<QString> readLimited(const Json* value, int limit)
{
    std::optional<QString> text = readString(value);
    // size() counts UTF-16 units, which are never fewer than the graphemes, so the slower count
    // runs only for a text that might be too long. With a limit of 3, three emoji of two units
    // each have size 6 but count 3, and stay whole.
    if (text && text->size() > limit && Graphemes::count(*text) > limit)
        *text = Graphemes::first(*text, limit);
    return text;
}

QString readName(const Json* value)
{
    // An unreadable name becomes an empty one, so no panel, button or group is lost because of its
    // name.
    return readLimited(value, PanelEditLimits::maxNameLength).value_or(QString());
}

std::optional<bool> readBool(const Json* value)
{
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only the 36-character form of five hex groups joined by hyphens; QUuid alone would also
// take braces.
std::optional<QUuid> readUuid(const Json* value)
{
    const std::optional<QString> text = readString(value);
    if (!text || text->size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text->size(); ++i) {
        const QChar c = text->at(i);
        // The groups have 8, 4, 4, 4 and 12 digits; these 32 and the four hyphens make up the 36
        // characters.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != u'-' : !isHexDigit(c))
            return std::nullopt;
    }
    return QUuid::fromString(*text);
}

template <typename E>
std::optional<E> readEnum(const Json* value)
{
    const std::optional<QString> text = readString(value);
    // A text that fromRaw does not know is treated like a missing value, leaving the default to
    // the caller.
    return text ? fromRaw<E>(*text) : std::nullopt;
}

// The elements that read, in order; not an array reads as none.
template <typename T, typename Read>
std::optional<QList<T>> readLossy(const Json* value, Read read)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QList<T> list;
    // A failed element leaves no gap: good, bad, good gives a list of two. That shortfall is what
    // decodingDropped later looks for.
    for (const Json& element : *value)
        if (std::optional<T> item = read(element))
            list.append(std::move(*item));
    return list;
}

std::optional<GridSize> readSize(const Json* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const auto columns = readWhole<qint64>(member(*value, "columns"));
    const auto rows = readWhole<qint64>(member(*value, "rows"));
    // One unreadable side discards the other too: 30 columns without rows makes readPanel use its
    // whole default size. The sign and the bounds of the numbers are not checked here.
    if (!columns || !rows)
        return std::nullopt;
    return GridSize{*columns, *rows};
}

std::optional<GridRect> readFrame(const Json* value)
{
    if (!value || !value->is_object())
        return std::nullopt;
    const auto x = readWhole<qint64>(member(*value, "x"));
    const auto y = readWhole<qint64>(member(*value, "y"));
    const auto width = readWhole<qint64>(member(*value, "width"));
    const auto height = readWhole<qint64>(member(*value, "height"));
    // No part of a frame has a default, so one bad number rejects the frame and readButton then
    // skips the button. Negative positions and zero sizes do pass.
    if (!x || !y || !width || !height)
        return std::nullopt;
    return GridRect{*x, *y, *width, *height};
}

PanelButtonStyle readStyle(const Json* value)
{
    PanelButtonStyle style;
    if (!value || !value->is_object())
        return style;
    style.name = readName(member(*value, "name"));
    style.fontSize = readEnum<PanelFontSize>(member(*value, "fontSize")).value_or(PanelFontSize::medium);
    // Colours and the symbol are kept as whatever text the file holds; their form is not checked
    // here.
    style.fontColorHex = readString(member(*value, "fontColorHex"));
    style.textPosition = readEnum<TextPosition>(member(*value, "textPosition")).value_or(TextPosition::center);
    style.symbol = readString(member(*value, "symbol"));
    style.buttonColorHex = readString(member(*value, "buttonColorHex"));
    return style;
}

std::optional<KeyChord> readChord(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto keyCode = readWhole<quint16>(member(value, "keyCode"));
    const auto modifiers = readWhole<quint64>(member(value, "modifiers"));
    // A key code of 65536 does not fit quint16 and fails the chord instead of wrapping round to 0,
    // which would press another key.
    if (!keyCode || !modifiers)
        return std::nullopt;
    return KeyChord{*keyCode, *modifiers};
}

// Unlike the lossy arrays, one unreadable chord makes the whole list unreadable.
std::optional<QList<KeyChord>> readChords(const Json* value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QList<KeyChord> chords;
    for (const Json& element : *value) {
        const std::optional<KeyChord> chord = readChord(element);
        // Leaving out one chord would change what the sequence types, so readAction makes the
        // whole action None instead. An empty array does read, as a list without chords.
        if (!chord)
            return std::nullopt;
        chords.append(*chord);
    }
    return chords;
}

PanelAction readAction(const Json* value)
{
    using namespace PanelActions;
    if (!value || !value->is_object())
        return None{};
    const Json& o = *value;
    // The names compared below must equal what typeName gives in writeAction, or a saved action
    // would come back as None. A missing type becomes an empty text, which matches no branch and
    // ends at the final return.
    const QString type = readString(member(o, "type")).value_or(QString());
    // Builds the action only from a payload that was read. The explicit return type is needed
    // because the two branches return different types. An empty payload still counts: enterText
    // with an empty text stays an EnterText.
    const auto orNone = [](const auto& payload, auto make) -> PanelAction {
        if (!payload)
            return None{};
        return make(*payload);
    };
    if (type == u"enterText")
        return orNone(readLimited(member(o, "text"), PanelEditLimits::maxTextLength),
                      [](const QString& t) { return EnterText{t}; });
    if (type == u"pressKeys")
        return orNone(readChords(member(o, "chords")), [](const QList<KeyChord>& c) { return PressKeys{c}; });
    if (type == u"scroll") {
        const auto direction = readEnum<ScrollDirection>(member(o, "direction"));
        const auto amount = readEnum<ScrollAmount>(member(o, "amount"));
        // A scroll needs both values, so it tests them itself instead of going through orNone,
        // which takes one payload.
        if (!direction || !amount)
            return None{};
        return Scroll{*direction, *amount};
    }
    if (type == u"openApp")
        return orNone(readString(member(o, "bundleID")), [](const QString& b) { return OpenApp{b}; });
    if (type == u"runShortcut")
        return orNone(readString(member(o, "name")), [](const QString& n) { return RunShortcut{n}; });
    if (type == u"systemEvent")
        return orNone(readEnum<SystemEvent>(member(o, "event")), [](SystemEvent e) { return SendSystemEvent{e}; });
    if (type == u"openPanel")
        return orNone(readUuid(member(o, "panelID")), [](const QUuid& id) { return OpenPanel{id}; });
    if (type == u"modifier")
        return orNone(readEnum<PanelModifier>(member(o, "modifier")), [](PanelModifier m) { return ToggleModifier{m}; });
    if (type == u"openPanelEditor")
        return OpenPanelEditor{};
    if (type == u"goBack")
        return GoBack{};
    return None{};
}

std::optional<PanelButton> readButton(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<GridRect> frame = readFrame(member(value, "frame"));
    // The frame is the one field a button cannot do without; the others fall back to a default or
    // stay absent.
    if (!frame)
        return std::nullopt;
    // An unreadable id is replaced by a random one, so decoding the same bytes twice can give
    // different ids. An unreadable groupID simply leaves the button without a group.
    return PanelButton{readUuid(member(value, "id")).value_or(QUuid::createUuid()), *frame,
                       readStyle(member(value, "style")), readAction(member(value, "action")),
                       readUuid(member(value, "groupID"))};
}

std::optional<PanelGroup> readGroup(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // Neither parentID nor a button's groupID is compared with the groups that were read, so
    // either may name a group that was skipped.
    return PanelGroup{readUuid(member(value, "id")).value_or(QUuid::createUuid()),
                      readName(member(value, "name")), readString(member(value, "colorHex")),
                      readUuid(member(value, "parentID"))};
}

// Read whole: one element that is not a string empties the list.
QStringList readStringList(const Json* value)
{
    QStringList list;
    if (!value || !value->is_array())
        return list;
    for (const Json& element : *value) {
        const std::optional<QString> text = readString(&element);
        if (!text)
            return {};
        list.append(*text);
    }
    return list;
}

std::optional<CustomPanel> readPanel(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    CustomPanel panel;
    panel.id = readUuid(member(value, "id")).value_or(QUuid::createUuid());
    // The id has to be read first, because it supplies the default kind: an entry with the strip's
    // id and no readable kind is still a strip. A readable kind wins over the id, and the kind in
    // turn picks the default size.
    const PanelKind kindByID =
        panel.id == PanelCollection::keyboardStripID() ? PanelKind::keyboardStrip : PanelKind::floating;
    panel.kind = readEnum<PanelKind>(member(value, "kind")).value_or(kindByID);
    panel.name = readName(member(value, "name"));
    // A strip read without a size has one row until the repair fits it.
    const GridSize defaultSize = panel.kind == PanelKind::keyboardStrip ? GridSize{CustomPanel::gridColumns, 1}
                                                                         : GridSize{24, 12};
    panel.size = readSize(member(value, "size")).value_or(defaultSize);
    panel.buttons = readLossy<PanelButton>(member(value, "buttons"), readButton).value_or(QList<PanelButton>());
    panel.showForApps = readStringList(member(value, "showForApps"));
    // A panel stays in the list unless the file holds an explicit false.
    panel.showInList = readBool(member(value, "showInList")).value_or(true);
    panel.groups = readLossy<PanelGroup>(member(value, "groups"), readGroup).value_or(QList<PanelGroup>());
    return panel;
}

Json parse(const QByteArray& bytes)
{
    // With exceptions off, malformed bytes give a discarded value, which callers must test before
    // they look anything up. The nullptr means that no parser callback is used.
    return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, /*allow_exceptions=*/false);
}

// ---- writing ----

std::string text(const QString& s)
{
    // toStdString gives UTF-8, the encoding that dump() requires of its strings.
    return s.toStdString();
}

std::string uuid(const QUuid& id)
{
    return text(StorageFile::encodeUuid(id));
}

template <typename E>
std::string raw(E value)
{
    return text(toRaw(value));
}

void putOptional(OrderedJson& o, const char* key, const std::optional<QString>& value)
{
    // A present but empty text is written as an empty string, so it reads back as present.
    if (value)
        o[key] = text(*value);
}

OrderedJson writeAction(const PanelAction& action)
{
    using namespace PanelActions;
    OrderedJson o;
    // Written for every action; one that matches no branch below has no payload and is stored by
    // its type alone.
    o["type"] = text(typeName(action));
    if (const auto* a = std::get_if<EnterText>(&action)) {
        o["text"] = text(a->text);
    } else if (const auto* a = std::get_if<PressKeys>(&action)) {
        // Starting from array() makes an empty list come out as []. A default-constructed value
        // would be written as null, which readChords rejects, turning the action into None.
        OrderedJson chords = OrderedJson::array();
        // A braced list of pairs that each start with a string becomes an object. The unsigned
        // casts keep high modifier bits from being written as a negative number, which readWhole
        // would refuse for quint64.
        for (const KeyChord& c : a->chords)
            chords.push_back(OrderedJson{{"keyCode", std::uint64_t(c.keyCode)}, {"modifiers", std::uint64_t(c.modifiers)}});
        o["chords"] = std::move(chords);
    } else if (const auto* a = std::get_if<Scroll>(&action)) {
        o["direction"] = raw(a->direction);
        o["amount"] = raw(a->amount);
    } else if (const auto* a = std::get_if<OpenApp>(&action)) {
        o["bundleID"] = text(a->bundleID);
    } else if (const auto* a = std::get_if<RunShortcut>(&action)) {
        o["name"] = text(a->name);
    } else if (const auto* a = std::get_if<SendSystemEvent>(&action)) {
        o["event"] = raw(a->event);
    } else if (const auto* a = std::get_if<OpenPanel>(&action)) {
        o["panelID"] = uuid(a->panelID);
    } else if (const auto* a = std::get_if<ToggleModifier>(&action)) {
        o["modifier"] = raw(a->modifier);
    }
    return o;
}

OrderedJson writeButton(const PanelButton& b)
{
    OrderedJson style;
    style["name"] = text(b.style.name);
    style["fontSize"] = raw(b.style.fontSize);
    putOptional(style, "fontColorHex", b.style.fontColorHex);
    style["textPosition"] = raw(b.style.textPosition);
    putOptional(style, "symbol", b.style.symbol);
    putOptional(style, "buttonColorHex", b.style.buttonColorHex);

    OrderedJson o;
    o["id"] = uuid(b.id);
    o["frame"] = OrderedJson{{"x", b.frame.x}, {"y", b.frame.y}, {"width", b.frame.width}, {"height", b.frame.height}};
    o["style"] = std::move(style);
    o["action"] = writeAction(b.action);
    if (b.groupID)
        o["groupID"] = uuid(*b.groupID);
    return o;
}

OrderedJson writeGroup(const PanelGroup& g)
{
    OrderedJson o;
    o["id"] = uuid(g.id);
    o["name"] = text(g.name);
    putOptional(o, "colorHex", g.colorHex);
    if (g.parentID)
        o["parentID"] = uuid(*g.parentID);
    return o;
}

OrderedJson writePanel(const CustomPanel& p)
{
    // As with the chords, array() keeps a list without elements as [] instead of null; apps and
    // groups below do the same.
    OrderedJson buttons = OrderedJson::array();
    for (const PanelButton& b : p.buttons)
        buttons.push_back(writeButton(b));
    OrderedJson apps = OrderedJson::array();
    for (const QString& app : p.showForApps)
        apps.push_back(text(app));
    OrderedJson groups = OrderedJson::array();
    for (const PanelGroup& g : p.groups)
        groups.push_back(writeGroup(g));

    OrderedJson o;
    o["id"] = uuid(p.id);
    // The kind, the size and showInList are written even when they equal the defaults in
    // readPanel, so changing a default there leaves saved panels as they were.
    o["kind"] = raw(p.kind);
    o["name"] = text(p.name);
    o["size"] = OrderedJson{{"columns", p.size.columns}, {"rows", p.size.rows}};
    o["buttons"] = std::move(buttons);
    o["showForApps"] = std::move(apps);
    o["showInList"] = p.showInList;
    o["groups"] = std::move(groups);
    return o;
}

} // namespace

std::optional<QByteArray> encode(const PanelCollection& collection)
{
    OrderedJson panels = OrderedJson::array();
    for (const CustomPanel& p : collection.panels)
        panels.push_back(writePanel(p));
    OrderedJson root;
    root["version"] = collection.version;
    root["panels"] = std::move(panels);
    // dump() throws on a string that is not valid UTF-8; the caller then gets nullopt and no
    // partial output.
    try {
        return QByteArray::fromStdString(root.dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<PanelCollection> decode(const QByteArray& bytes)
{
    const Json root = parse(bytes);
    // The only test that fails the whole file. After it a collection is returned even when
    // "panels" is missing or unreadable, and its list is then empty.
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    PanelCollection collection;
    // The version is carried along as read and does not change how the panels are read.
    collection.version = readWhole<qint64>(member(root, "version")).value_or(1);
    collection.panels = readLossy<CustomPanel>(member(root, "panels"), readPanel).value_or(QList<CustomPanel>());
    return collection;
}

bool decodingDropped(const QByteArray& raw, const PanelCollection& decoded)
{
    const Json root = parse(raw);
    // Bytes that decode rejects as a whole are not counted as a partial loss, and an empty object
    // has nothing to lose.
    if (root.is_discarded() || !root.is_object() || root.empty())
        return false;
    const Json* panels = member(root, "panels");
    if (!panels)
        return false;
    // A null counts as well, since the key is there but gives no panels.
    if (!panels->is_array())
        return true;
    // An empty result counts as a drop even when the array in the file is empty too.
    if (decoded.panels.isEmpty() || decoded.panels.size() < qsizetype(panels->size()))
        return true;

    // Compares totals over all panels instead of pairing panels up. Raw lists of 3 and 2 buttons
    // give 5; if 3 and 1 were read, 4 < 5 reports a drop. The collection should be the reader's
    // own result for these bytes, because buttons added since would raise the total and hide a
    // loss.
    const auto droppedFrom = [&](const char* key, auto decodedCount) {
        std::size_t rawTotal = 0;
        for (const Json& panel : *panels) {
            if (!panel.is_object())
                continue;
            const Json* list = member(panel, key);
            if (!list)
                continue;
            // readPanel turns such a value into an empty list, and it has no elements to count, so
            // the totals alone would not show the loss.
            if (!list->is_array())
                return true;
            rawTotal += list->size();
        }
        std::size_t decodedTotal = 0;
        for (const CustomPanel& p : decoded.panels)
            decodedTotal += std::size_t(decodedCount(p));
        return decodedTotal < rawTotal;
    };
    // An action that became None or an emptied showForApps does not count here, because the
    // element holding it was still read.
    return droppedFrom("buttons", [](const CustomPanel& p) { return p.buttons.size(); })
        || droppedFrom("groups", [](const CustomPanel& p) { return p.groups.size(); });
}

} // namespace PanelsFile
