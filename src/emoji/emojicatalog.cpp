/*
 * Turns the emoji JSON embedded as a Qt resource into categories for browsing and an index for
 * searching. The first access loads it once into a shared static catalog: decode() validates the
 * records, glyph() builds each emoji's text, and loadCatalog() groups and sorts them.
 * emojisForDisplay() then answers from that catalog, by search when the query has text and by
 * category otherwise. The category table links the source names in the data to the identifiers and
 * titles used here.
 */
#include "emoji/emojicatalog.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initEmojiDataResource()
{
    // The resource lives in a static library: nothing else references its initializer.
    Q_INIT_RESOURCE(emojidata);
}

namespace {

const QString& dataPath()
{
    static const QString path = QStringLiteral(":/emoji/emoji-data.json");
    return path;
}

std::optional<QString> stringMember(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> integerMember(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // JSON numbers arrive as doubles. The bound lies just below 2^53, so an accepted value
    // converts to qint64 exactly; 12 passes, 12.5 does not.
    const double d = v.toDouble();
    // A fractional or out-of-range number does not decode as an integer.
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// One item that is not a string rejects the whole array, rather than being dropped from it.
std::optional<QStringList> stringArrayMember(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

// The pointer refers into a static hash that is not modified after it is built, so it stays valid
// for later callers. An unknown identifier gives null.
const QString* titleOf(const QString& categoryID)
{
    static const QHash<QString, QString> titles = [] {
        QHash<QString, QString> h;
        for (const auto& spec : EmojiCatalog::categorySpecs())
            h.insert(spec.id.toString(), spec.title.toString());
        return h;
    }();
    const auto it = titles.constFind(categoryID);
    return it == titles.constEnd() ? nullptr : &it.value();
}

} // namespace

const QList<EmojiCatalog::CategorySpec>& EmojiCatalog::categorySpecs()
{
    // The order here is the order of the categories in the catalog. The third field must equal the
    // category text in the data, or its records are skipped.
    static const QList<CategorySpec> specs{
        {u"smileys", u"Smileys", u"Smileys & Emotion"},
        {u"people", u"People", u"People & Body"},
        {u"animals", u"Animals", u"Animals & Nature"},
        {u"food", u"Food", u"Food & Drink"},
        {u"travel", u"Travel", u"Travel & Places"},
        {u"activities", u"Activities", u"Activities"},
        {u"objects", u"Objects", u"Objects"},
        {u"symbols", u"Symbols", u"Symbols"},
        {u"flags", u"Flags", u"Flags"},
    };
    return specs;
}

const EmojiCatalog::Loaded& EmojiCatalog::loaded()
{
    // call_once lets concurrent first callers wait for a single load. If the resource cannot be
    // opened, the catalog stays empty and later calls do not try again.
    static std::once_flag once;
    static Loaded catalog;
    std::call_once(once, [] {
        initEmojiDataResource();
        QFile file(dataPath());
        if (file.open(QIODevice::ReadOnly))
            catalog = loadCatalog(file.readAll());
    });
    return catalog;
}

const QList<EmojiCategory>& EmojiCatalog::categories()
{
    return loaded().categories;
}

QStringList EmojiCatalog::emojisForDisplay(const QString& searchQuery, const QString& categoryID)
{
    return emojisForDisplay(loaded(), searchQuery, categoryID);
}

QStringList EmojiCatalog::emojisForDisplay(const Loaded& catalog, const QString& searchQuery,
                                           const QString& categoryID)
{
    // A query of spaces alone counts as empty and shows the category. Lowercasing here is what
    // matchesQuery() expects of its argument.
    const QString query = searchQuery.trimmed().toLower();
    if (!query.isEmpty()) {
        QStringList out;
        // Two records can yield the same emoji; the first match keeps its place. Results follow
        // the order of the records in the data, not sort_order.
        QSet<QString> seen;
        for (const SearchEntry& entry : catalog.searchIndex) {
            if (!matchesQuery(query, entry) || seen.contains(entry.emoji))
                continue;
            seen.insert(entry.emoji);
            out.append(entry.emoji);
        }
        return out;
    }
    for (const EmojiCategory& category : catalog.categories)
        if (category.id == categoryID)
            return category.emojis;
    return {};
}

// All or nothing: a single record with a missing or mistyped member fails the decode, and
// loadCatalog() then returns an empty catalog.
std::optional<QList<EmojiCatalog::EmojiDataRecord>> EmojiCatalog::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<EmojiDataRecord> records;
    records.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        const auto name = stringMember(o, QLatin1StringView("name"));
        const auto unified = stringMember(o, QLatin1StringView("unified"));
        const auto shortName = stringMember(o, QLatin1StringView("short_name"));
        const auto shortNames = stringArrayMember(o, QLatin1StringView("short_names"));
        const auto category = stringMember(o, QLatin1StringView("category"));
        const auto sortOrder = integerMember(o, QLatin1StringView("sort_order"));
        if (!name || !unified || !shortName || !shortNames || !category || !sortOrder)
            return std::nullopt;
        records.append({*name, *unified, *shortName, *shortNames, *category, *sortOrder});
    }
    return records;
}

EmojiCatalog::Loaded EmojiCatalog::loadCatalog(const QByteArray& json)
{
    const auto records = decode(json);
    if (!records)
        return {};

    QHash<QString, QString> idBySource;
    for (const CategorySpec& spec : categorySpecs())
        idBySource.insert(spec.source.toString(), spec.id.toString());

    // Collects per category first, because the records may come in any order and sorting needs the
    // complete list.
    QHash<QString, QList<std::pair<qint64, QString>>> listsByID;
    Loaded out;
    for (const EmojiDataRecord& record : *records) {
        const auto id = idBySource.constFind(record.category);
        if (id == idBySource.constEnd())
            continue;
        const auto emoji = glyph(record.unified);
        if (!emoji)
            continue;
        listsByID[*id].append({record.sort_order, *emoji});
        // The short name is indexed as written, while the variants below get spaces for
        // underscores, so "red_heart" among them is found by typing "red heart".
        SearchEntry entry{*emoji, {record.name, record.short_name}, *id};
        for (const QString& s : record.short_names)
            entry.terms.append(QString(s).replace(u'_', u' '));
        out.searchIndex.append(std::move(entry));
    }

    for (const CategorySpec& spec : categorySpecs()) {
        // value() returns an empty list for a category without usable records, which is then left
        // out of the catalog.
        auto pairs = listsByID.value(spec.id.toString());
        if (pairs.isEmpty())
            continue;
        // Stable, so records with equal sort_order keep the order they have in the data.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        EmojiCategory category{spec.id.toString(), spec.title.toString(), {}};
        category.emojis.reserve(pairs.size());
        for (const auto& pair : pairs)
            category.emojis.append(pair.second);
        out.categories.append(std::move(category));
    }
    return out;
}

// Converts code points in hex joined by "-" to text: "1F44D-1F3FD" gives two code points, stored
// as four UTF-16 units. One bad piece rejects the whole emoji, while empty pieces from doubled
// hyphens are ignored.
std::optional<QString> EmojiCatalog::glyph(const QString& unified)
{
    const QStringList pieces = unified.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    QString out;
    for (const QString& piece : pieces) {
        // Hex digits only: toUInt would also take a sign, spaces or a "0x" prefix.
        if (piece.size() > 8)
            return std::nullopt;
        for (const QChar c : piece)
            if (c.unicode() > 0x7F || !std::isxdigit(c.unicode()))
                return std::nullopt;
        bool ok = false;
        const uint scalar = piece.toUInt(&ok, 16);
        // Past 10FFFF there are no Unicode code points, and D800 to DFFF are surrogate halves that
        // do not stand for characters by themselves.
        if (!ok || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return std::nullopt;
        const char32_t c32 = scalar;
        out.append(QString::fromUcs4(&c32, 1));
    }
    return out;
}

// Expects a lowercased, non-empty query; an empty one would be contained in every title and match
// everything.
bool EmojiCatalog::matchesQuery(const QString& query, const SearchEntry& entry)
{
    // A title match brings in the whole category: "foo" lists everything under Food.
    if (const QString* title = titleOf(entry.categoryID); title && title->toLower().contains(query))
        return true;
    for (const QString& term : entry.terms) {
        // An empty term would be "contained" in every query.
        if (term.isEmpty())
            continue;
        // Tested both ways, so the partial "hear" finds the term "heart", and so does the longer
        // "hearts".
        const QString lower = term.toLower();
        if (lower.contains(query) || query.contains(lower))
            return true;
    }
    // Lets an emoji typed or pasted into the search find itself.
    return entry.emoji.contains(query);
}
