/*
 * Checks how emoji records in JSON become a catalog of categories and a search index, and how
 * queries read that catalog. Two helpers build the JSON in memory, so a test states exactly which
 * records it loads; the bytes go through loadCatalog and the result is handed to emojisForDisplay.
 * Loading is judged by what it keeps, drops or rejects as a whole, searching by the order of the
 * result as well as its content. The last test uses the calls that take no catalog argument and so
 * runs on the data built into the program.
 */
#include "emoji/emojicatalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Gives a complete record unless a test breaks it afterwards. With no short names passed,
// short_name falls back to the name and short_names is an empty array.
QJsonObject record(const QString& unified, const QString& category, int sortOrder,
                   const QString& name = QStringLiteral("thing"),
                   const QStringList& shortNames = {})
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("unified"), unified},
        {QStringLiteral("short_name"), shortNames.value(0, name)},
        {QStringLiteral("short_names"), QJsonArray::fromStringList(shortNames)},
        {QStringLiteral("category"), category},
        {QStringLiteral("sort_order"), sortOrder},
    };
}

QByteArray file(const QJsonArray& records)
{
    return QJsonDocument(records).toJson();
}

// Code points above U+FFFF become a surrogate pair, so u(0x1F600) is one emoji but a QString of
// size 2.
QString u(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

const QString smileys = QStringLiteral("Smileys & Emotion");
const QString flags = QStringLiteral("Flags");

} // namespace

TEST(EmojiCatalog, GlyphFromUnified)
{
    struct Case { const char* unified; std::optional<QString> expected; };
    // Empty parts between hyphens are skipped, yet at least one code point must remain, so "---"
    // gives nothing. D83D is a surrogate and 110000 lies one past the last code point, 10FFFF. The
    // "+" and "0x" forms are here because common number parsers accept them in base 16; a part may
    // hold hex digits only.
    const Case cases[] = {
        {"1F600", u(0x1F600)},
        {"1f600", u(0x1F600)},
        {"1F1E9-1F1EA", u(0x1F1E9) + u(0x1F1EA)},
        {"-1F1E9--1F1EA-", u(0x1F1E9) + u(0x1F1EA)},
        {"D83D", std::nullopt},
        {"110000", std::nullopt},
        {"10FFFF", u(0x10FFFF)},
        {"", std::nullopt},
        {"---", std::nullopt},
        {"1F60G", std::nullopt},
        {"+1F6", std::nullopt},
        {"0x1F6", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unified);
        EXPECT_EQ(EmojiCatalog::glyph(QString::fromLatin1(c.unified)), c.expected);
    }
}

TEST(EmojiCatalog, CategoriesInTableOrderSortedStablyUnknownSourcesDropped)
{
    // Three of the eight records are dropped one by one: "Component" has no category, "food &
    // drink" differs in case from the known name, and D800 is no character. The smileys sort as 1,
    // 5, 5, 9; the two fives keep their file order, 1F600 before 1F602, and the repeated 1F600
    // stays. Flags come second although their record is first in the file.
    const auto catalog = EmojiCatalog::loadCatalog(file({
        record(QStringLiteral("1F1E9-1F1EA"), flags, 2),
        record(QStringLiteral("1F600"), smileys, 5),
        record(QStringLiteral("1F601"), smileys, 1),
        record(QStringLiteral("1F602"), smileys, 5),
        record(QStringLiteral("1F3FB"), QStringLiteral("Component"), 1),
        record(QStringLiteral("1F34E"), QStringLiteral("food & drink"), 1),
        record(QStringLiteral("D800"), QStringLiteral("Objects"), 1),
        record(QStringLiteral("1F600"), smileys, 9),
    }));
    ASSERT_EQ(catalog.categories.size(), 2);
    EXPECT_EQ(catalog.categories[0],
              (EmojiCategory{QStringLiteral("smileys"), QStringLiteral("Smileys"),
                             {u(0x1F601), u(0x1F600), u(0x1F602), u(0x1F600)}}));
    EXPECT_EQ(catalog.categories[1].id, QStringLiteral("flags"));
    EXPECT_EQ(catalog.categories[1].title, QStringLiteral("Flags"));
    // One index entry for each record kept: four smileys, counting the repeated 1F600, and one
    // flag.
    EXPECT_EQ(catalog.searchIndex.size(), 5);
    // Dropped records are found by nothing.
    EXPECT_TRUE(EmojiCatalog::emojisForDisplay(catalog, QStringLiteral("1F3FB"), {}).isEmpty());
    EXPECT_FALSE(EmojiCatalog::emojisForDisplay(catalog, u(0x1F34E), {}).contains(u(0x1F34E)));
}

// A malformed field is treated more strictly than an unknown category or an impossible code point:
// it rejects the whole input, not just its record. The first case shows this, as the good 1F601
// beside the bad record is lost too.
TEST(EmojiCatalog, OneIncompleteRecordEmptiesTheCatalog)
{
    QJsonObject noSortOrder = record(QStringLiteral("1F600"), smileys, 1);
    noSortOrder.remove(QStringLiteral("sort_order"));
    QJsonObject nullName = record(QStringLiteral("1F600"), smileys, 1);
    nullName.insert(QStringLiteral("name"), QJsonValue::Null);
    QJsonObject fractional = record(QStringLiteral("1F600"), smileys, 1);
    fractional.insert(QStringLiteral("sort_order"), 1.5);
    QJsonObject badShortNames = record(QStringLiteral("1F600"), smileys, 1);
    badShortNames.insert(QStringLiteral("short_names"), QJsonArray{1});
    // Each record breaks a single field, so a failure points at the check for that field. The
    // top-level object is a valid record that merely lacks the array around it.
    const struct { const char* name; QByteArray bytes; } cases[] = {
        {"no sort_order", file({record(QStringLiteral("1F601"), smileys, 1), noSortOrder})},
        {"null name", file({nullName})},
        {"fractional sort_order", file({fractional})},
        {"number in short_names", file({badShortNames})},
        {"object at top level", QJsonDocument(record(QStringLiteral("1F600"), smileys, 1)).toJson()},
        {"not JSON", QByteArray("[{")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto catalog = EmojiCatalog::loadCatalog(c.bytes);
        EXPECT_TRUE(catalog.categories.isEmpty());
        EXPECT_TRUE(catalog.searchIndex.isEmpty());
    }
}

TEST(EmojiCatalog, SearchAndBlankQueries)
{
    const QString grin = u(0x1F600), cat = u(0x1F431), a = u(0x1F170), de = u(0x1F1E9) + u(0x1F1EA),
                  fr = u(0x1F1EB) + u(0x1F1F7);
    const auto catalog = EmojiCatalog::loadCatalog(file({
        record(QStringLiteral("1F600"), smileys, 1, QStringLiteral("grinning face"),
               {QStringLiteral("grinning_face"), QStringLiteral("grin")}),
        record(QStringLiteral("1F431"), QStringLiteral("Animals & Nature"), 1, QStringLiteral("cat face")),
        record(QStringLiteral("1F170"), QStringLiteral("Symbols"), 1, QStringLiteral("A button"),
               {QStringLiteral("a")}),
        record(QStringLiteral("1F1E9-1F1EA"), flags, 2, QStringLiteral("flag: Germany")),
        record(QStringLiteral("1F1EB-1F1F7"), flags, 1, QStringLiteral("flag: France")),
        record(QStringLiteral("1F600"), smileys, 2, QStringLiteral("grinning again")),
    }));
    // A term matches when it contains the query or the query contains it: "zzz cat face zzz" finds
    // the cat through its whole name. The query is trimmed and compared without regard to case,
    // the category is ignored while searching, and grin appears once although two records carry
    // it. Matches keep file order, so de precedes fr; a blank query lists the category by
    // sort_order instead, so fr precedes de.
    const struct { const char* query; const char* category; QStringList expected; } cases[] = {
        // The one-letter term "a" is contained in every query holding an "a".
        {"  GRIN\n", "", {grin}},
        {"grinning face", "", {grin, a}},
        {"grinning_face", "", {grin, a}},
        // The category title "Flags" finds every flag, in file order.
        {"flag", "", {a, de, fr}},
        {"FLAG", "smileys", {a, de, fr}},
        {"xyz", "", {}},
        {"zzz cat face zzz", "", {cat, a}},
        {"face", "", {grin, cat, a}},
        {"   ", "flags", {fr, de}},
        {"", "recent", {}},
        {"", "nonsense", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(EmojiCatalog::emojisForDisplay(catalog, QString::fromUtf8(c.query),
                                                 QString::fromUtf8(c.category)),
                  c.expected);
    }
    // The emoji itself finds it.
    EXPECT_EQ(EmojiCatalog::emojisForDisplay(catalog, cat, {}), QStringList{cat});
}

TEST(EmojiCatalog, GeneratedDataIsEmbedded)
{
    // "recent" is not among these nine, since it comes from the user's settings and not from the
    // data.
    const auto& categories = EmojiCatalog::categories();
    ASSERT_EQ(categories.size(), 9);
    QStringList ids;
    for (const auto& c : categories)
        ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("smileys"), QStringLiteral("people"),
                                QStringLiteral("animals"), QStringLiteral("food"),
                                QStringLiteral("travel"), QStringLiteral("activities"),
                                QStringLiteral("objects"), QStringLiteral("symbols"),
                                QStringLiteral("flags")}));
    EXPECT_EQ(categories.first().emojis.first(), u(0x1F600));
    // Skin-tone variants are not separate emoji.
    for (const auto& c : categories)
        for (const QString& e : c.emojis)
            for (const char32_t scalar : e.toUcs4())
                ASSERT_FALSE(scalar >= 0x1F3FB && scalar <= 0x1F3FF) << qPrintable(e);
    EXPECT_TRUE(EmojiCatalog::emojisForDisplay(QStringLiteral("grinning"), {}).contains(u(0x1F600)));
    // Short names are the CLDR names in lower case joined by "_".
    // ("man", a whole term, is contained in the query as well.)
    EXPECT_EQ(EmojiCatalog::emojisForDisplay(QStringLiteral("flag_germany"), {}),
              (QStringList{u(0x1F468), u(0x1F1E9) + u(0x1F1EA)}));
    // A keycap is one emoji of three code points: the plain "#", U+FE0F and U+20E3.
    EXPECT_TRUE(EmojiCatalog::emojisForDisplay(QStringLiteral("keycap_#"), {}).contains(
        QStringLiteral("#") + u(0xFE0F) + u(0x20E3)));
}
