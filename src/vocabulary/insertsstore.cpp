/*
 * Keeps the list of inserts in memory, checks edits before they touch it, and answers lookups for
 * typed words and dictated text. An accepted edit changes m_inserts, sorts it where a trigger may
 * have changed, and ends in finishEdit(), which arms the delayed save and emits insertsChanged.
 * When the delay runs out, persistNow() encodes the whole list and hands it to m_file. The
 * constructor goes the other way: read, decode, sort. Triggers and expansions are trimmed before
 * they are measured, compared or stored. Nothing here takes a lock.
 */
#include "vocabulary/insertsstore.h"

#include "vocabulary/replacementruleengine.h"
#include "vocabulary/storagefile.h"
#include "vocabulary/vocabularytext.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const Log logger(u"inserts");

// A function-local static, built on first use. It is returned by reference so that shared() can
// fill the same pointer that resetSharedForTesting() empties.
std::unique_ptr<InsertsStore>& sharedSlot()
{
    static std::unique_ptr<InsertsStore> instance;
    return instance;
}

QString filePath()
{
    return AppDataDirectory::filePath(InsertsStore::fileName.toString());
}

// An insert with both flags set passes for either scope, one with neither flag for none.
bool appliesTo(const TextInsert& insert, InsertsStore::Scope scope)
{
    return scope == InsertsStore::Scope::typing ? insert.appliesToTyping : insert.appliesToDictation;
}

// Trims first, so outer white space does not count against `limit`: a trigger of 60 characters
// with a space at each end still passes the limit of 60. Only the too-long error carries the
// limit, for description() to show.
std::variant<QString, InsertsError> normalized(const QString& text, int limit, InsertsError::Kind empty,
                                               InsertsError::Kind tooLong)
{
    const QString trimmed = VocabularyText::trimmed(text);
    if (trimmed.isEmpty())
        return InsertsError(empty);
    if (VocabularyText::characterCount(trimmed) > limit)
        return InsertsError(tooLong, limit);
    return trimmed;
}

} // namespace

QString InsertsError::description() const
{
    // There is no default label, so a compiler can warn when a new Kind has no text. m_number is
    // filled in only for the kinds whose text names a limit; it stays 0 for the others.
    switch (m_kind) {
    case Kind::triggerTooLong:
        return QStringLiteral("Trigger can be at most %1 characters.").arg(m_number);
    case Kind::expansionTooLong:
        return QStringLiteral("Inserted text can be at most %1 characters.").arg(m_number);
    case Kind::limitReached:
        return QStringLiteral("Limit reached (%1 inserts).").arg(m_number);
    case Kind::emptyTrigger:
        return QStringLiteral("Enter a trigger word first.");
    case Kind::emptyExpansion:
        return QStringLiteral("Enter the text to insert.");
    case Kind::duplicateTrigger:
        return QStringLiteral("You already have an insert with that trigger.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

InsertsStore::InsertsStore(QObject* parent)
    : QObject(parent)
    , m_persist([this] { persistNow(); })
    , m_file(filePath, QStringLiteral("inserts file"))
{
    // Runs in the body because it needs m_file, which is constructed after m_inserts and
    // m_persist. Loading neither arms a save nor emits insertsChanged.
    load();
}

// Does not write: a pending save ends with the timer that m_persist owns. Call persistNow() first
// if the last edits must reach the file.
InsertsStore::~InsertsStore() = default;

// The first call builds the store and so reads the file before it returns.
InsertsStore& InsertsStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<InsertsStore>();
    return *slot;
}

// References taken from an earlier shared() dangle after this call, and a save still pending is
// dropped.
void InsertsStore::resetSharedForTesting()
{
    sharedSlot().reset();
}

// Returns a copy that keeps the trigger order of m_inserts.
QList<TextInsert> InsertsStore::inserts(Scope scope) const
{
    QList<TextInsert> result;
    for (const TextInsert& insert : m_inserts)
        if (appliesTo(insert, scope))
            result.append(insert);
    return result;
}

std::variant<QString, InsertsError> InsertsStore::normalizedTrigger(const QString& trigger)
{
    return normalized(trigger, maxTriggerLength, InsertsError::Kind::emptyTrigger, InsertsError::Kind::triggerTooLong);
}

std::variant<QString, InsertsError> InsertsStore::normalizedExpansion(const QString& expansion)
{
    return normalized(expansion, maxExpansionLength, InsertsError::Kind::emptyExpansion,
                      InsertsError::Kind::expansionTooLong);
}

// Compares without regard to case and only within `scope`: "Sig" clashes with "sig" for typing,
// while a dictation-only "sig" may stand beside it. update() passes the id of the edited insert as
// `except` so that it does not clash with itself; the default null id equals no id that
// createUuid() makes.
bool InsertsStore::hasTrigger(const QString& trigger, Scope scope, const QUuid& except) const
{
    const QString lowered = trigger.toLower();
    return std::any_of(m_inserts.cbegin(), m_inserts.cend(), [&](const TextInsert& insert) {
        return insert.id != except && appliesTo(insert, scope) && insert.trigger.toLower() == lowered;
    });
}

// The list is untouched until all checks have passed. The first failing check decides the error:
// trigger text, expansion text, duplicate, then limit. A duplicate trigger in a full list is
// therefore reported as a duplicate.
InsertsResult InsertsStore::add(const QString& trigger, const QString& expansion, Scope scope)
{
    const auto t = normalizedTrigger(trigger);
    if (const auto* error = std::get_if<InsertsError>(&t))
        return *error;
    const auto e = normalizedExpansion(expansion);
    if (const auto* error = std::get_if<InsertsError>(&e))
        return *error;
    const QString& newTrigger = std::get<QString>(t);
    if (hasTrigger(newTrigger, scope))
        return InsertsError(InsertsError::Kind::duplicateTrigger);
    // The limit counts the inserts of both scopes together: with 199 stored one more fits, with
    // 200 it is refused.
    if (m_inserts.size() >= maxInserts)
        return InsertsError(InsertsError::Kind::limitReached, maxInserts);
    // A new insert gets exactly one scope. Inserts that carry both can only come from the file.
    m_inserts.append(TextInsert{QUuid::createUuid(), newTrigger, std::get<QString>(e), scope == Scope::typing,
                                scope == Scope::dictation, platform::service<Clock>().now()});
    // Sort before finishEdit(), because the signal passes the list on at once.
    sortInserts();
    finishEdit();
    return std::nullopt;
}

// The id is looked up before the texts are checked, so an unknown id returns no error even for
// empty texts, and neither saves nor signals.
InsertsResult InsertsStore::update(const QUuid& id, const QString& trigger, const QString& expansion, Scope scope)
{
    const auto it = std::find_if(m_inserts.begin(), m_inserts.end(), [&](const TextInsert& i) { return i.id == id; });
    if (it == m_inserts.end())
        return std::nullopt;
    const auto t = normalizedTrigger(trigger);
    if (const auto* error = std::get_if<InsertsError>(&t))
        return *error;
    const auto e = normalizedExpansion(expansion);
    if (const auto* error = std::get_if<InsertsError>(&e))
        return *error;
    // `scope` is the tab the edit came from; an insert that carries both scopes must stay
    // unique in each of them, whichever tab edited it.
    const QString& newTrigger = std::get<QString>(t);
    // Passing `id` lets an insert keep its own trigger. An insert with both scopes, edited in the
    // typing tab, is still refused when a dictation-only insert has the new trigger.
    if (hasTrigger(newTrigger, scope, id) || (it->appliesToTyping && hasTrigger(newTrigger, Scope::typing, id))
        || (it->appliesToDictation && hasTrigger(newTrigger, Scope::dictation, id)))
        return InsertsError(InsertsError::Kind::duplicateTrigger);
    it->trigger = std::get<QString>(t);
    it->expansion = std::get<QString>(e);
    // Sorting may move elements, so `it` must not be used after this.
    sortInserts();
    finishEdit();
    return std::nullopt;
}

// An id that matches nothing removes nothing, yet still arms a save and emits insertsChanged.
void InsertsStore::remove(const QUuid& id)
{
    m_inserts.removeIf([&](const TextInsert& insert) { return insert.id == id; });
    finishEdit();
}

// The word is compared whole and without regard to case, but it is not trimmed here: "SIG" finds
// the trigger "sig", "sig " does not. The first match in trigger order wins.
std::optional<QString> InsertsStore::typingExpansion(const QString& trailingWord) const
{
    if (trailingWord.isEmpty())
        return std::nullopt;
    const QString lowered = trailingWord.toLower();
    for (const TextInsert& insert : m_inserts) {
        if (!insert.appliesToTyping)
            continue;
        // A trigger with a space can never be the one word just typed.
        if (std::any_of(insert.trigger.cbegin(), insert.trigger.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        if (insert.trigger.toLower() == lowered)
            return insert.expansion;
    }
    return std::nullopt;
}

// Inserts run in trigger order, each on the result of the one before, so an expansion can itself
// be expanded by a later trigger. With "brb" for "be right back" and "right" for "quite", the text
// "brb" becomes "be right back" and then "be quite back".
QString InsertsStore::applyDictation(const QString& text) const
{
    QString result = text;
    for (const TextInsert& insert : m_inserts)
        if (insert.appliesToDictation)
            result = replaceWholePhrase(result, insert.trigger, insert.expansion);
    return result;
}

// Ignores case, in line with hasTrigger(), which does not let two triggers of one scope differ by
// case alone.
QString InsertsStore::replaceWholePhrase(const QString& text, const QString& phrase, const QString& replacement)
{
    return ReplacementRuleEngine::replaceWholePhrase(text, phrase, replacement, Qt::CaseInsensitive);
}

void InsertsStore::sortInserts()
{
    VocabularyText::sortByText(m_inserts, [](const TextInsert& i) -> const QString& { return i.trigger; });
}

// The common end of add(), update() and remove(). The save is armed before the signal, so a slot
// that asks hasPendingSave() already gets true.
void InsertsStore::finishEdit()
{
    schedulePersist();
    Q_EMIT insertsChanged(m_inserts);
}

void InsertsStore::schedulePersist()
{
    m_persist.schedule();
}

// Without bytes to read, the list just stays empty.
void InsertsStore::load()
{
    const auto bytes = m_file.read();
    if (!bytes)
        return;
    // Decoded into a local first: m_inserts is replaced only by a list that decoded completely, as
    // one bad element fails the whole file.
    auto decoded = decode(*bytes);
    if (!decoded) {
        logger.error(u"the inserts file %1 could not be decoded; starting empty", {pub(m_file.path())});
        m_file.markUndecodable();
        return;
    }
    m_inserts = std::move(*decoded);
    // Lookups and applyDictation() depend on trigger order, so the order in the file is not relied
    // on.
    sortInserts();
}

void InsertsStore::persistNow()
{
    // Stops a waiting save, so that a direct call is not followed by a second write of the same
    // list. When the timer itself led here, it has already fired and there is nothing left to
    // stop.
    m_persist.cancel();
    m_file.write(encode(m_inserts));
}

// The keys and value types must match what decode() demands: a member left out here would make
// decode() refuse the file.
QByteArray InsertsStore::encode(const QList<TextInsert>& inserts)
{
    QJsonArray array;
    for (const TextInsert& i : inserts) {
        array.append(QJsonObject{
            {QStringLiteral("id"), StorageFile::encodeUuid(i.id)},
            {QStringLiteral("trigger"), i.trigger},
            {QStringLiteral("expansion"), i.expansion},
            {QStringLiteral("appliesToTyping"), i.appliesToTyping},
            {QStringLiteral("appliesToDictation"), i.appliesToDictation},
            {QStringLiteral("addedAt"), StorageFile::encodeDate(i.addedAt)},
        });
    }
    const QJsonObject root{{QStringLiteral("version"), fileVersion}, {QStringLiteral("inserts"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Checks the shape only: an element needs all six members with the right types, and extra members
// are ignored. Length limits and unique triggers are the business of add() and update().
std::optional<QList<TextInsert>> InsertsStore::decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QStringLiteral("version"));
    const QJsonValue array = root.value(QStringLiteral("inserts"));
    // The version must be a whole number, so 1 and 1.0 pass and 1.5 fails. It is not compared with
    // fileVersion: a file with version 2 and the same shape is read too.
    if (!version.isDouble() || version.toDouble() != std::trunc(version.toDouble()) || !array.isArray())
        return std::nullopt;
    QList<TextInsert> inserts;
    for (const QJsonValue& element : array.toArray()) {
        // For an element that is no object this yields an empty object, so the lookups below find
        // nothing and the combined check then refuses the element.
        const QJsonObject o = element.toObject();
        const auto id = StorageFile::decodeUuid(o.value(QStringLiteral("id")));
        const QJsonValue trigger = o.value(QStringLiteral("trigger"));
        const QJsonValue expansion = o.value(QStringLiteral("expansion"));
        const QJsonValue typing = o.value(QStringLiteral("appliesToTyping"));
        const QJsonValue dictation = o.value(QStringLiteral("appliesToDictation"));
        const QJsonValue addedAt = o.value(QStringLiteral("addedAt"));
        if (!element.isObject() || !id || !trigger.isString() || !expansion.isString() || !typing.isBool()
            || !dictation.isBool() || !addedAt.isDouble())
            return std::nullopt;
        inserts.append(TextInsert{*id, trigger.toString(), expansion.toString(), typing.toBool(), dictation.toBool(),
                                  StorageFile::decodeDate(addedAt.toDouble())});
    }
    return inserts;
}
