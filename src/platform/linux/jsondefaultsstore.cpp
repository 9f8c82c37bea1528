#include "platform/linux/jsondefaultsstore.h"

#include "platform/log.h"
#include "platform/setasidecopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const Log& log()
{
    static const Log l(u"defaults");
    return l;
}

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
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: return v.toString();
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::QDateTime: return v.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QStringList: return QJsonArray::fromStringList(v.toStringList());
    default: return {};
    }
}

std::optional<QVariant> decodeValue(const QString& type, const QJsonValue& value)
{
    if (type == u"boolean" && value.isBool())
        return QVariant(value.toBool());
    if (type == u"integer" && value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant(n);
    }
    if (type == u"double" && value.isDouble())
        return QVariant(value.toDouble());
    if (type == u"string" && value.isString())
        return QVariant(value.toString());
    if (type == u"data" && value.isString()) {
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
    const QString overridePath = qEnvironmentVariable("MURNAVEL_DEFAULTS_FILE");
    if (!overridePath.isEmpty())
        return overridePath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Murnavel/defaults.json");
}

JsonDefaultsStore::JsonDefaultsStore(QString path, QObject* parent)
    : DefaultsStore(parent), m_path(std::move(path))
{
    load();
}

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

std::optional<QHash<QString, QVariant>> JsonDefaultsStore::decode(const QByteArray& json)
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
        const QJsonObject entry = it.value().toObject();
        // One unreadable entry costs only that key.
        if (auto v = decodeValue(entry.value(u"type").toString(), entry.value(u"value")))
            out.insert(it.key(), *v);
    }
    return out;
}

void JsonDefaultsStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log().error(u"cannot read the defaults file: %1", {pub(file.errorString())});
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (auto decoded = decode(bytes)) {
        m_values = std::move(*decoded);
        return;
    }
    // Keep the unreadable file for inspection instead of overwriting it with the next save.
    const QString aside = m_path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    QFile::rename(m_path, aside);
    log().error(u"defaults file could not be parsed; moved aside to %1", {pub(aside)});
}

void JsonDefaultsStore::save()
{
    const QByteArray bytes = encode(m_values);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ok = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!ok)
        log().error(u"cannot write the defaults file: %1", {pub(file.errorString())});
    m_lastWriteOk = ok;
}

QVariant JsonDefaultsStore::object(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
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
        remove(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, v);
        save();
    }
    Q_EMIT valueChanged(key);
}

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
        save();
    }
    for (const QString& key : std::as_const(changed))
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::remove(const QString& key)
{
    bool removed = false;
    {
        QMutexLocker lock(&m_mutex);
        removed = m_values.remove(key) > 0;
        if (removed)
            save();
    }
    if (removed)
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::clear()
{
    QStringList old;
    {
        QMutexLocker lock(&m_mutex);
        old = m_values.keys();
        m_values.clear();
        save();
    }
    for (const QString& key : old)
        Q_EMIT valueChanged(key);
}

void JsonDefaultsStore::removeSetAsideCopies()
{
    QMutexLocker lock(&m_mutex);
    SetAsideCopies::removeAll(m_path);
}
