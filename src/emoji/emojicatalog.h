#pragma once

#include "emoji/emojicategory.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The emoji picker's categories and search, read from the embedded "emoji-data" JSON file.
//
// The file is read once per process, on first use, and never again; the result never changes.
// A file that is missing or does not decode as an array of complete records gives an empty
// catalog, silently. Main thread only.
class EmojiCatalog
{
public:
    EmojiCatalog() = delete;

    // One element of the data file, members named as in the file.
    struct EmojiDataRecord
    {
        QString name;
        QString unified;
        QString short_name;
        QStringList short_names;
        QString category;
        qint64 sort_order = 0;
    };

    struct SearchEntry
    {
        QString emoji;
        // name, short_name, then every short name with "_" as " "; not lower-cased.
        QStringList terms;
        QString categoryID;
    };

    struct CategorySpec
    {
        QStringView id;
        QStringView title;
        // The data file's "category" value.
        QStringView source;
    };

    struct Loaded
    {
        QList<EmojiCategory> categories;
        QList<SearchEntry> searchIndex;
    };

    // The nine categories in tab order.
    [[nodiscard]] static const QList<CategorySpec>& categorySpecs();

    // Loaded categories in tab order, empty ones left out.
    [[nodiscard]] static const QList<EmojiCategory>& categories();

    // A query that is not blank searches the whole catalog (each emoji once, in file order);
    // a blank one gives the category's emoji, or nothing for an unknown id such as "recent".
    [[nodiscard]] static QStringList emojisForDisplay(const QString& searchQuery, const QString& categoryID);

    // The same over a given catalog (the data of the two above is `loaded()`).
    [[nodiscard]] static QStringList emojisForDisplay(const Loaded& catalog, const QString& searchQuery,
                                                      const QString& categoryID);

    // The process-wide catalog, loaded on first use.
    [[nodiscard]] static const Loaded& loaded();

    // Builds a catalog from the bytes of a data file; empty when they do not decode.
    [[nodiscard]] static Loaded loadCatalog(const QByteArray& json);

    // The emoji of a "unified" value ("1F1E9-1F1EA"); nothing when a piece is not a hex Unicode
    // scalar value or there are no pieces.
    [[nodiscard]] static std::optional<QString> glyph(const QString& unified);

    // `query` must already be trimmed and lower-cased.
    [[nodiscard]] static bool matchesQuery(const QString& query, const SearchEntry& entry);

    // Decodes the whole file, or nothing when one element is incomplete or of the wrong type.
    [[nodiscard]] static std::optional<QList<EmojiDataRecord>> decode(const QByteArray& json);
};
