#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A next-word map: next word → weight (a learned count or a seed score).
using NextWordCounts = QHash<QString, qint64>;
// Context word, or two words joined by U+001E → its next words.
using NgramStore = QHash<QString, NextWordCounts>;

// The English seed n-grams shipped with the application; read-only once built.
struct NgramSeeds
{
    NgramStore bigrams;
    NgramStore trigrams;
    QHash<QString, qint64> unigramRanks; // 0 = most frequent

    [[nodiscard]] bool isEmpty() const { return bigrams.isEmpty() && trigrams.isEmpty() && unigramRanks.isEmpty(); }

    // The seed score of position `index` in a next-word list: 100, 90, ... down to 30.
    [[nodiscard]] static qint64 scoreForPosition(qsizetype index);

    // From the JSON document {"unigrams": [...], "bigrams": {...}, "trigrams": {...}}; none when
    // it is not such a document.
    [[nodiscard]] static std::optional<NgramSeeds> fromJson(const QByteArray& json);
    // From the raw DEFLATE stream of that document.
    [[nodiscard]] static std::optional<NgramSeeds> fromDeflate(const QByteArray& deflated);

    // Raw DEFLATE (no zlib or gzip header), both directions. None on a bad stream.
    [[nodiscard]] static std::optional<QByteArray> inflateRaw(const QByteArray& deflated);
    [[nodiscard]] static QByteArray deflateRaw(const QByteArray& data);
};

// The separator of a trigram context key.
inline constexpr QChar kTrigramKeySeparator = QChar(0x1E);

[[nodiscard]] inline QString trigramKey(const QString& first, const QString& second)
{
    return first + kTrigramKeySeparator + second;
}
