#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

// A JSON object written with its members in the order they are added. QJsonObject sorts its
// keys, but some stored records are written in their fields' order.
class OrderedJsonObject
{
public:
    OrderedJsonObject& add(QStringView key, const QJsonValue& value)
    {
        m_text += m_text.isEmpty() ? '{' : ',';
        m_text += fragment(QJsonValue(key.toString()));
        m_text += ':';
        m_text += fragment(value);
        return *this;
    }

    [[nodiscard]] QByteArray toJson() const { return m_text.isEmpty() ? QByteArrayLiteral("{}") : m_text + '}'; }

    // Joins already encoded elements into a JSON array.
    [[nodiscard]] static QByteArray array(const QList<QByteArray>& elements)
    {
        return '[' + elements.join(',') + ']';
    }

private:
    // The compact encoding of one value, taken from a one-element array.
    static QByteArray fragment(const QJsonValue& value)
    {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }

    QByteArray m_text;
};
