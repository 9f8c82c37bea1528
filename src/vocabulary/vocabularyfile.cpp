/*
 * Converts the dictionary's contents to JSON bytes and back. decode() parses the bytes once and
 * tries decodeCurrent(), then decodeFirst(), on the same root object, while encode() writes the
 * current layout only. Both decoders read their lists through decodeArray(), which applies
 * decodeWord() or decodeRule() to the elements and stops at the first failure. Contents are
 * returned only when the whole layout fits, so a caller does not get a partly read dictionary.
 */
#include "vocabulary/vocabularyfile.h"

#include "vocabulary/storagefile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// These keys are part of the file format. decodeCurrent() takes a missing list as empty, so after
// a renamed key an existing file would still decode, but without that list.
const QString kVersion = QStringLiteral("version");
const QString kTypingWords = QStringLiteral("typingWords");
const QString kDictationWords = QStringLiteral("dictationWords");
const QString kDictationRules = QStringLiteral("dictationReplacementRules");
const QString kTypingRules = QStringLiteral("typingReplacementRules");
const QString kDidMigrate = QStringLiteral("didMigrateKeyterms");

// A saved word; `withStar` false reads the first layout, which had no star.
std::optional<SavedWord> decodeWord(const QJsonValue& value, bool withStar)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = StorageFile::decodeUuid(o.value(QStringLiteral("id")));
    const QJsonValue text = o.value(QStringLiteral("text"));
    const QJsonValue addedAt = o.value(QStringLiteral("addedAt"));
    const QJsonValue star = o.value(QStringLiteral("isStarred"));
    // A missing star fails the word when `withStar` is set. That is how a file of the first layout
    // that holds words is refused by decodeCurrent() and gets on to decodeFirst().
    if (!id || !text.isString() || !addedAt.isDouble() || (withStar && !star.isBool()))
        return std::nullopt;
    // Without `withStar` the word is unstarred, even if the object has such a member.
    return SavedWord{*id, text.toString(), StorageFile::decodeDate(addedAt.toDouble()), withStar && star.toBool()};
}

// All five members are required, in contrast to the rule lists themselves, which may be missing
// from the file.
std::optional<ReplacementRule> decodeRule(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = StorageFile::decodeUuid(o.value(QStringLiteral("id")));
    const QJsonValue from = o.value(QStringLiteral("from"));
    const QJsonValue to = o.value(QStringLiteral("to"));
    const QJsonValue caseSensitive = o.value(QStringLiteral("caseSensitive"));
    const QJsonValue addedAt = o.value(QStringLiteral("addedAt"));
    if (!id || !from.isString() || !to.isString() || !caseSensitive.isBool() || !addedAt.isDouble())
        return std::nullopt;
    return ReplacementRule{*id, from.toString(), to.toString(), caseSensitive.toBool(),
                           StorageFile::decodeDate(addedAt.toDouble())};
}

// Decodes an array member; a missing member is an empty list when `required` is false.
template <class T, class Decode>
bool decodeArray(const QJsonObject& root, const QString& key, bool required, QList<T>& out, Decode decode)
{
    const QJsonValue value = root.value(key);
    // Undefined means that the key is absent. An explicit JSON null is not undefined and fails the
    // array check below, even for an optional list.
    if (value.isUndefined())
        return !required;
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        auto decoded = decode(element);
        // `out` may already hold the elements before the bad one, so callers must drop it when
        // this returns false.
        if (!decoded)
            return false;
        out.append(std::move(*decoded));
    }
    return true;
}

// Every member of the root may be missing: an empty object decodes as an empty dictionary whose
// migration flag is false.
std::optional<VocabularyContents> decodeCurrent(const QJsonObject& root)
{
    // The version is not checked, but it must be an integer when present.
    const QJsonValue version = root.value(kVersion);
    // 3 and 3.0 pass; 3.5 and the string "3" fail the layout.
    if (!version.isUndefined() && (!version.isDouble() || std::trunc(version.toDouble()) != version.toDouble()))
        return std::nullopt;
    const QJsonValue migrated = root.value(kDidMigrate);
    if (!migrated.isUndefined() && !migrated.isBool())
        return std::nullopt;

    VocabularyContents c;
    const auto word = [](const QJsonValue& v) { return decodeWord(v, true); };
    if (!decodeArray(root, kTypingWords, false, c.typingWords, word)
        || !decodeArray(root, kDictationWords, false, c.dictationWords, word)
        || !decodeArray(root, kDictationRules, false, c.dictationReplacementRules, decodeRule)
        || !decodeArray(root, kTypingRules, false, c.typingReplacementRules, decodeRule))
        return std::nullopt;
    c.didMigrateKeyterms = migrated.toBool(false);
    return c;
}

// Stricter than decodeCurrent(): the flag and both word lists must be present. Rules and the
// version are not looked at, and the words come back unstarred.
std::optional<VocabularyContents> decodeFirst(const QJsonObject& root)
{
    const QJsonValue migrated = root.value(kDidMigrate);
    if (!migrated.isBool())
        return std::nullopt;
    VocabularyContents c;
    const auto word = [](const QJsonValue& v) { return decodeWord(v, false); };
    if (!decodeArray(root, kTypingWords, true, c.typingWords, word)
        || !decodeArray(root, kDictationWords, true, c.dictationWords, word))
        return std::nullopt;
    c.didMigrateKeyterms = migrated.toBool();
    return c;
}

// The star is written even when false, because decodeWord() demands it in the current layout.
QJsonObject encodeWord(const SavedWord& w)
{
    return {{QStringLiteral("id"), StorageFile::encodeUuid(w.id)},
            {QStringLiteral("text"), w.text},
            {QStringLiteral("addedAt"), StorageFile::encodeDate(w.addedAt)},
            {QStringLiteral("isStarred"), w.isStarred}};
}

// Writes all the members that decodeRule() requires; the id and the date use the same StorageFile
// encodings as words.
QJsonObject encodeRule(const ReplacementRule& r)
{
    return {{QStringLiteral("id"), StorageFile::encodeUuid(r.id)},
            {QStringLiteral("from"), r.from},
            {QStringLiteral("to"), r.to},
            {QStringLiteral("caseSensitive"), r.caseSensitive},
            {QStringLiteral("addedAt"), StorageFile::encodeDate(r.addedAt)}};
}

// Keeps the list order, and an empty list becomes an empty array.
template <class T, class Encode>
QJsonArray encodeArray(const QList<T>& list, Encode encode)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(encode(element));
    return array;
}

} // namespace

namespace VocabularyFile {

std::optional<Decoded> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // The current layout must be tried first: decodeFirst() reads neither rules nor stars and
    // would drop them from a current file that it accepts. A file of the first layout with two
    // empty word lists already fits here and is reported as current.
    if (auto current = decodeCurrent(root))
        return Decoded{std::move(*current), Layout::current};
    if (auto first = decodeFirst(root))
        return Decoded{std::move(*first), Layout::first};
    return std::nullopt;
}

QByteArray encode(const VocabularyContents& c)
{
    const QJsonObject root{
        {kVersion, currentVersion},
        {kTypingWords, encodeArray(c.typingWords, encodeWord)},
        {kDictationWords, encodeArray(c.dictationWords, encodeWord)},
        {kDictationRules, encodeArray(c.dictationReplacementRules, encodeRule)},
        {kTypingRules, encodeArray(c.typingReplacementRules, encodeRule)},
        {kDidMigrate, c.didMigrateKeyterms},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace VocabularyFile
