#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

// A next-word map: next word → weight (a learned count or a seed score).
using NextWordCounts = QHash<QString, qint64>;
// Context word, or two words joined by U+001E → its next words.
using NgramStore = QHash<QString, NextWordCounts>;

class NgramSeeds;

// A run of word ids (or text ranks) of the seeds: 16 bits each while the seeds hold at most
// 65,536 words, as the shipped ones do, else 32. They take most of the seeds' memory.
class SeedIds
{
public:
    SeedIds() = default;
    SeedIds(const quint16* narrow, const quint32* wide, size_t size) : m_narrow(narrow), m_wide(wide), m_size(size) {}

    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] quint32 operator[](size_t i) const { return m_narrow ? m_narrow[i] : m_wide[i]; }
    [[nodiscard]] SeedIds subspan(size_t from, size_t count) const
    {
        return {m_narrow ? m_narrow + from : nullptr, m_wide ? m_wide + from : nullptr, count};
    }

private:
    const quint16* m_narrow = nullptr;
    const quint32* m_wide = nullptr;
    size_t m_size = 0;
};

// The storage behind SeedIds.
class SeedIdColumn
{
public:
    // Keeps `ids`, in 16 bits each when `narrow` (every id is then below 65,536).
    void assign(std::vector<quint32>&& ids, bool narrow);
    [[nodiscard]] SeedIds all() const
    {
        return m_isNarrow ? SeedIds(m_narrow.data(), nullptr, m_narrow.size()) : SeedIds(nullptr, m_wide.data(), m_wide.size());
    }
    [[nodiscard]] size_t size() const { return m_isNarrow ? m_narrow.size() : m_wide.size(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] quint32 operator[](size_t i) const { return m_isNarrow ? m_narrow[i] : m_wide[i]; }
    [[nodiscard]] qsizetype heapBytes() const
    {
        return qsizetype(m_narrow.capacity() * sizeof(quint16) + m_wide.capacity() * sizeof(quint32));
    }

private:
    std::vector<quint16> m_narrow;
    std::vector<quint32> m_wide;
    bool m_isNarrow = false;
};

// One seed next-word list, best first: a view into the seeds that made it.
class SeedNextWords
{
public:
    SeedNextWords() = default;
    SeedNextWords(const NgramSeeds* seeds, SeedIds ids, std::span<const quint8> positions,
                  std::span<const quint16> byText)
        : m_seeds(seeds), m_ids(ids), m_positions(positions), m_byText(byText)
    {
    }

    [[nodiscard]] qsizetype size() const { return qsizetype(m_ids.size()); }
    [[nodiscard]] bool isEmpty() const { return m_ids.empty(); }
    [[nodiscard]] QStringView word(qsizetype i) const;
    [[nodiscard]] qint64 score(qsizetype i) const;
    // The list as a map, for callers that merge it with learned counts.
    [[nodiscard]] NextWordCounts toCounts() const;

    // The places of the words that begin with `prefix` (the seeds hold their words in lower
    // case, so pass a lower-cased prefix), in the words' text order. A long list is visited
    // only where it can match instead of from end to end.
    [[nodiscard]] std::span<const quint16> placesWithPrefix(QStringView prefix) const;
    // The place of `word` in the list; none when the list lacks it.
    [[nodiscard]] std::optional<qsizetype> placeOf(QStringView word) const;
    // The same by the word's place in the seeds' text order (NgramSeeds::textRank).
    [[nodiscard]] std::optional<qsizetype> placeOfRank(quint32 textRank) const;
    // The text rank of the word at `place`.
    [[nodiscard]] quint32 textRank(qsizetype place) const;

private:
    const NgramSeeds* m_seeds = nullptr;
    SeedIds m_ids;
    std::span<const quint8> m_positions;
    std::span<const quint16> m_byText; // places in the words' text order
};

// The English seed n-grams shipped with the application; read-only once built.
//
// Every word is stored once, in lower case: one UTF-16 buffer, an integer id per word (the ranked words first,
// so a ranked word's id is its rank), and the next-word lists as runs of ids. The nested hash
// maps of strings this replaces took forty times the memory.
class NgramSeeds
{
public:
    using WordId = quint32;

    [[nodiscard]] bool isEmpty() const { return m_unigramCount == 0 && m_bigramContexts == 0 && m_trigramKeys.empty(); }

    // Words in the frequency list; ids 0 .. unigramCount()-1 are they, most frequent first.
    [[nodiscard]] qsizetype unigramCount() const { return m_unigramCount; }
    [[nodiscard]] QStringView word(WordId id) const;
    // A word's place among all words in text order; none for a word the seeds lack.
    [[nodiscard]] std::optional<quint32> textRank(QStringView word) const;
    // The rank of a listed word (0 = most frequent), none for words not in the list.
    [[nodiscard]] std::optional<qint64> unigramRank(QStringView word) const;
    [[nodiscard]] bool hasUnigram(QStringView word) const { return unigramRank(word).has_value(); }
    // The listed words with their ranks, for consumers that keep their own index.
    [[nodiscard]] QHash<QString, qint64> unigramRankMap() const;

    [[nodiscard]] SeedNextWords bigramNext(QStringView prior) const;
    [[nodiscard]] SeedNextWords trigramNext(QStringView first, QStringView second) const;
    [[nodiscard]] qsizetype bigramContextCount() const { return m_bigramContexts; }
    [[nodiscard]] qsizetype trigramContextCount() const { return qsizetype(m_trigramKeys.size()); }

    // What the seeds hold on the heap, in bytes (the containers' capacities).
    [[nodiscard]] qsizetype heapBytes() const;

    // The seed score of position `index` in a next-word list: 100, 90, ... down to 30.
    [[nodiscard]] static qint64 scoreForPosition(qsizetype index);

    // From the JSON document {"unigrams": [...], "bigrams": {...}, "trigrams": {...}}; none when
    // it is not such a document.
    [[nodiscard]] static std::optional<NgramSeeds> fromJson(const QByteArray& json);
    // From the raw DEFLATE stream of that document.
    [[nodiscard]] static std::optional<NgramSeeds> fromDeflate(const QByteArray& deflated);

    // The most next words a list keeps; a longer list is cut there.
    static constexpr qsizetype maxListLength = 65535;

    // Raw DEFLATE (no zlib or gzip header), both directions. None on a bad stream.
    [[nodiscard]] static std::optional<QByteArray> inflateRaw(const QByteArray& deflated);
    [[nodiscard]] static QByteArray deflateRaw(const QByteArray& data);

private:
    friend class SeedNextWords;
    friend class NgramSeedsBuilder;

    [[nodiscard]] std::optional<WordId> find(QStringView word) const;
    [[nodiscard]] SeedNextWords listAt(const std::vector<quint32>& starts, qsizetype slot, const SeedIdColumn& ids,
                                       const std::vector<quint8>& positions,
                                       const std::vector<quint16>& byText) const;

    QString m_text;                   // every word, back to back
    std::vector<quint32> m_wordStart; // word id → offset in m_text; one more entry closes the last
    SeedIdColumn m_byText;            // ids in text order, for lookups
    SeedIdColumn m_textRank;          // id → its place in m_byText
    // Where the words of each start of two ASCII characters begin in m_byText (see startKey),
    // so that a lookup searches a few hundred words instead of all of them.
    std::vector<quint32> m_startRuns;
    qsizetype m_unigramCount = 0;
    // By id; differs from the id only where the list repeats a word, and is left empty when it
    // never does.
    std::vector<quint32> m_unigramRank;

    // Bigrams by context id: its list is m_bigramNext[m_bigramStart[id] .. m_bigramStart[id + 1]).
    std::vector<quint32> m_bigramStart;
    SeedIdColumn m_bigramNext;
    std::vector<quint8> m_bigramPosition; // the entry's place in its source list (duplicates dropped)
    std::vector<quint16> m_bigramByText;  // per list, its places ordered by their words' text
    qsizetype m_bigramContexts = 0;

    // Trigrams by (first id << 32 | second id), sorted; list i spans m_trigramStart[i .. i + 1).
    std::vector<quint64> m_trigramKeys;
    std::vector<quint32> m_trigramStart;
    SeedIdColumn m_trigramNext;
    std::vector<quint8> m_trigramPosition;
    std::vector<quint16> m_trigramByText;
};

// The separator of a trigram context key.
inline constexpr QChar kTrigramKeySeparator = QChar(0x1E);

[[nodiscard]] inline QString trigramKey(const QString& first, const QString& second)
{
    return first + kTrigramKeySeparator + second;
}
