/*
 * Answers queries about pasteboard contents, where each item is an ordered list of type and bytes
 * pairs. The Pasteboard queries walk items() in order, and the text and marker lookups build on
 * types() and data().
 */
#include "platform/pasteboard.h"

PasteboardItem PasteboardItem::fromText(const QString& text)
{
    PasteboardItem item;
    item.setData(Pasteboard::plainTextType.toString(), text.toUtf8());
    return item;
}

QStringList PasteboardItem::types() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto& [type, data] : m_entries)
        out.append(type);
    return out;
}

bool PasteboardItem::hasType(const QString& type) const
{
    return data(type).has_value();
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    for (const auto& [t, d] : m_entries)
        if (t == type)
            return d;
    return std::nullopt;
}

// Replaces the bytes in place when the type exists, so a type appears once per item and keeps its
// position.
void PasteboardItem::setData(const QString& type, const QByteArray& data)
{
    for (auto& entry : m_entries) {
        if (entry.first == type) {
            entry.second = data;
            return;
        }
    }
    m_entries.append({type, data});
}

QStringList Pasteboard::types() const
{
    QStringList out;
    for (const PasteboardItem& item : items())
        for (const QString& type : item.types())
            if (!out.contains(type))
                out.append(type);
    return out;
}

// The first item holding the type wins, even when its bytes are empty, because only presence is
// tested.
std::optional<QByteArray> Pasteboard::data(const QString& type) const
{
    for (const PasteboardItem& item : items())
        if (auto d = item.data(type))
            return d;
    return std::nullopt;
}

std::optional<QString> Pasteboard::string() const
{
    const auto bytes = data(plainTextType.toString());
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QStringList Pasteboard::typesWithMarkers() const
{
    QStringList out = types();
    const QString hint = passwordManagerHintType.toString();
    // The hint's presence alone is not enough: its value, ignoring surrounding whitespace, must
    // match before the concealed type is added, and a list already containing that type gets no
    // duplicate.
    if (out.contains(hint) && !out.contains(concealedType)) {
        const auto value = data(hint);
        if (value && value->trimmed() == passwordManagerSecret)
            out.append(concealedType.toString());
    }
    return out;
}
