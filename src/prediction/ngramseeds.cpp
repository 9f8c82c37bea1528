/*
 * Turns a JSON document of ranked words and next-word lists into compact lookup tables, and
 * answers which words follow one or two given words. Loading checks the document, gives each
 * lower-cased word an id, lays the lists end to end in flat arrays and then indexes everything by
 * text; the JSON may arrive as raw deflate data. A query finds word ids by binary search and
 * returns a light view into the arrays. The view points at its seeds, so they must stay in place
 * while it is used. Entries are addressed by place, best first, with a second index in text order
 * for searches.
 */
#include "prediction/ngramseeds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

// Code-unit order, as QStringView's operator< gives it, but inline: lookups compare often.
bool textLess(QStringView a, QStringView b)
{
    return std::u16string_view(a.utf16(), size_t(a.size())) < std::u16string_view(b.utf16(), size_t(b.size()));
}

// A word's first two characters as one number, in text order: a one-letter word comes before
// the longer words of its letter, and every start beyond ASCII shares the last slots.
constexpr size_t startKeys = 128 * 128 + 1;
// The key never falls as words go up in text order, which find() depends on. "t" gives 116 * 128 =
// 14848 and "the" gives 14848 + 104 = 14952. A second character beyond ASCII is capped at 14848 +
// 128, the slot of "u", which keeps the order because "u" sorts after all such words.
size_t startKey(QStringView word)
{
    if (word.isEmpty())
        return 0;
    const size_t first = word.at(0).unicode();
    if (first >= 128)
        return startKeys - 1;
    const size_t second = word.size() > 1 ? word.at(1).unicode() : 0;
    return first * 128 + std::min<size_t>(second, 128);
}

} // namespace

// Lays the parsed document out in the seeds' flat arrays. Words are interned in two passes so
// that every id is known before the per-id tables are sized.
class NgramSeedsBuilder
{
public:
    explicit NgramSeedsBuilder(NgramSeeds& seeds) : m_seeds(seeds) {}

    // Gives each lower-cased word one id, in order of first sight. While building, m_wordStart has
    // one start per word and no closing entry, so its size is the next free id. Once finish() has
    // added the closing entry, nothing more may be interned.
    NgramSeeds::WordId intern(const QString& text)
    {
        const QString word = text.toLower();
        const auto it = m_ids.constFind(word);
        if (it != m_ids.cend())
            return *it;
        const auto id = NgramSeeds::WordId(m_seeds.m_wordStart.size());
        m_seeds.m_wordStart.push_back(quint32(m_seeds.m_text.size()));
        m_seeds.m_text += word;
        m_ids.insert(word, id);
        return id;
    }

    // Returns false when any member is not a list of strings.
    static bool isContextObject(const QJsonValue& value)
    {
        // A member missing from the document arrives as an undefined value and fails here, so a
        // document without bigrams must still carry an empty object.
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isArray())
                return false;
            const QJsonArray list = it.value().toArray();
            for (const QJsonValue& word : list)
                if (!word.isString())
                    return false;
        }
        return true;
    }

    // One context's next words before they are laid flat; ids and positions run in parallel.
    struct List
    {
        // One word id for a bigram context, or two ids in the high and low 32 bits for a trigram
        // context.
        quint64 key = 0;
        std::vector<NgramSeeds::WordId> ids;
        std::vector<quint8> positions;
    };

    // A context's next words: empty words and repeats dropped, each keeping its source place.
    List readList(quint64 key, const QJsonArray& words)
    {
        List list;
        list.key = key;
        // The limit counts words kept, not words read. From "", "a", "a", "b" the list keeps "a"
        // and "b" with positions 1 and 3, which score 90 and 70.
        for (qsizetype i = 0; i < words.size() && qsizetype(list.ids.size()) < NgramSeeds::maxListLength; ++i) {
            const QString word = words[i].toString();
            if (word.isEmpty())
                continue;
            const NgramSeeds::WordId id = intern(word);
            if (std::find(list.ids.cbegin(), list.ids.cend(), id) != list.ids.cend())
                continue;
            list.ids.push_back(id);
            // The cap at 255 changes no score, as scores level out at 30 from position 7 on.
            list.positions.push_back(quint8(std::min<qsizetype>(i, std::numeric_limits<quint8>::max())));
        }
        return list;
    }

    // Both arrays must grow together, because one table of starts indexes the two of them.
    static void append(const List& list, std::vector<NgramSeeds::WordId>& ids, std::vector<quint8>& positions)
    {
        ids.insert(ids.end(), list.ids.cbegin(), list.ids.cend());
        positions.insert(positions.end(), list.positions.cbegin(), list.positions.cend());
    }

    // Runs once, after every word is interned and every list appended. It sorts the words, indexes
    // the lists by text and moves the builder's lists into their final columns, so the builder is
    // spent afterwards.
    void finish()
    {
        NgramSeeds& s = m_seeds;
        // Closes the last word. The sort below needs it, since word() reads the start that follows
        // the one asked for.
        s.m_wordStart.push_back(quint32(s.m_text.size()));
        const size_t wordCount = s.m_wordStart.size() - 1;
        std::vector<quint32> byText(wordCount);
        for (NgramSeeds::WordId id = 0; id < wordCount; ++id)
            byText[id] = id;
        std::sort(byText.begin(), byText.end(),
                  [&s](NgramSeeds::WordId a, NgramSeeds::WordId b) { return textLess(s.word(a), s.word(b)); });
        // Counts the words of each start key one slot up and then sums, so that key k's words lie
        // in m_byText from m_startRuns[k] up to m_startRuns[k + 1]. With keys 2, 2 and 5, slots 3
        // and 6 count 2 and 1, and the sums give key 2 the run from 0 to 2 and key 5 the run from
        // 2 to 3.
        s.m_startRuns.assign(startKeys + 1, 0);
        for (const NgramSeeds::WordId id : byText)
            ++s.m_startRuns[startKey(s.word(id)) + 1];
        for (size_t key = 1; key < s.m_startRuns.size(); ++key)
            s.m_startRuns[key] += s.m_startRuns[key - 1];
        // A word's place in text order stands in for its text when lists are sorted or searched.
        std::vector<quint32> textRank(wordCount);
        for (size_t i = 0; i < wordCount; ++i)
            textRank[byText[i]] = quint32(i);
        sortByText(s.m_bigramStart, bigramNext, textRank, s.m_bigramByText);
        sortByText(s.m_trigramStart, trigramNext, textRank, s.m_trigramByText);
        // Ids are settled by now, so the table can go before the columns are copied.
        m_ids = {};

        // Ids and text ranks are both below wordCount, so up to 65536 words fit in 16 bits, the
        // highest number being 65535.
        const bool narrow = wordCount <= size_t(std::numeric_limits<quint16>::max()) + 1;
        s.m_byText.assign(std::move(byText), narrow);
        s.m_textRank.assign(std::move(textRank), narrow);
        s.m_bigramNext.assign(std::move(bigramNext), narrow);
        s.m_trigramNext.assign(std::move(trigramNext), narrow);
        // Without repeats in the source each rank equals its id, and an empty table stands for
        // that. From a, b, a, c the ids are 0, 1, 2 but the ranks 0, 1, 3, so the table stays.
        bool ranksAreIds = true;
        for (size_t id = 0; id < s.m_unigramRank.size() && ranksAreIds; ++id)
            ranksAreIds = s.m_unigramRank[id] == id;
        if (ranksAreIds)
            s.m_unigramRank = {};

        // The arrays grow no further, so the spare room left from filling them is given back.
        s.m_text.squeeze();
        for (auto* v : {&s.m_wordStart, &s.m_startRuns, &s.m_unigramRank, &s.m_bigramStart, &s.m_trigramStart})
            v->shrink_to_fit();
        s.m_bigramPosition.shrink_to_fit();
        s.m_trigramPosition.shrink_to_fit();
        s.m_bigramByText.shrink_to_fit();
        s.m_trigramByText.shrink_to_fit();
        s.m_trigramKeys.shrink_to_fit();
    }

    // Every list's ids back to back, in 32 bits until finish() knows how many words there are.
    std::vector<NgramSeeds::WordId> bigramNext;
    std::vector<NgramSeeds::WordId> trigramNext;

private:
    // Each list's places ordered by their words' text, so the words of a prefix are one run.
    static void sortByText(const std::vector<quint32>& starts, const std::vector<NgramSeeds::WordId>& ids,
                           const std::vector<quint32>& textOrder, std::vector<quint16>& byText)
    {
        byText.resize(ids.size());
        for (size_t list = 0; list + 1 < starts.size(); ++list) {
            const auto first = byText.begin() + starts[list];
            const auto last = byText.begin() + starts[list + 1];
            // Places start at 0 in each list, so they index the list's own span and not the whole
            // array.
            for (auto it = first; it != last; ++it)
                *it = quint16(it - first);
            const NgramSeeds::WordId* listIds = ids.data() + starts[list];
            // Comparing text ranks gives the same order as comparing the words, without reading
            // any text.
            std::sort(first, last, [&](quint16 a, quint16 b) { return textOrder[listIds[a]] < textOrder[listIds[b]]; });
        }
    }

    NgramSeeds& m_seeds;
    // Lower-cased text to id, needed just while building.
    QHash<QString, NgramSeeds::WordId> m_ids;
};

// Keeps the ids in one of the two vectors and empties the other. Narrowing would cut off high bits
// silently, so the caller must know that every id fits in 16 bits.
void SeedIdColumn::assign(std::vector<quint32>&& ids, bool narrow)
{
    m_isNarrow = narrow;
    if (narrow) {
        m_narrow.assign(ids.cbegin(), ids.cend());
        m_wide = {};
    } else {
        m_wide = std::move(ids);
        m_wide.shrink_to_fit();
        m_narrow = {};
    }
    ids = {};
}

// Here i is a place in the list, 0 being the best, and it is not checked against the size.
QStringView SeedNextWords::word(qsizetype i) const
{
    return m_seeds->word(m_ids[size_t(i)]);
}

// Uses the source position and not the place, so a word scores as it stood in the source even
// where entries before it were dropped.
qint64 SeedNextWords::score(qsizetype i) const
{
    return NgramSeeds::scoreForPosition(m_positions[size_t(i)]);
}

// Returns places in text order, not best first. The search cuts each word to the prefix's length,
// so all words of the prefix compare equal to it. With "a", "the", "then", "to" and the prefix
// "th" it stops at "the", and the run ends before "to". An empty prefix yields the whole list.
std::span<const quint16> SeedNextWords::placesWithPrefix(QStringView prefix) const
{
    const auto startsBefore = [this](quint16 place, QStringView key) {
        const QStringView text = word(place);
        return textLess(text.left(key.size()), key);
    };
    const auto first = std::lower_bound(m_byText.begin(), m_byText.end(), prefix, startsBefore);
    auto last = first;
    while (last != m_byText.end() && word(*last).startsWith(prefix))
        ++last;
    return m_byText.subspan(size_t(first - m_byText.begin()), size_t(last - first));
}

// Emptiness is tested first because a default-made list, as returned for an unknown context, has
// no seeds to ask.
std::optional<qsizetype> SeedNextWords::placeOf(QStringView text) const
{
    if (isEmpty())
        return std::nullopt;
    const auto rank = m_seeds->textRank(text);
    return rank ? placeOfRank(*rank) : std::nullopt;
}

// Ranks belong to the seeds and not to one list, so two lists can be merged or searched by the
// same number.
quint32 SeedNextWords::textRank(qsizetype place) const
{
    return m_seeds->m_textRank[m_ids[size_t(place)]];
}

// Works because m_byText orders the places by this very rank. For a word that is missing from this
// list the search stops at a neighbour, hence the equality test.
std::optional<qsizetype> SeedNextWords::placeOfRank(quint32 rank) const
{
    const auto it = std::lower_bound(m_byText.begin(), m_byText.end(), rank,
                                     [this](quint16 place, quint32 key) { return textRank(place) < key; });
    if (it == m_byText.end() || textRank(*it) != rank)
        return std::nullopt;
    return qsizetype(*it);
}

// Copies the words out, so the result does not depend on the seeds staying in place.
NextWordCounts SeedNextWords::toCounts() const
{
    NextWordCounts counts;
    counts.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        counts.insert(word(i).toString(), score(i));
    return counts;
}

// Gives 100 at position 0, 70 at position 3 and 30 from position 7 on. The score must never rise
// with the position: the bound in ModelFallback::contextScores relies on it.
qint64 NgramSeeds::scoreForPosition(qsizetype index)
{
    return std::max<qint64>(100 - 10 * qint64(index), 30);
}

// The next word's start is this word's end, which holds for the last id too thanks to the closing
// entry.
QStringView NgramSeeds::word(WordId id) const
{
    const quint32 start = m_wordStart[id];
    return QStringView(m_text).mid(start, m_wordStart[id + 1] - start);
}

// Matches exactly, so the word must be in lower case like the stored ones. The start key narrows
// the search to one short run of m_byText, and a binary search does the rest.
std::optional<NgramSeeds::WordId> NgramSeeds::find(QStringView word) const
{
    // Must come before m_startRuns is read, as seeds that were never built have no runs.
    if (m_byText.empty())
        return std::nullopt;
    const size_t key = startKey(word);
    size_t first = m_startRuns[key];
    size_t count = m_startRuns[key + 1] - first;
    while (count > 0) { // the first word in the run not before `word`
        const size_t half = count / 2;
        if (textLess(this->word(m_byText[first + half]), word)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // The bound is tested first: when every word of the run is smaller, first lies past the run
    // and perhaps past the whole array.
    if (first == m_startRuns[key + 1] || this->word(m_byText[first]) != word)
        return std::nullopt;
    return m_byText[first];
}

std::optional<quint32> NgramSeeds::textRank(QStringView word) const
{
    const auto id = find(word);
    return id ? std::optional(m_textRank[*id]) : std::nullopt;
}

// Words met only in contexts have ids from m_unigramCount up, so they are known but have no rank.
std::optional<qint64> NgramSeeds::unigramRank(QStringView word) const
{
    const auto id = find(word);
    if (!id || *id >= WordId(m_unigramCount))
        return std::nullopt;
    return m_unigramRank.empty() ? *id : m_unigramRank[*id];
}

QHash<QString, qint64> NgramSeeds::unigramRankMap() const
{
    QHash<QString, qint64> ranks;
    ranks.reserve(m_unigramCount);
    for (WordId id = 0; id < WordId(m_unigramCount); ++id)
        ranks.insert(word(id).toString(), m_unigramRank.empty() ? id : m_unigramRank[id]);
    return ranks;
}

// A slot's entries lie between its start and the next slot's, so starts needs one entry more than
// there are slots. The ids, positions and text order share these offsets.
SeedNextWords NgramSeeds::listAt(const std::vector<quint32>& starts, qsizetype slot, const SeedIdColumn& ids,
                                 const std::vector<quint8>& positions, const std::vector<quint16>& byText) const
{
    const size_t from = starts[size_t(slot)];
    const size_t count = starts[size_t(slot) + 1] - from;
    return SeedNextWords(this, ids.all().subspan(from, count), std::span(positions).subspan(from, count),
                         std::span(byText).subspan(from, count));
}

// Each word id has its own slot, so no second search is needed. A word without next words has two
// equal starts and yields an empty list.
SeedNextWords NgramSeeds::bigramNext(QStringView prior) const
{
    const auto id = find(prior);
    if (!id || m_bigramStart.empty())
        return {};
    return listAt(m_bigramStart, *id, m_bigramNext, m_bigramPosition, m_bigramByText);
}

// Only the stored pairs have slots, so the pair is searched in the sorted keys, and its index
// there is its slot.
SeedNextWords NgramSeeds::trigramNext(QStringView first, QStringView second) const
{
    const auto a = find(first);
    const auto b = a ? find(second) : std::nullopt;
    if (!b)
        return {};
    // Must pack the ids as fromJson does: ids 2 and 5 become 2 * 2^32 + 5.
    const quint64 key = quint64(*a) << 32 | *b;
    const auto it = std::lower_bound(m_trigramKeys.cbegin(), m_trigramKeys.cend(), key);
    if (it == m_trigramKeys.cend() || *it != key)
        return {};
    return listAt(m_trigramStart, it - m_trigramKeys.cbegin(), m_trigramNext, m_trigramPosition, m_trigramByText);
}

// Counts capacity and not size, as that is what is allocated. A table added to the seeds has to be
// added here as well.
qsizetype NgramSeeds::heapBytes() const
{
    const auto bytes = [](const auto& v) { return qsizetype(v.capacity() * sizeof(v[0])); };
    return m_text.capacity() * qsizetype(sizeof(QChar)) + bytes(m_wordStart) + m_byText.heapBytes()
        + m_textRank.heapBytes() + bytes(m_startRuns) + bytes(m_unigramRank) + bytes(m_bigramStart)
        + m_bigramNext.heapBytes() + bytes(m_bigramPosition) + bytes(m_trigramKeys) + bytes(m_trigramStart)
        + m_trigramNext.heapBytes() + bytes(m_trigramPosition) + bytes(m_bigramByText) + bytes(m_trigramByText);
}

// Checks the shape of the whole document before building, so one wrong value refuses all of it and
// no half-filled tables come out.
std::optional<NgramSeeds> NgramSeeds::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue unigramsValue = root.value(QLatin1String("unigrams"));
    const QJsonValue bigramsValue = root.value(QLatin1String("bigrams"));
    const QJsonValue trigramsValue = root.value(QLatin1String("trigrams"));
    if (!unigramsValue.isArray() || !NgramSeedsBuilder::isContextObject(bigramsValue)
        || !NgramSeedsBuilder::isContextObject(trigramsValue))
        return std::nullopt;
    const QJsonArray unigrams = unigramsValue.toArray();
    for (const QJsonValue& word : unigrams)
        if (!word.isString())
            return std::nullopt;

    NgramSeeds seeds;
    NgramSeedsBuilder builder(seeds);
    // The listed words first, so that their ids run 0 .. unigramCount - 1.
    for (qsizetype i = 0; i < unigrams.size(); ++i) {
        // A new word's id equals the number of distinct words so far, which is the size of
        // m_unigramRank; a smaller id marks a repeat.
        const NgramSeeds::WordId id = builder.intern(unigrams[i].toString());
        if (id == seeds.m_unigramRank.size()) // a repeated word keeps its first rank
            seeds.m_unigramRank.push_back(quint32(i));
    }
    // Taken now because the contexts below add words without a rank, and finish() may empty the
    // rank table.
    seeds.m_unigramCount = qsizetype(seeds.m_unigramRank.size());

    std::vector<NgramSeedsBuilder::List> bigrams;
    const QJsonObject bigramObject = bigramsValue.toObject();
    for (auto it = bigramObject.begin(); it != bigramObject.end(); ++it) {
        auto list = builder.readList(builder.intern(it.key()), it.value().toArray());
        if (!list.ids.empty()) // a context that yields no entry is left out
            bigrams.push_back(std::move(list));
    }
    std::vector<NgramSeedsBuilder::List> trigrams;
    const QJsonObject trigramObject = trigramsValue.toObject();
    for (auto it = trigramObject.begin(); it != trigramObject.end(); ++it) {
        const QString key = it.key();
        // Splits at the first separator; a later one stays in the second word.
        const qsizetype split = key.indexOf(kTrigramKeySeparator);
        if (split <= 0 || split == key.size() - 1)
            continue; // not two words: no context could ever ask for it
        const quint64 first = builder.intern(key.left(split));
        const quint64 second = builder.intern(key.mid(split + 1));
        auto list = builder.readList(first << 32 | second, it.value().toArray());
        if (!list.ids.empty())
            trigrams.push_back(std::move(list));
    }

    // Interning is over and the closing start is not added yet, so the size is exactly the number
    // of words.
    const size_t wordCount = seeds.m_wordStart.size();
    std::sort(bigrams.begin(), bigrams.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    seeds.m_bigramStart.reserve(wordCount + 1);
    auto nextBigram = bigrams.cbegin();
    // Every id gets a start, with a list or without, so that bigramNext can index by id. With four
    // words, two entries for id 1 and three for id 3, the starts are 0, 0, 2, 2 and the closing 5.
    for (size_t id = 0; id < wordCount; ++id) {
        seeds.m_bigramStart.push_back(quint32(builder.bigramNext.size()));
        if (nextBigram != bigrams.cend() && nextBigram->key == id)
            NgramSeedsBuilder::append(*nextBigram++, builder.bigramNext, seeds.m_bigramPosition);
    }
    seeds.m_bigramStart.push_back(quint32(builder.bigramNext.size()));
    seeds.m_bigramContexts = qsizetype(bigrams.size());

    std::sort(trigrams.begin(), trigrams.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // The keys go in sorted, as the binary search in trigramNext needs, and each key's start sits
    // at the same index.
    for (const auto& list : trigrams) {
        seeds.m_trigramKeys.push_back(list.key);
        seeds.m_trigramStart.push_back(quint32(builder.trigramNext.size()));
        NgramSeedsBuilder::append(list, builder.trigramNext, seeds.m_trigramPosition);
    }
    seeds.m_trigramStart.push_back(quint32(builder.trigramNext.size()));
    // Comes last, since it needs every word and list and moves the lists out of the builder.
    builder.finish();
    return seeds;
}

std::optional<NgramSeeds> NgramSeeds::fromDeflate(const QByteArray& deflated)
{
    const auto json = inflateRaw(deflated);
    if (!json)
        return std::nullopt;
    return fromJson(*json);
}
// Returns data only when the stream reached its proper end; a corrupt or cut-off one gives
// nothing. Bytes after the end are ignored.
std::optional<QByteArray> NgramSeeds::inflateRaw(const QByteArray& deflated)
{
    z_stream stream{};
    // Negative window bits select raw deflate, without the zlib header and checksum; deflateRaw
    // uses the same -15.
    if (inflateInit2(&stream, -15) != Z_OK)
        return std::nullopt;
    QByteArray out;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    stream.avail_in = uInt(deflated.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // avail_out is the room left over, so with 1000 of the 65536 bytes unused this appends
        // 64536.
        out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        // A full chunk can mean that more output is waiting even though the input is used up, so
        // just a partly filled one counts as cut off.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_DATA_ERROR; // truncated: no more input, stream not finished
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Counterpart of inflateRaw. deflateBound gives the most the output can take, so a single call
// with Z_FINISH is enough, and the buffer is then cut to what was written.
QByteArray NgramSeeds::deflateRaw(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}
