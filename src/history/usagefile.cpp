/*
 * Converts usage buckets, sessions and lifetime totals to JSON and back. Writing nests the objects
 * of the buckets and sessions in one document. Reading goes through small helpers that return
 * false on a wrong type, and each level passes a failure up, so the caller gets a complete value
 * or none. The order in decode matters: buckets are read first, absent totals are then derived
 * from them, and pruning comes last so that the days it drops still count in those totals. Member
 * names are spelled out on both sides and must stay the same.
 */
#include "history/usagefile.h"

#include "history/referencedate.h"
#include "history/transcriptionrecord.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Integers are read as the platform's JSON decoder reads them: any whole number, with or
// without a fraction part; 1.5 or a string is an error.
bool readInt(const QJsonValue& v, qint64& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // toInteger keeps the digits of large whole numbers that a double would round. It returns the
    // given default, here the smallest qint64, when the number is not whole or does not fit.
    const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
    // Tells that default from a genuine smallest value: for 1.5 the double differs from it and the
    // read fails, while a stored -9223372036854775808 matches and is accepted.
    if (i == std::numeric_limits<qint64>::min() && d != double(i))
        return false;
    out = i;
    return true;
}

// For required members: a missing key yields an undefined value, which is no number and so fails.
bool readInt(const QJsonObject& o, QStringView key, qint64& out)
{
    return readInt(o.value(key), out);
}

// Absent or null leaves `out` unset; a wrong type is an error.
bool readOptionalInt(const QJsonObject& o, QStringView key, std::optional<qint64>& out)
{
    const QJsonValue v = o.value(key);
    out.reset();
    if (v.isUndefined() || v.isNull())
        return true;
    qint64 i = 0;
    if (!readInt(v, i))
        return false;
    out = i;
    return true;
}

// Same rule for absent and null as readOptionalInt, but fractions are accepted.
bool readOptionalDouble(const QJsonObject& o, QStringView key, std::optional<double>& out)
{
    const QJsonValue v = o.value(key);
    out.reset();
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

// The member is required, though it may be an empty object. Entries are added to whatever `out`
// holds, so it should come in empty, and after a failure it may be partly filled; fromJson then
// drops the whole bucket.
bool readCountMap(const QJsonObject& o, QStringView key, QMap<QString, qint64>& out)
{
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return false;
    const QJsonObject map = v.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        qint64 n = 0;
        if (!readInt(it.value(), n))
            return false;
        out.insert(it.key(), n);
    }
    return true;
}

bool readIntList(const QJsonObject& o, QStringView key, QList<qint64>& out)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return false;
    // Needed because hourlyKeystrokes starts with 24 zeros: without clearing, 24 stored hours
    // would be appended behind them and give 48 entries.
    out.clear();
    for (const QJsonValue& item : v.toArray()) {
        qint64 n = 0;
        if (!readInt(item, n))
            return false;
        out.append(n);
    }
    return true;
}

QJsonObject countMapJson(const QMap<QString, qint64>& map)
{
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QJsonArray intListJson(const QList<qint64>& list)
{
    QJsonArray a;
    for (qint64 n : list)
        a.append(n);
    return a;
}

} // namespace

// The other members keep their defaults: 24 zero hours, and keystrokesSaved unset rather than 0,
// which timeSavedMinutes treats differently.
UsageDailyBucket UsageDailyBucket::empty(const QString& dayKey)
{
    UsageDailyBucket b;
    b.dayKey = dayKey;
    return b;
}

bool UsageDailyBucket::isActive() const
{
    // rewriteCounts is tested for entries, not for their sum. Words and chip accepts are not
    // looked at, so a day with nothing else is active only through hadActivity.
    return hadActivity || keystrokes > 0 || !rewriteCounts.isEmpty() || dictationCount > 0;
}

qint64 UsageDailyBucket::rewriteTotal() const
{
    qint64 sum = 0;
    for (qint64 n : rewriteCounts)
        sum += n;
    return sum;
}

QJsonObject UsageDailyBucket::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("dayKey"), dayKey);
    o.insert(QStringLiteral("keystrokes"), keystrokes);
    o.insert(QStringLiteral("words"), words);
    o.insert(QStringLiteral("rewriteCounts"), countMapJson(rewriteCounts));
    o.insert(QStringLiteral("dictationCount"), dictationCount);
    o.insert(QStringLiteral("chipAccepts"), chipAccepts);
    o.insert(QStringLiteral("chipOffers"), chipOffers);
    o.insert(QStringLiteral("aiLatencyMs"), intListJson(aiLatencyMs));
    o.insert(QStringLiteral("hourlyKeystrokes"), intListJson(hourlyKeystrokes));
    o.insert(QStringLiteral("keyCounts"), countMapJson(keyCounts));
    o.insert(QStringLiteral("appKeystrokes"), countMapJson(appKeystrokes));
    o.insert(QStringLiteral("chipLabelCounts"), countMapJson(chipLabelCounts));
    o.insert(QStringLiteral("hadActivity"), hadActivity);
    // An unset optional is left out instead of written as 0, so it reads back as unset.
    if (peakWPM)
        o.insert(QStringLiteral("peakWPM"), *peakWPM);
    o.insert(QStringLiteral("recordBadgeIDs"), QJsonArray::fromStringList(recordBadgeIDs));
    if (keystrokesSaved)
        o.insert(QStringLiteral("keystrokesSaved"), *keystrokesSaved);
    return o;
}

std::optional<UsageDailyBucket> UsageDailyBucket::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    UsageDailyBucket b;
    const QJsonValue day = o.value(u"dayKey");
    const QJsonValue active = o.value(u"hadActivity");
    const QJsonValue badges = o.value(u"recordBadgeIDs");
    // A missing member is undefined and fails these type tests too, so all three are required.
    if (!day.isString() || !active.isBool() || !badges.isArray())
        return std::nullopt;
    b.dayKey = day.toString();
    b.hadActivity = active.toBool();
    for (const QJsonValue& id : badges.toArray()) {
        if (!id.isString())
            return std::nullopt;
        b.recordBadgeIDs.append(id.toString());
    }
    // Only peakWPM and keystrokesSaved may be absent. A further member read with readInt would
    // make files written before it undecodable, so an addition should go through an optional
    // reader. The chain stops at the first failure, and the half-filled bucket never leaves this
    // function.
    if (!readInt(o, u"keystrokes", b.keystrokes) || !readInt(o, u"words", b.words)
        || !readInt(o, u"dictationCount", b.dictationCount) || !readInt(o, u"chipAccepts", b.chipAccepts)
        || !readInt(o, u"chipOffers", b.chipOffers) || !readCountMap(o, u"rewriteCounts", b.rewriteCounts)
        || !readCountMap(o, u"keyCounts", b.keyCounts) || !readCountMap(o, u"appKeystrokes", b.appKeystrokes)
        || !readCountMap(o, u"chipLabelCounts", b.chipLabelCounts) || !readIntList(o, u"aiLatencyMs", b.aiLatencyMs)
        || !readIntList(o, u"hourlyKeystrokes", b.hourlyKeystrokes) || !readOptionalInt(o, u"peakWPM", b.peakWPM)
        || !readOptionalInt(o, u"keystrokesSaved", b.keystrokesSaved))
        return std::nullopt;
    return b;
}

// The kind is written as text and not as its enum number, so reordering the enumerators leaves
// stored sessions readable. The end time becomes a plain number of seconds.
QJsonObject UsageSessionRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("endedAt"), ReferenceDate::toSeconds(endedAt));
    o.insert(QStringLiteral("appDisplayName"), appDisplayName);
    o.insert(QStringLiteral("keystrokeCount"), keystrokeCount);
    o.insert(QStringLiteral("kind"), toRaw(kind));
    return o;
}

std::optional<UsageSessionRecord> UsageSessionRecord::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(u"id");
    const QJsonValue ended = o.value(u"endedAt");
    const QJsonValue app = o.value(u"appDisplayName");
    const QJsonValue kind = o.value(u"kind");
    // Types are checked before converting, since the Qt conversions return a default value for a
    // wrong type instead of reporting it.
    if (!id.isString() || !ended.isDouble() || !app.isString() || !kind.isString())
        return std::nullopt;
    UsageSessionRecord r;
    const auto uuid = uuidFromText(id.toString());
    const auto date = ReferenceDate::fromSeconds(ended.toDouble());
    const auto parsedKind = fromRaw<UsageSessionKind>(kind.toString());
    // A value of the right type can still fail to convert, such as text that names no known kind;
    // this test must come before the dereferences below.
    if (!uuid || !date || !parsedKind || !readInt(o, u"keystrokeCount", r.keystrokeCount))
        return std::nullopt;
    r.id = *uuid;
    r.endedAt = *date;
    r.appDisplayName = app.toString();
    r.kind = *parsedKind;
    return r;
}

// With 92 buckets the two smallest keys go. The session list is not trimmed here.
void UsageFileContents::pruneOldBuckets()
{
    // QMap keeps its keys in ascending text order, which for "yyyy-MM-dd" is chronological.
    while (buckets.size() > maxBuckets)
        buckets.erase(buckets.begin());
}

// Writes the contents as they stand, without pruning. Every total is written, so decoding this
// output takes none of the fallbacks.
QByteArray UsageFileContents::encode() const
{
    QJsonObject bucketsJson;
    // The day key is stored twice, as the member name and inside the bucket; decode indexes the
    // map by the member name.
    for (auto it = buckets.begin(); it != buckets.end(); ++it)
        bucketsJson.insert(it.key(), it.value().toJson());
    QJsonArray sessionsJson;
    for (const auto& s : sessions)
        sessionsJson.append(s.toJson());

    QJsonObject o;
    o.insert(QStringLiteral("buckets"), bucketsJson);
    o.insert(QStringLiteral("sessions"), sessionsJson);
    o.insert(QStringLiteral("bestStreak"), bestStreak);
    o.insert(QStringLiteral("lifetimeWords"), lifetimeWords);
    o.insert(QStringLiteral("lifetimeDictationWords"), lifetimeDictationWords);
    o.insert(QStringLiteral("lifetimeDictationSeconds"), lifetimeDictationSeconds);
    o.insert(QStringLiteral("lifetimeTypedWords"), lifetimeTypedWords);
    o.insert(QStringLiteral("lifetimeTypingSeconds"), lifetimeTypingSeconds);
    o.insert(QStringLiteral("recordWords"), recordWords);
    o.insert(QStringLiteral("recordKeystrokes"), recordKeystrokes);
    o.insert(QStringLiteral("recordPeakWPM"), recordPeakWPM);
    o.insert(QStringLiteral("lifetimeKeystrokesSaved"), lifetimeKeystrokesSaved);
    o.insert(QStringLiteral("estimatedKeystrokesSavedBase"), estimatedKeystrokesSavedBase);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<UsageFileContents> UsageFileContents::decode(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Valid JSON whose top level is an array is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();

    UsageFileContents c;
    const QJsonValue bucketsJson = o.value(u"buckets");
    const QJsonValue sessionsJson = o.value(u"sessions");
    // These three have no fallback, unlike the lifetime totals further down.
    if (!bucketsJson.isObject() || !sessionsJson.isArray() || !readInt(o, u"bestStreak", c.bestStreak))
        return std::nullopt;
    const QJsonObject bucketMap = bucketsJson.toObject();
    for (auto it = bucketMap.begin(); it != bucketMap.end(); ++it) {
        auto bucket = UsageDailyBucket::fromJson(it.value());
        if (!bucket)
            return std::nullopt;
        c.buckets.insert(it.key(), std::move(*bucket));
    }
    // The list keeps the file's order, which is what preserves newest first.
    for (const QJsonValue& s : sessionsJson.toArray()) {
        auto session = UsageSessionRecord::fromJson(s);
        if (!session)
            return std::nullopt;
        c.sessions.append(std::move(*session));
    }

    // Read into optionals first, because a stored 0 must be kept while an absent member takes its
    // fallback.
    std::optional<qint64> lifetimeWords, dictationWords, typedWords, recordWords, recordKeys, recordPeak, saved, savedBase;
    std::optional<double> dictationSeconds, typingSeconds;
    if (!readOptionalInt(o, u"lifetimeWords", lifetimeWords) || !readOptionalInt(o, u"lifetimeDictationWords", dictationWords)
        || !readOptionalDouble(o, u"lifetimeDictationSeconds", dictationSeconds)
        || !readOptionalInt(o, u"lifetimeTypedWords", typedWords)
        || !readOptionalDouble(o, u"lifetimeTypingSeconds", typingSeconds)
        || !readOptionalInt(o, u"recordWords", recordWords) || !readOptionalInt(o, u"recordKeystrokes", recordKeys)
        || !readOptionalInt(o, u"recordPeakWPM", recordPeak) || !readOptionalInt(o, u"lifetimeKeystrokesSaved", saved)
        || !readOptionalInt(o, u"estimatedKeystrokesSavedBase", savedBase))
        return std::nullopt;

    // Older files lack the lifetime members: rebuild what the kept days allow.
    qint64 wordSum = 0, maxWords = 0, maxKeys = 0, maxPeak = 0, acceptSum = 0;
    // Runs over all buckets in the file, before pruning; as_const keeps the loop from detaching
    // the map.
    for (const auto& b : std::as_const(c.buckets)) {
        wordSum += b.words;
        maxWords = std::max(maxWords, b.words);
        maxKeys = std::max(maxKeys, b.keystrokes);
        maxPeak = std::max(maxPeak, b.peakWPM.value_or(0));
        acceptSum += b.chipAccepts;
    }
    // Days of 300 and 500 words give a lifetime total of 800 and a word record of 500 when the
    // file has neither.
    c.lifetimeWords = lifetimeWords.value_or(wordSum);
    // A bucket's words mix typed and dictated ones and it holds no durations, so these four cannot
    // be derived and start at 0.
    c.lifetimeDictationWords = dictationWords.value_or(0);
    c.lifetimeDictationSeconds = dictationSeconds.value_or(0);
    c.lifetimeTypedWords = typedWords.value_or(0);
    c.lifetimeTypingSeconds = typingSeconds.value_or(0);
    c.recordWords = recordWords.value_or(maxWords);
    c.recordKeystrokes = recordKeys.value_or(maxKeys);
    c.recordPeakWPM = recordPeak.value_or(maxPeak);
    // A stored total is taken as it is, and without a stored base none of it counts as estimated.
    if (saved) {
        c.lifetimeKeystrokesSaved = *saved;
        c.estimatedKeystrokesSavedBase = savedBase.value_or(0);
    } else {
        // Six keystrokes per dictated word and four per accepted chip: 100 words and 25 accepts
        // give 700. Total and base get the same value, marking the whole total as estimated.
        // lifetimeDictationWords must already be set at this point.
        const qint64 estimate = 6 * c.lifetimeDictationWords + 4 * acceptSum;
        c.lifetimeKeystrokesSaved = estimate;
        c.estimatedKeystrokesSavedBase = estimate;
    }
    // Has to follow the sums: of 95 stored days all 95 feed the totals, and 90 are kept.
    c.pruneOldBuckets();
    return c;
}
