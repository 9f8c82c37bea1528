#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The standard defaults store: small typed values under string keys.
//
// Values keep their kind. Readers depend on it: a setting stored as the double 40.0 reads as
// an integer, 40.5 does not, and a string never reads as a number. So the store holds exactly
// these kinds and hands each back as it was written.
class DefaultsStore : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Boolean, Integer, Double, String, Data, Date, StringArray };
    Q_ENUM(Kind)

    using QObject::QObject;
    ~DefaultsStore() override = default;

    // The stored value, or an invalid QVariant when the key is absent. Its type is one of
    // bool, qint64, double, QString, QByteArray, QDateTime (UTC) and QStringList.
    [[nodiscard]] virtual QVariant object(const QString& key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;
    // Writes one value. A QVariant of another type is converted to the nearest kind (int and
    // uint to Integer, float to Double, QVariantList of strings to StringArray); an invalid
    // QVariant removes the key.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // Writes several values as one change (the settings write all of theirs at once).
    virtual void setValues(const QList<QPair<QString, QVariant>>& values);
    virtual void remove(const QString& key) = 0;
    // Drops every key (erase all data).
    virtual void clear() = 0;
    // Puts every pending change on disk before it returns (a store may gather the changes of a
    // burst into one write). The application calls it at quit.
    virtual void synchronize() {}
    // Deletes the copies of an unreadable store file that the store set aside (erase all
    // data: they hold the learned words too). A store without a file has none.
    virtual void removeSetAsideCopies() {}

    [[nodiscard]] bool contains(const QString& key) const { return object(key).isValid(); }
    [[nodiscard]] std::optional<Kind> kind(const QString& key) const;

    // Readings in the manner of the platform's defaults API, which the settings' rules name:
    // a boolean reading turns numbers and the strings "YES"/"true"/"1" (any case) into a
    // boolean and anything else absent or unreadable into false; a string reading gives
    // strings and the text of numbers; a double or integer reading converts numbers,
    // booleans and numeric strings, and gives 0 otherwise.
    [[nodiscard]] bool boolReading(const QString& key) const;
    [[nodiscard]] std::optional<QString> stringReading(const QString& key) const;
    [[nodiscard]] double doubleReading(const QString& key) const;
    [[nodiscard]] qint64 integerReading(const QString& key) const;
    [[nodiscard]] std::optional<QByteArray> dataReading(const QString& key) const;
    [[nodiscard]] std::optional<QDateTime> dateReading(const QString& key) const;
    [[nodiscard]] std::optional<QStringList> stringArrayReading(const QString& key) const;

    // Brings a value to one of the stored kinds; an invalid QVariant when it has none.
    [[nodiscard]] static QVariant normalized(const QVariant& value);
    [[nodiscard]] static std::optional<Kind> kindOf(const QVariant& normalizedValue);

Q_SIGNALS:
    // Emitted after a key was written or removed, on the thread that wrote it.
    void valueChanged(const QString& key);
};
