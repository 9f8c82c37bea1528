#pragma once

#include "settings/orderedjson.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A named rewrite tone with its own system prompt, kept in the settings as stored data.
// Its JSON form has exactly the members "id", "displayName", "systemPrompt" and "isBuiltIn",
// all required when decoding.
struct CustomRewriteTone
{
    QString id;
    QString displayName;
    QString systemPrompt;
    bool isBuiltIn = false;

    friend bool operator==(const CustomRewriteTone&, const CustomRewriteTone&) = default;

    [[nodiscard]] QByteArray toJson() const
    {
        return OrderedJsonObject()
            .add(u"id", id)
            .add(u"displayName", displayName)
            .add(u"systemPrompt", systemPrompt)
            .add(u"isBuiltIn", isBuiltIn)
            .toJson();
    }

    // Nothing when a member is missing or of the wrong type.
    [[nodiscard]] static std::optional<CustomRewriteTone> fromJson(const QJsonValue& value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        const QJsonValue i = o.value(u"id"), d = o.value(u"displayName"), p = o.value(u"systemPrompt"),
                         b = o.value(u"isBuiltIn");
        if (!i.isString() || !d.isString() || !p.isString() || !b.isBool())
            return std::nullopt;
        return CustomRewriteTone{i.toString(), d.toString(), p.toString(), b.toBool()};
    }
};
