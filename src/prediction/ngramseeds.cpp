#include "prediction/ngramseeds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

#include <algorithm>

namespace {

// Returns false when any member is not a list of strings; a context that yields no entry is
// left out.
bool readContexts(const QJsonValue& value, NgramStore& out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    out.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return false;
        const QJsonArray list = it.value().toArray();
        NextWordCounts next;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list[i].isString())
                return false;
            const QString word = list[i].toString();
            if (word.isEmpty() || next.contains(word))
                continue;
            next.insert(word, NgramSeeds::scoreForPosition(i));
        }
        if (!next.isEmpty())
            out.insert(it.key(), next);
    }
    return true;
}

} // namespace

qint64 NgramSeeds::scoreForPosition(qsizetype index)
{
    return std::max<qint64>(100 - 10 * qint64(index), 30);
}

std::optional<NgramSeeds> NgramSeeds::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue unigrams = root.value(QLatin1String("unigrams"));
    if (!unigrams.isArray())
        return std::nullopt;
    NgramSeeds seeds;
    if (!readContexts(root.value(QLatin1String("bigrams")), seeds.bigrams)
        || !readContexts(root.value(QLatin1String("trigrams")), seeds.trigrams))
        return std::nullopt;
    const QJsonArray words = unigrams.toArray();
    seeds.unigramRanks.reserve(words.size());
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!words[i].isString())
            return std::nullopt;
        const QString word = words[i].toString();
        if (!seeds.unigramRanks.contains(word)) // a repeated word keeps its first rank
            seeds.unigramRanks.insert(word, i);
    }
    return seeds;
}

std::optional<NgramSeeds> NgramSeeds::fromDeflate(const QByteArray& deflated)
{
    const auto json = inflateRaw(deflated);
    if (!json)
        return std::nullopt;
    return fromJson(*json);
}

std::optional<QByteArray> NgramSeeds::inflateRaw(const QByteArray& deflated)
{
    z_stream stream{};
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
        out.append(chunk.constData(), chunk.size() - qsizetype(stream.avail_out));
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            status = Z_DATA_ERROR; // truncated: no more input, stream not finished
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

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
