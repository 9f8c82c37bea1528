/*
 * Covers writing a panel collection as JSON and reading it back. The writer has one exact form,
 * while the reader is forgiving: a bad value falls back to a default, a bad entry is skipped, and
 * just data that isn't a JSON object is refused whole. Because skipping is silent, decodingDropped
 * compares the raw bytes with the decoded collection and reports entries that were lost. The tests
 * use round trips, short JSON texts and fixture files, and mostly go through the decoded() helper.
 */
#include "panelstest.h"

#include "panels/panelsfile.h"

using namespace panelstest;
using namespace PanelActions;

namespace {

// A failed decode is reported here but gives an empty collection, so callers reach into the lists
// with value() or check the size first.
PanelCollection decoded(const QByteArray& bytes)
{
    const std::optional<PanelCollection> c = PanelsFile::decode(bytes);
    EXPECT_TRUE(c.has_value());
    return c.value_or(PanelCollection{});
}

// One action of every case, optional fields present and absent, and values at the edges of
// their ranges.
PanelCollection everyValue()
{
    PanelCollection c = PanelCollection::defaultCollection();
    // Any version above 3 would do: it must come back as written and not be lowered to the current
    // one.
    c.version = 7;
    const QUuid outer = groupID(1);
    // The inner group refers to the outer one by id and has no colour, while the outer has a
    // colour and no parent. The inner name mixes accents, quotes and a line break, which need
    // correct encoding and escaping.
    CustomPanel p = floatingPanel(1, {}, {PanelGroup{outer, u"Outer"_s, u"#F5F0E6"_s, std::nullopt},
                                          PanelGroup{groupID(2), u"Ïnner “quoted”\n"_s, std::nullopt, outer}});
    p.showForApps = {u"com.apple.TextEdit"_s, u"org.gnome.gedit.desktop"_s};
    p.showInList = false;
    p.size = {96, 48};
    // The second PressKeys has no chords, which must come back as an empty list and not as None.
    // The largest quint64 checks that modifiers don't pass through a double.
    const QList<PanelAction> actions{
        None{},
        EnterText{u"Grüße 👋\t\"x\""_s},
        PressKeys{{KeyChord{6, 0x120000}, KeyChord{65535, std::numeric_limits<quint64>::max()}}},
        PressKeys{},
        Scroll{ScrollDirection::left, ScrollAmount::page},
        OpenApp{u"com.apple.Safari"_s},
        RunShortcut{u"Morning"_s},
        SendSystemEvent{SystemEvent::volumeUp},
        OpenPanel{panelID(9)},
        ToggleModifier{PanelModifier::capsLock},
        OpenPanelEditor{},
        GoBack{},
    };
    for (int i = 0; i < actions.size(); ++i) {
        // Odd indexes go into the inner group and even ones stay loose. The negative y and the
        // largest height must survive unchanged.
        PanelButton b = key(i + 1, {i * 4, -3, 4, std::numeric_limits<qint64>::max()}, i % 2 ? std::optional(groupID(2)) : std::nullopt);
        b.action = actions.at(i);
        if (i == 1) {
            // Fills in every style field, against the other keys, where optional ones stay absent.
            b.style = {u"Label"_s, PanelFontSize::xxxLarge, u"#ffffff"_s, TextPosition::bottom, u"sun.max"_s, u"#000000"_s};
        } else if (i == 2) {
            b.style.symbol = u""_s;
        }
        p.buttons.append(b);
    }
    c.panels.append(p);
    return c;
}

} // namespace

TEST(PanelsFile, WrittenCollectionReadsBackEqualAndWritesTheSameBytes)
{
    const PanelCollection original = everyValue();
    const std::optional<QByteArray> bytes = PanelsFile::encode(original);
    ASSERT_TRUE(bytes);
    const PanelCollection read = decoded(*bytes);
    EXPECT_EQ(read, original);
    // Comparing the bytes as well shows that the order of members and the form of numbers are
    // stable, which equal objects alone wouldn't prove.
    EXPECT_EQ(PanelsFile::encode(read), bytes);
    EXPECT_FALSE(PanelsFile::decodingDropped(*bytes, read));
}

TEST(PanelsFile, WriterIsCompactUpperCaseAndLeavesAbsentValuesOut)
{
    // Pins the complete text, so reordering, renaming or adding a member makes this fail.
    EXPECT_EQ(PanelsFile::encode(PanelCollection::defaultCollection()),
              QByteArray(R"({"version":3,"panels":[{"id":"00000000-0000-4000-8000-00000000F1E0","kind":"keyboardStrip",)"
                         R"("name":"Keyboard","size":{"columns":96,"rows":4},"buttons":[],"showForApps":[],)"
                         R"("showInList":true,"groups":[]}]})"));

    PanelCollection c;
    CustomPanel p = floatingPanel(1, {key(1, {0, 0, 4, 4})}, {group(1)});
    p.buttons[0].style = PanelButtonStyle{};
    // Given in lower case on purpose, as the writer must produce upper case.
    p.buttons[0].id = QUuid::fromString(u"abcdef00-0000-4000-8000-0000000000ff"_s);
    c.panels = {p};
    const QByteArray bytes = PanelsFile::encode(c).value();
    EXPECT_TRUE(bytes.contains(
        R"({"id":"ABCDEF00-0000-4000-8000-0000000000FF","frame":{"x":0,"y":0,"width":4,"height":4},)"
        R"("style":{"name":"","fontSize":"medium","textPosition":"center"},"action":{"type":"none"}})"))
        << bytes.toStdString();
    // G1 has neither a colour nor a parent, so both members are missing instead of being written
    // as null.
    EXPECT_TRUE(bytes.contains(R"("groups":[{"id":"B0000000-0000-4000-8000-000000000001","name":"G1"}])"));
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains('\n'));
}

TEST(PanelsFile, ReadsEveryActionRowLeniently)
{
    const CustomPanel strip = decoded(fixture(u"actions.json"_s)).panels.value(0);
    // Stops early if an entry was dropped. An action that can't be read costs the key its action,
    // not its place, so all 13 must be there.
    ASSERT_EQ(strip.buttons.size(), 13);
    const struct
    {
        int key;
        const char* name;
        // One bad chord turns the whole action into None instead of leaving a shorter list that
        // would type something else. The value 2^64-1 has no exact double, so it matches only if
        // read as an integer.
        PanelAction expected;
    } cases[] = {
        {1, "scroll without amount", None{}},
        {2, "scroll down a page", Scroll{ScrollDirection::down, ScrollAmount::page}},
        {3, "a chord with keyCode 65536 spoils the list", None{}},
        {4, "keyCode -1", None{}},
        {5, "braced panelID", None{}},
        {6, "type 5", None{}},
        {7, "action 5", None{}},
        {8, "openPanelEditor with extra keys", OpenPanelEditor{}},
        {9, "modifiers 2^64-1 kept exactly", PressKeys{{KeyChord{6, 18446744073709551615ULL}}}},
        {10, "keyCode 6.0 is the whole number 6", PressKeys{{KeyChord{6, 0}}}},
        {11, "no chords", PressKeys{}},
        {12, "type in the wrong case", None{}},
        {13, "lower-case panelID", OpenPanel{QUuid::fromString(u"6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B"_s)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelButton* b = strip.button(keyID(c.key));
        // ASSERT returns from the whole test, so a missing key also skips the cases after it.
        ASSERT_TRUE(b);
        EXPECT_EQ(b->action, c.expected);
    }
}

TEST(PanelsFile, MissingNullAndMistypedValuesTakeTheirDefaults)
{
    const PanelCollection c = decoded(fixture(u"show-for-apps-number.json"_s));
    ASSERT_EQ(c.panels.size(), 2);
    const CustomPanel& p = c.panels.at(1);
    EXPECT_EQ(p.kind, PanelKind::floating);   // "Floating" is no kind: taken from the id
    EXPECT_TRUE(p.showForApps.isEmpty());     // one number empties the whole list
    EXPECT_TRUE(p.showInList);
    EXPECT_EQ(p.size, (GridSize{24, 12}));
    ASSERT_EQ(p.buttons.size(), 1);
    const PanelButton& b = p.buttons.first();
    EXPECT_FALSE(b.id.isNull());
    EXPECT_EQ(b.style.fontSize, PanelFontSize::medium);   // "xlarge" is not "xLarge"
    EXPECT_EQ(b.style.textPosition, TextPosition::center);
    EXPECT_EQ(b.style.symbol, std::nullopt);
    EXPECT_EQ(b.style.fontColorHex, u"not a colour"_s);   // colours are kept as written
    EXPECT_EQ(b.action, PanelAction(None{}));

    const PanelCollection empty = decoded("{}");
    // A missing version reads as 1, not as the current 3, so onFineGrid treats such a collection
    // as one in old units.
    EXPECT_EQ(empty.version, 1);
    EXPECT_TRUE(empty.panels.isEmpty());

    const CustomPanel strip = decoded(fixture(u"strip-id-only.json"_s)).panels.value(0);
    EXPECT_EQ(strip.kind, PanelKind::keyboardStrip);
    // The strip has its own default size, 96 by 1, where a floating panel gets 24 by 12.
    EXPECT_EQ(strip.size, (GridSize{96, 1}));
    EXPECT_EQ(strip.name, QString());
    // The second entry is an empty object. It still counts as a panel and gets defaults
    // throughout, unlike an entry that isn't an object.
    const CustomPanel other = decoded(R"({"panels":[{"id":"6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B"},{}]})").panels.value(1);
    EXPECT_EQ(other.kind, PanelKind::floating);
    EXPECT_EQ(other.size, (GridSize{24, 12}));
    EXPECT_TRUE(other.showInList);
}

TEST(PanelsFile, IntegersAndUuidsAreReadExactly)
{
    const struct
    {
        // Held as text and pasted into the JSON unquoted, so each case controls exactly how the
        // number is spelled.
        const char* version;
        // A value of 1 means the number was refused and the default used. The limits aren't
        // symmetric: -2^63 is a valid qint64 and is kept, while 2^63 is one too large, whether
        // written in digits or with an exponent.
        qint64 expected;
    } versions[] = {
        {"2", 2}, {"-5", -5}, {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 1}, {"\"3\"", 1}, {"null", 1}, {"true", 1},
        // A whole value written with a point or an exponent is that integer; a fraction or a
        // value beyond the range is not.
        {"3.0", 3}, {"3e0", 3}, {"-0.0", 0}, {"-9.223372036854775808e18", std::numeric_limits<qint64>::min()},
        {"3.5", 1}, {"9.223372036854775808e18", 1}, {"1e300", 1},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        EXPECT_EQ(decoded(QByteArray(R"({"version":)") + v.version + "}").version, v.expected);
    }

    // A version 3 file written with points is read as version 3: its frames are not scaled.
    const PanelCollection pointed = decoded(
        R"({"version":3.0,"panels":[{"size":{"columns":96.0,"rows":4e1},"buttons":[{"frame":{"x":4.0,"y":1e1,"width":4,"height":8.0}}]}]})");
    EXPECT_EQ(pointed.version, 3);
    // 4e1 is read as 40 rows, and 1e1 below as a y of 10.
    EXPECT_EQ(pointed.panels.value(0).size, (GridSize{96, 40}));
    EXPECT_EQ(pointed.panels.value(0).buttons.value(0).frame, (GridRect{4, 10, 4, 8}));

    // Hex digits may be in either case, but braces are refused and hyphens must be in their
    // places. The fourth id still has 36 characters and four hyphens, so counting alone wouldn't
    // reject it.
    const struct
    {
        const char* id;
        bool readable;
    } ids[] = {
        {"6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B", true},
        {"6b1f0c2a-5d3e-4f70-9a8b-1c2d3e4f5a6b", true},
        {"{6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B}", false},
        {"6B1F0C2A5D3E-4F70-9A8B-1C2D3E4F5A6B-", false},
        {"6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6G", false},
        {"00000000-0000-0000-0000-000000000000", true},
    };
    for (const auto& i : ids) {
        SCOPED_TRACE(i.id);
        // The id is tested as a group's parentID because that field is optional: a refused id
        // shows up as an absent value.
        const QByteArray json = QByteArray(R"({"panels":[{"groups":[{"id":"B0000000-0000-4000-8000-000000000001","parentID":")")
            + i.id + R"("}]}]})";
        const PanelGroup g = decoded(json).panels.value(0).groups.value(0);
        EXPECT_EQ(g.parentID.has_value(), i.readable);
    }
}

TEST(PanelsFile, OnlyNonObjectsFailAsAWhole)
{
    // The last two inputs are near misses: a trailing comma, which JSON forbids, and a byte that
    // is not valid UTF-8 inside a string.
    for (const QByteArray bytes : {QByteArray("[]"), QByteArray("5"), QByteArray(""), fixture(u"not-json.json"_s),
                                   QByteArray("{\"version\":3,}"), QByteArray("{\"name\":\"\xff\"}")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_FALSE(PanelsFile::decode(bytes));
    }
    // A panel that is not an object, a key without a readable frame and a group that is not
    // an object are skipped one by one.
    const PanelCollection c = decoded(
        R"({"panels":[5,{"buttons":[{"frame":{"x":0,"y":0,"width":1,"height":"1"}},{"frame":{"x":0,"y":0,"width":1,"height":1}}],"groups":[[],{}]}]})");
    // The 5 is skipped, leaving one panel. Of its keys the one with its height as text goes, and
    // of its groups [] goes while {} stays, so one of each is left.
    ASSERT_EQ(c.panels.size(), 1);
    EXPECT_EQ(c.panels.first().buttons.size(), 1);
    EXPECT_EQ(c.panels.first().groups.size(), 1);
}

TEST(PanelsFile, DroppedEntryCheckComparesRawAndDecodedCounts)
{
    // A missing panels member is no loss, but one that is null or empty is reported. Data that
    // can't be decoded at all gives false, since decode already signals that by returning nothing.
    const struct
    {
        const char* name;
        QByteArray raw;
        bool dropped;
    } cases[] = {
        {"empty object", "{}", false},
        {"no panels key", R"({"version":3})", false},
        {"panels null", R"({"version":3,"panels":null})", true},
        {"empty panels", R"({"version":3,"panels":[]})", true},
        {"a panel that is not an object", R"({"panels":[5,{}]})", true},
        {"groups null", fixture(u"groups-null.json"_s), true},
        {"buttons not an array", R"({"panels":[{"buttons":{}}]})", true},
        {"key without height", fixture(u"key-without-height.json"_s), true},
        {"group that is not an object", R"({"panels":[{"groups":[1]}]})", true},
        {"everything read", fixture(u"version3-key.json"_s), false},
        {"not JSON", fixture(u"not-json.json"_s), false},
        {"not an object", "[1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed decode is replaced by an empty collection so that the check can also be called
        // for the unreadable inputs.
        const PanelCollection read = PanelsFile::decode(c.raw).value_or(PanelCollection{});
        EXPECT_EQ(PanelsFile::decodingDropped(c.raw, read), c.dropped);
    }
}

// A hand-edited file can hold texts of any length; the reader holds them to the editor's
// limits, counted in user-perceived characters (a flag is one), so a key never types for minutes.
TEST(PanelsFile, TextsAreHeldToTheEditorsLimitsWhenRead)
{
    const QString flag = u"🇩🇪"_s;   // two code points, four UTF-16 units, one character
    PanelCollection c = PanelCollection::defaultCollection();
    CustomPanel p = floatingPanel(1, {}, {PanelGroup{groupID(1), QString(50, u'g'), std::nullopt, std::nullopt}});
    // 45 flags are 180 UTF-16 units. The limit of 40 characters keeps 40 whole flags, where
    // counting units would leave just 10.
    p.name = flag.repeated(45);
    PanelButton b = key(1, {0, 0, 4, 4});
    // The flag uses one of the 4000 characters allowed, so 3999 x remain after it.
    b.action = EnterText{flag + QString(200'000, u'x')};
    b.style.name = QString(100, u'n');
    p.buttons.append(b);
    PanelButton shortText = key(2, {4, 0, 4, 4});
    // Exactly 4000 characters but 16,000 UTF-16 units, so a limit counted in units would cut this
    // text.
    shortText.action = EnterText{flag.repeated(4000)};
    p.buttons.append(shortText);
    c.panels.append(p);

    // Index 0 is the default collection's strip; the panel added above is at index 1.
    const CustomPanel read = decoded(PanelsFile::encode(c).value()).panels.value(1);
    EXPECT_EQ(read.name, flag.repeated(40));
    EXPECT_EQ(read.groups.value(0).name, QString(40, u'g'));
    ASSERT_EQ(read.buttons.size(), 2);
    EXPECT_EQ(read.buttons.at(0).style.name, QString(40, u'n'));
    EXPECT_EQ(read.buttons.at(0).action, PanelAction(EnterText{flag + QString(3999, u'x')}));
    EXPECT_EQ(read.buttons.at(1).action, PanelAction(EnterText{flag.repeated(4000)})) << "at the limit: kept whole";
}
