/*
 * Keeps typed settings in a hash in memory and mirrors them to one JSON file. A change takes
 * m_mutex, updates the hash, marks it dirty and starts a single-shot timer; when that fires, a
 * snapshot is encoded and written on a one-thread pool, so changes close together share one write.
 * valueChanged is emitted after the mutex is released, so a slot can call back into the store.
 * While the file cannot be read nothing is saved over it: changed keys are recorded, and merged
 * into its contents once it reads again.
 */
#include "platform/linux/jsondefaultsstore.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/privatefiles.h"
#include "platform/service.h"
#include "platform/setasidecopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

const Log& log()
{
    static const Log l(u"defaults");
    return l;
}

// These names are stored in the file and compared in decodeValue(), so renaming one would make
// entries already saved under it unreadable.
QString typeName(DefaultsStore::Kind kind)
{
    switch (kind) {
    case DefaultsStore::Kind::Boolean: return QStringLiteral("boolean");
    case DefaultsStore::Kind::Integer: return QStringLiteral("integer");
    case DefaultsStore::Kind::Double: return QStringLiteral("double");
    case DefaultsStore::Kind::String: return QStringLiteral("string");
    case DefaultsStore::Kind::Data: return QStringLiteral("data");
    case DefaultsStore::Kind::Date: return QStringLiteral("date");
    case DefaultsStore::Kind::StringArray: return QStringLiteral("stringArray");
    }
    return {};
}

QJsonValue encodeValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    // Written as text because a JSON number read as a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    // Stored as an instant in UTC, without the original zone: 12:00 at +02:00 becomes
    // 10:00:00.000Z.
    case QMetaType::QDateTime: return v.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QStringList: return QJsonArray::fromStringList(v.toStringList());
    default: return {};
    }
}

// The type name and the JSON kind of the value must both match, with no conversion between kinds.
// A mismatch, or text that does not parse, falls through to nullopt, which decode() counts as an
// unreadable entry.
std::optional<QVariant> decodeValue(const QString& type, const QJsonValue& value)
{
    if (type == u"boolean" && value.isBool())
        return QVariant(value.toBool());
    if (type == u"integer" && value.isString()) {
        bool ok = false;
        // Out-of-range text clears ok as well: 9223372036854775808, one above the largest qint64,
        // is rejected rather than clamped.
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant(n);
    }
    if (type == u"double" && value.isDouble())
        return QVariant(value.toDouble());
    if (type == u"string" && value.isString())
        return QVariant(value.toString());
    if (type == u"data" && value.isString()) {
        // Without the abort option, invalid characters would be skipped and damaged data would
        // pass as good bytes.
        auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (result)
            return QVariant(*result);
    }
    if (type == u"date" && value.isString()) {
        QDateTime d = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (d.isValid())
            return QVariant(d.toUTC());
    }
    if (type == u"stringArray" && value.isArray()) {
        QStringList list;
        for (const QJsonValue& e : value.toArray()) {
            // One element of another kind rejects the whole list, so a shortened list is never
            // taken for the saved one. An empty array is a valid empty list.
            if (!e.isString())
                return std::nullopt;
            list.append(e.toString());
        }
        return QVariant(list);
    }
    return std::nullopt;
}

} // namespace

QString JsonDefaultsStore::standardPath()
{
    // The variable replaces the whole file path, not just its directory; set but empty counts as
    // unset.
    const QString overridePath = qEnvironmentVariable("MURNAVEL_DEFAULTS_FILE");
    if (!overridePath.isEmpty())
        return overridePath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Murnavel/defaults.json");
}

JsonDefaultsStore::JsonDefaultsStore(QString path, QObject* parent)
    : JsonDefaultsStore(std::move(path), Access::readWrite, parent)
{
}

JsonDefaultsStore::JsonDefaultsStore(QString path, Access access, QObject* parent)
    : DefaultsStore(parent), m_path(std::move(path)), m_access(access), m_writer(std::make_unique<QThreadPool>())
{
    // A single thread runs the writes in the order they were queued; with more, an older snapshot
    // could land over a newer one.
    m_writer->setMaxThreadCount(1);
    m_writeTimer = new QTimer(this);
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(writeDelayMs);
    connect(m_writeTimer, &QTimer::timeout, this, &JsonDefaultsStore::startWrite);
    // Reads the file before the constructor returns, so callers see the saved values at once.
    load();
}

JsonDefaultsStore::~JsonDefaultsStore()
{
    // Flushes a pending change and waits for the writer, whose queued jobs use this object.
    synchronize();
}

// Each entry carries its type beside its value: the integer 5 is saved as type "integer" with
// value "5". Values without a kind are left out.
QByteArray JsonDefaultsStore::encode(const QHash<QString, QVariant>& values)
{
    QJsonObject entries;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto kind = kindOf(it.value());
        if (!kind)
            continue;
        entries.insert(it.key(), QJsonObject{{QStringLiteral("type"), typeName(*kind)},
                                             {QStringLiteral("value"), encodeValue(it.value())}});
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), entries}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns nullopt only when the document as a whole is unusable: a parse error (an empty file
// included), a root that is not an object, or no "values" object. Keys of single bad entries go to
// the optional list instead.
std::optional<QHash<QString, QVariant>> JsonDefaultsStore::decode(const QByteArray& json, QStringList* unreadable)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue values = doc.object().value(u"values");
    if (!values.isObject())
        return std::nullopt;
    QHash<QString, QVariant> out;
    const QJsonObject entries = values.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that is not an object turns into an empty one here, so its type matches nothing
        // and it is reported as unreadable.
        const QJsonObject entry = it.value().toObject();
        // One unreadable entry costs only that key.
        if (auto v = decodeValue(entry.value(u"type").toString(), entry.value(u"value")))
            out.insert(it.key(), *v);
        else if (unreadable)
            unreadable->append(it.key());
    }
    return out;
}

void JsonDefaultsStore::load()
{
    // A file an older version left readable to others is closed before anything else.
    if (m_access == Access::readWrite)
        PrivateFiles::narrowTree(m_path);
    const PrivateFiles::ReadResult file = PrivateFiles::read(m_path);
    if (file.status == PrivateFiles::ReadStatus::missing)
        return;
    // A read-only store leaves the file alone: it moves nothing aside and sets no flag, since
    // startWrite() never writes for it.
    if (m_access == Access::readOnly) {
        if (auto decoded = decode(file.bytes))
            m_values = std::move(*decoded);
        else
            log().error(u"the defaults file %1 could not be read; the settings are taken from their defaults", {pub(m_path)});
        return;
    }
    if (file.status == PrivateFiles::ReadStatus::unreadable) {
        // Starting afresh would replace the user's settings and learned words at the first write.
        log().error(u"%1; the settings start from their defaults and nothing is saved over the file until it reads",
                    {pub(file.error)});
        // From here on startWrite() must get through mergeFileThatReadsAgain() before it may save.
        m_unreadable = true;
        return;
    }
    if (auto decoded = decode(file.bytes, &m_unreadableEntries)) {
        m_values = std::move(*decoded);
        if (!m_unreadableEntries.isEmpty())
            log().error(u"the defaults file %1 holds entries that cannot be read (%2); they are left out, and the "
                        u"file is copied aside before it is next saved",
                        {pub(m_path), pub(m_unreadableEntries.join(u", "))});
        return;
    }
    // Keep the unreadable file for inspection instead of overwriting it with the next save.
    const QString aside = SetAsideCopies::moveAside(m_path, platform::service<Clock>().now(), u".corrupt-");
    // An empty name means the move failed and the file is still in place, so it gets the same
    // protection as one that cannot be read. After a successful move the store starts empty and
    // the next save creates a new file.
    if (aside.isEmpty()) {
        log().error(u"the defaults file %1 could not be parsed nor moved aside; nothing is saved over it",
                    {pub(m_path)});
        m_unreadable = true;
        return;
    }
    log().error(u"the defaults file %1 could not be parsed; moved aside to %2", {pub(m_path), pub(aside)});
}

// The caller holds m_mutex. While the file is unreadable the keys are recorded too, for removals
// as well as new values, because the merge needs to know which keys this session decided.
void JsonDefaultsStore::noteChanged(const QStringList& keys, bool everything)
{
    m_dirty = true;
    if (m_unreadable) {
        // Once set, this stays set until a merge succeeds; a later single change must not undo an
        // earlier clear().
        m_clearedWhileUnreadable = m_clearedWhileUnreadable || everything;
        for (const QString& key : keys)
            m_changedWhileUnreadable.insert(key);
    }
    scheduleWrite();
}

void JsonDefaultsStore::scheduleWrite()
{
    // The timer lives on the store's thread; writers on other threads ask that thread.
    if (QThread::currentThread() == thread()) {
        // A running timer is not restarted, so a steady stream of changes cannot keep pushing the
        // write back.
        if (!m_writeTimer->isActive())
            m_writeTimer->start();
        return;
    }
    // A QTimer may only be started from its own thread. With the timer as context object, the
    // queued call is dropped if the timer is destroyed first.
    QMetaObject::invokeMethod(
        m_writeTimer,
        [timer = m_writeTimer] {
            if (!timer->isActive())
                timer->start();
        },
        Qt::QueuedConnection);
}

// Called by startWrite() with m_mutex held. False means the file must not be overwritten yet; the
// recorded changes and m_dirty then stay, so the next write attempt tries again. Example: the file
// holds a=1 and b=2, the session set b=3 and removed c. The result is a=1 and b=3, and only a goes
// into changedKeys, since b was already announced.
bool JsonDefaultsStore::mergeFileThatReadsAgain(QStringList& changedKeys)
{
    const PrivateFiles::ReadResult file = PrivateFiles::read(m_path);
    if (file.status == PrivateFiles::ReadStatus::unreadable) {
        log().error(u"not saving the settings: %1", {pub(file.error)});
        return false;
    }
    // Stays empty when the file is missing, was moved aside or was erased by clear(); the result
    // is then just this session's changes.
    QHash<QString, QVariant> merged;
    if (file.status == PrivateFiles::ReadStatus::ok) {
        QStringList unreadableEntries;
        if (auto decoded = decode(file.bytes, &unreadableEntries)) {
            // Everything was erased meanwhile: its unreadable entries go with the rest.
            if (!m_clearedWhileUnreadable) {
                merged = std::move(*decoded);
                m_unreadableEntries = unreadableEntries;
            }
        } else {
            const QString aside = SetAsideCopies::moveAside(m_path, platform::service<Clock>().now(), u".corrupt-");
            if (aside.isEmpty()) {
                log().error(u"the defaults file %1 could not be parsed nor moved aside; not saving over it",
                            {pub(m_path)});
                return false;
            }
            log().error(u"the defaults file %1 could not be parsed; moved aside to %2", {pub(m_path), pub(aside)});
        }
    }
    // What the file holds, with this session's changes over it.
    for (const QString& key : std::as_const(m_changedWhileUnreadable)) {
        // A recorded key that is absent from m_values was removed this session, so the file's
        // value for it must go as well.
        if (const auto it = m_values.constFind(key); it != m_values.cend())
            merged.insert(key, *it);
        else
            merged.remove(key);
    }
    // Must run before m_values is replaced, as it compares against what callers could see until
    // now. A key unknown to m_values yields an invalid QVariant and so counts as changed.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it)
        if (m_values.value(it.key()) != it.value())
            changedKeys.append(it.key());
    log().notice(u"the defaults file %1 reads again; this session's changes are merged into it", {pub(m_path)});
    m_values = std::move(merged);
    m_unreadable = false;
    m_changedWhileUnreadable.clear();
    m_clearedWhileUnreadable = false;
    return true;
}

// A save writes only what is in m_values, so entries that did not decode would vanish from the
// file. This copies the file first, and returns false to stop the save if that fails.
bool JsonDefaultsStore::setAsideBeforeDroppingEntries()
{
    if (m_unreadableEntries.isEmpty())
        return true;
    const QString aside = SetAsideCopies::copyAside(m_path, platform::service<Clock>().now(), u".corrupt-");
    // No copy is a failure only if the file still exists; when it is gone there is nothing left to
    // preserve.
    if (aside.isEmpty() && QFileInfo::exists(m_path)) {
        log().error(u"the defaults file %1 holds entries that cannot be read and could not be copied aside; "
                    u"not saving over it",
                    {pub(m_path)});
        return false;
    }
    if (!aside.isEmpty())
        log().error(u"the defaults file %1 is saved without its unreadable entries (%2); the file as it was is "
                    u"kept at %3",
                    {pub(m_path), pub(m_unreadableEntries.join(u", ")), pub(aside)});
    // Emptied so that later saves do not make another copy.
    m_unreadableEntries.clear();
    return true;
}

// Runs from the timer or from synchronize(). The merge comes before the copy step because it may
// fill m_unreadableEntries again. A refusal by either leaves m_dirty set.
void JsonDefaultsStore::startWrite()
{
    QStringList merged;
    QHash<QString, QVariant> snapshot;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dirty || m_access == Access::readOnly)
            return;
        if (m_unreadable && !mergeFileThatReadsAgain(merged)) {
            m_lastWriteOk = false;
            return;
        }
        if (!setAsideBeforeDroppingEntries()) {
            m_lastWriteOk = false;
            return;
        }
        // Cleared under the same lock that takes the snapshot, so a change arriving afterwards
        // marks the store dirty again and gets its own write.
        m_dirty = false;
        snapshot = m_values;
    }
    // Copies share their data: the snapshot costs nothing here, and encoding a large file
    // happens on the writer.
    m_writer->start([this, snapshot = std::move(snapshot)] {
        const QByteArray bytes = encode(snapshot);
        QString error;
        const bool ok = PrivateFiles::writeAtomically(m_path, bytes, &error);
        if (!ok)
            log().error(u"%1", {pub(error)});
        m_lastWriteOk = ok;
        ++m_writeCount;
    });
    // Values that came in from the file are announced only now, with the lock released.
    for (const QString& key : std::as_const(merged))
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::synchronize()
{
    // A timer cannot be stopped from another thread. If it is left running, it later finds m_dirty
    // false and does nothing, unless something changed since.
    if (QThread::currentThread() == thread())
        m_writeTimer->stop();
    startWrite();
    // Also waits for writes queued earlier, even when startWrite() had nothing new to save.
    m_writer->waitForDone();
}

QVariant JsonDefaultsStore::object(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    // An absent key gives an invalid QVariant.
    return m_values.value(key);
}

QStringList JsonDefaultsStore::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

void JsonDefaultsStore::setValue(const QString& key, const QVariant& value)
{
    const QVariant v = normalized(value);
    if (!v.isValid()) {
        // Called before the lock is taken, because remove() locks m_mutex itself.
        remove(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, v);
        noteChanged({key});
    }
    Q_EMIT valueChanged(key);
}

// The batch is applied under one lock, so neither a reader nor a snapshot sees half of it, and
// signals follow only when all of it is in place. For a key listed twice the last value wins, and
// it is signalled twice.
void JsonDefaultsStore::setValues(const QList<QPair<QString, QVariant>>& values)
{
    QStringList changed;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& [key, value] : values) {
            const QVariant v = normalized(value);
            if (v.isValid())
                m_values.insert(key, v);
            else
                m_values.remove(key);
            changed.append(key);
        }
        noteChanged(changed);
    }
    for (const QString& key : std::as_const(changed))
        Q_EMIT valueChanged(key);
}

// Removing an absent key normally schedules no write and emits nothing. While the file is
// unreadable the removal is still recorded for the merge, but without a signal.
void JsonDefaultsStore::remove(const QString& key)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_mutex);
        removed = m_values.remove(key) > 0;
        // Also while the file cannot be read: the key may be in it.
        if (removed || m_unreadable)
            noteChanged({key});
    }
    if (removed)
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::clear()
{
    QStringList old;
    {
        QMutexLocker lock(&m_mutex);
        // Taken before the hash is emptied, as the signals below need the keys.
        old = m_values.keys();
        m_values.clear();
        // Erasing everything drops them too; no copy of them is kept.
        m_unreadableEntries.clear();
        // The true flag makes a later merge discard the file's own values, which the list of keys
        // known in memory could not cover.
        noteChanged(old, true);
    }
    for (const QString& key : old)
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::removeSetAsideCopies()
{
    // The lock keeps the removal from overlapping with startWrite(), which makes such copies while
    // holding it.
    QMutexLocker lock(&m_mutex);
    if (m_access == Access::readOnly)
        return;
    SetAsideCopies::removeAll(m_path);
}
