/*
 * Converts a survey answer to JSON and back. Parsing requires all four members with the right
 * types and a known answer name, and otherwise returns nothing.
 */
#include "reports/feedbackpayload.h"

#include <QJsonDocument>

QJsonObject FeedbackPayload::toJson() const
{
    return QJsonObject{{QStringLiteral("answer"), toRaw(answer)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("quoteOK"), quoteOK},
                       {QStringLiteral("appVersion"), appVersion}};
}

std::optional<FeedbackPayload> FeedbackPayload::fromJson(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue answer = o.value(u"answer"), text = o.value(u"text"), quote = o.value(u"quoteOK"),
                     version = o.value(u"appVersion");
    // Absent members are undefined values and fail here too. Empty strings pass, so an answer
    // without text reads back.
    if (!answer.isString() || !text.isString() || !quote.isBool() || !version.isString())
        return std::nullopt;
    // Any string gets this far; only a raw name of FeedbackAnswer goes further.
    const auto parsed = fromRaw<FeedbackAnswer>(answer.toString());
    if (!parsed)
        return std::nullopt;
    return FeedbackPayload{*parsed, text.toString(), quote.toBool(), version.toString()};
}
