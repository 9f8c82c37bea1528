/*
 * Checks how UserPreferences reads and writes its JSON lists: rewrite tones, palette slots and
 * recent emojis. The helpers build one good record each, or one with a member left out, and json()
 * packs them into the bytes that the store holds. The first two tests go through the store, a
 * UserPreferences object and persist(), while the last one calls the records' fromJson() directly.
 * Together they fix two rules: a bad element is dropped alone, and a record decodes only when each
 * of its members is present and of the right kind.
 */
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Without isBuiltIn the record is incomplete and must be refused. The other members are derived
// from the id, so "calm" gives the display name "CALM".
QJsonObject tone(const QString& id, bool withBuiltIn = true)
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("displayName"), id.toUpper()},
                  {QStringLiteral("systemPrompt"), QStringLiteral("Say it like ") + id}};
    if (withBuiltIn)
        o.insert(QStringLiteral("isBuiltIn"), false);
    return o;
}

// The id is an upper-case UUID, the form in which slots are written back. Without accentHex the
// record is incomplete.
QJsonObject slot(const QString& name, bool withAccent = true)
{
    QJsonObject o{{QStringLiteral("id"), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("panelHex"), 0xF0E8D4},
                  {QStringLiteral("keyHex"), 0xFAF5E8},
                  {QStringLiteral("inkHex"), 0x3C2D1E}};
    if (withAccent)
        o.insert(QStringLiteral("accentHex"), 0xC77A3F);
    return o;
}

// Returns bytes and not text, because the list preferences are read from data only.
QByteArray json(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

} // namespace

// One malformed element costs only itself, and persist() does not write the list back empty.
TEST(PreferenceLists, AMalformedElementIsSkippedAndTheRestSurvivesPersist)
{
    auto& store = testplatform::defaults();
    // Of the four elements, "odd" lacks a member and 7 is no object, which leaves calm and bold.
    // Having the bad ones in the middle shows that reading goes on after them.
    store.setValue(QStringLiteral("customRewriteTones"), json({tone(QStringLiteral("calm")), tone(QStringLiteral("odd"), false),
                                                               QJsonValue(7), tone(QStringLiteral("bold"))}));
    store.setValue(QStringLiteral("customPaletteSlots"),
                   json({slot(QStringLiteral("A")), slot(QStringLiteral("B"), false)}));
    store.setValue(QStringLiteral("recentEmojis"), json({QStringLiteral("\U0001F600"), 3, QStringLiteral("\U0001F389")}));
    {
        // The inner block ends this object before the store is read again, so the second one can
        // only know what is in the store.
        UserPreferences prefs(store);
        // Stops the test when the count is wrong, because at() below needs both elements.
        ASSERT_EQ(prefs.customRewriteTones().size(), 2);
        EXPECT_EQ(prefs.customRewriteTones().at(0).id, QStringLiteral("calm"));
        EXPECT_EQ(prefs.customRewriteTones().at(1).id, QStringLiteral("bold"));
        ASSERT_EQ(prefs.customPaletteSlots().size(), 1);
        EXPECT_EQ(prefs.customPaletteSlots().at(0).name, QStringLiteral("A"));
        EXPECT_EQ(prefs.customPaletteSlots().at(0).accentHex, 0xC77A3Fu);
        EXPECT_EQ(prefs.recentEmojis(), (QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\U0001F389")}));
        prefs.persist();
    }
    const UserPreferences reloaded(store);
    // Had persist() written the lists back empty, these sizes would be 0.
    EXPECT_EQ(reloaded.customRewriteTones().size(), 2);
    EXPECT_EQ(reloaded.customPaletteSlots().size(), 1);
    EXPECT_EQ(reloaded.recentEmojis().size(), 2);
}

TEST(PreferenceLists, RecordsAreWrittenWithTheirMembersInFieldOrder)
{
    auto& store = testplatform::defaults();
    // QJsonObject sorts its members by name, so these stored bytes begin with displayName. The
    // expected output begins with id, which shows that persist() wrote the record anew in its own
    // order.
    const QByteArray tones = json({tone(QStringLiteral("calm"))});
    store.setValue(QStringLiteral("customRewriteTones"), tones);
    UserPreferences prefs(store);
    // Three details are tested at once: the lower-case UUID must come out in upper case, the
    // quotes in the name must be escaped, and 0xFFFFFFFF must be written as 4294967295 and not as
    // a negative number.
    prefs.setCustomPaletteSlots({CustomPaletteSlot{QUuid(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
                                                   QStringLiteral("Dusk \"1\""), 1, 2, 3, 0xFFFFFFFF}});
    prefs.persist();
    EXPECT_EQ(store.object(QStringLiteral("customRewriteTones")).toByteArray(),
              QByteArray(R"([{"id":"calm","displayName":"CALM","systemPrompt":"Say it like calm","isBuiltIn":false}])"));
    EXPECT_EQ(store.object(QStringLiteral("customPaletteSlots")).toByteArray(),
              QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Dusk \"1\"","panelHex":1,"keyHex":2,)"
                         R"("inkHex":3,"accentHex":4294967295}])"));
}

TEST(PreferenceLists, RecordDecodingRejectsMissingWrongAndOutOfRangeMembers)
{
    struct Case
    {
        const char* name;
        QJsonObject object;
        bool decodes;
    };
    // Both helpers take the object by value, so each case starts from an unchanged good record.
    auto without = [](QJsonObject o, const char* k) { o.remove(QString::fromLatin1(k)); return o; };
    auto with = [](QJsonObject o, const char* k, QJsonValue v) { o.insert(QString::fromLatin1(k), v); return o; };
    const QJsonObject goodSlot = slot(QStringLiteral("A"));
    // A colour must be a whole number from 0 to 4294967295. The value 4294967296.0 is 2 to the
    // power of 32, one past the end, and is refused instead of being cut down. Digits in a string
    // are refused too. A lower-case id decodes, although ids are written in upper case.
    const std::vector<Case> slots{
        {"complete", goodSlot, true},
        {"no accent", without(goodSlot, "accentHex"), false},
        {"no name", without(goodSlot, "name"), false},
        {"hex as text", with(goodSlot, "keyHex", QStringLiteral("16777215")), false},
        {"negative hex", with(goodSlot, "keyHex", -1), false},
        {"fractional hex", with(goodSlot, "keyHex", 1.5), false},
        {"hex over 32 bits", with(goodSlot, "keyHex", 4294967296.0), false},
        {"id not a UUID", with(goodSlot, "id", QStringLiteral("slot-1")), false},
        {"lower-case id", with(goodSlot, "id", QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), true},
    };
    for (const auto& c : slots) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomPaletteSlot::fromJson(c.object).has_value(), c.decodes);
    }
    const QJsonObject goodTone = tone(QStringLiteral("calm"));
    // No conversion between kinds takes place here: 1 does not stand for true, and null does not
    // stand for an empty prompt.
    const std::vector<Case> tones{
        {"complete", goodTone, true},
        {"no isBuiltIn", without(goodTone, "isBuiltIn"), false},
        {"no id", without(goodTone, "id"), false},
        {"isBuiltIn as number", with(goodTone, "isBuiltIn", 1), false},
        {"prompt as null", with(goodTone, "systemPrompt", QJsonValue()), false},
    };
    for (const auto& c : tones) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomRewriteTone::fromJson(c.object).has_value(), c.decodes);
    }
}
