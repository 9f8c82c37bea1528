#pragma once

#include "platform/defaultsstore.h"

#include <QHash>
#include <QMutex>

// The defaults store on Linux: one JSON file in the user's config folder, each value tagged
// with its kind. Every write replaces the file atomically and keeps it readable by the owner
// only. A file that cannot be parsed is moved aside (".corrupt") rather than overwritten.
//
// File format: {"version": 1, "values": {"<key>": {"type": "<kind>", "value": ...}}} where
// kind is boolean, integer (decimal text, so 64 bits survive), double, string, data (base64),
// date (ISO 8601 with milliseconds, UTC) or stringArray.
class JsonDefaultsStore : public DefaultsStore
{
    Q_OBJECT
public:
    // The standard location, or $MURNAVEL_DEFAULTS_FILE when set.
    [[nodiscard]] static QString standardPath();

    explicit JsonDefaultsStore(QString path, QObject* parent = nullptr);

    [[nodiscard]] QVariant object(const QString& key) const override;
    [[nodiscard]] QStringList keys() const override;
    void setValue(const QString& key, const QVariant& value) override;
    void setValues(const QList<QPair<QString, QVariant>>& values) override;
    void remove(const QString& key) override;
    void clear() override;
    void removeSetAsideCopies() override;

    [[nodiscard]] const QString& path() const { return m_path; }
    // False after a write failed; the values stay in memory.
    [[nodiscard]] bool lastWriteSucceeded() const { return m_lastWriteOk; }

    [[nodiscard]] static QByteArray encode(const QHash<QString, QVariant>& values);
    [[nodiscard]] static std::optional<QHash<QString, QVariant>> decode(const QByteArray& json);

private:
    void load();
    void save();

    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_values;
    bool m_lastWriteOk = true;
};
