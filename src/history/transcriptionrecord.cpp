/*
 * Converts records to and from JSON and supplies the trimming and id helpers used with them.
 * Decoding is strict about required fields: one bad record makes decodeList() return nothing,
 * which lets a caller tell a damaged file from an empty history. Encoding leaves absent optionals
 * out, and fromJson() reads a missing key back as none, so the two directions match.
 */
#include "history/transcriptionrecord.h"

#include "history/referencedate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

QString trimmedText(const QString& text)
{
    // QString::trimmed() stops at the Latin-1 spaces; the history trims every Unicode white
    // space and line break (no-break space, line and paragraph separators, ideographic space).
    qsizetype start = 0;
    // Unicode white space lies within single UTF-16 units, so stepping unit by unit cannot split a
    // surrogate pair.
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    // For blank text start has already reached end, so this loop does nothing and the result is
    // empty.
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

QString uuidText(const QUuid& id)
{
    // QUuid writes lower case; the upper-case form is used both in the JSON and in the recordings'
    // file names.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // QUuid::fromString() also accepts braces, so the pattern first limits input to the plain
    // 8-4-4-4-12 form.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{8}-([0-9A-Fa-f]{4}-){3}[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

bool TranscriptionRecord::hasAIEdits() const
{
    // Canonically equivalent texts are the same words, whatever their normalization form.
    const QString raw = trimmedText(rawText).normalized(QString::NormalizationForm_C);
    // Empty raw text counts as unedited, because there is nothing to compare with or restore.
    return !raw.isEmpty() && raw != trimmedText(finalText).normalized(QString::NormalizationForm_C);
}

QJsonObject TranscriptionRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("createdAt"), ReferenceDate::toSeconds(createdAt));
    o.insert(QStringLiteral("finalText"), finalText);
    o.insert(QStringLiteral("rawText"), rawText);
    o.insert(QStringLiteral("appDisplayName"), appDisplayName);
    o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    if (audioFilename)
        o.insert(QStringLiteral("audioFilename"), *audioFilename);
    if (source)
        o.insert(QStringLiteral("source"), toRaw(*source));
    if (failureReason)
        o.insert(QStringLiteral("failureReason"), *failureReason);
    return o;
}

namespace {

bool requiredString(const QJsonObject& o, const QString& key, QString& out)
{
    // A missing key gives an undefined value, so it fails the same test as a wrong type, and out
    // stays untouched.
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Absent or null gives none; any other type than a string is a decoding error.
bool optionalString(const QJsonObject& o, const QString& key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

std::optional<TranscriptionRecord> TranscriptionRecord::fromJson(const QJsonObject& o)
{
    TranscriptionRecord r;
    QString idText;
    if (!requiredString(o, QStringLiteral("id"), idText))
        return std::nullopt;
    const auto id = uuidFromText(idText);
    if (!id)
        return std::nullopt;
    r.id = *id;

    const QJsonValue created = o.value(QStringLiteral("createdAt"));
    const QJsonValue duration = o.value(QStringLiteral("durationSeconds"));
    // Whole JSON numbers count as doubles too, so 12 is as acceptable as 12.5, but "12" in quotes
    // rejects the record.
    if (!created.isDouble() || !duration.isDouble())
        return std::nullopt;
    // A number can be well formed and still lie too far out for a date; that also rejects the
    // record.
    const auto date = ReferenceDate::fromSeconds(created.toDouble());
    if (!date)
        return std::nullopt;
    r.createdAt = *date;
    r.durationSeconds = duration.toDouble();

    if (!requiredString(o, QStringLiteral("finalText"), r.finalText) || !requiredString(o, QStringLiteral("rawText"), r.rawText)
        || !requiredString(o, QStringLiteral("appDisplayName"), r.appDisplayName))
        return std::nullopt;
    if (!optionalString(o, QStringLiteral("audioFilename"), r.audioFilename)
        || !optionalString(o, QStringLiteral("failureReason"), r.failureReason))
        return std::nullopt;
    // An engine this build does not know costs the record its source, not its place.
    const QJsonValue source = o.value(QStringLiteral("source"));
    // A value that is not a string is ignored as well. If the source ends up empty, the next save
    // omits the key.
    if (source.isString())
        r.source = fromRaw<TranscriptionSource>(source.toString());
    return r;
}

QByteArray TranscriptionRecord::encodeList(const QList<TranscriptionRecord>& records)
{
    QJsonArray array;
    for (const auto& r : records)
        array.append(r.toJson());
    // An empty list becomes "[]", which decodes to an empty list again, not to a failure.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<TranscriptionRecord>> TranscriptionRecord::decodeList(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error, and an object at the top level is refused as well.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<TranscriptionRecord> out;
    const QJsonArray array = doc.array();
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (!v.isObject())
            return std::nullopt;
        auto r = fromJson(v.toObject());
        // Skipping the bad record would let the next save drop it for good; failing as a whole
        // makes adopt() mark the file undecodable instead.
        if (!r)
            return std::nullopt;
        out.append(std::move(*r));
    }
    return out;
}
