#pragma once

#include "settings/rawenum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The survey's answer to "How would you feel if you could no longer use Murnavel?".
enum class FeedbackAnswer { very, somewhat, notDisappointed };

template <>
struct RawEnumCases<FeedbackAnswer>
{
    static constexpr std::array cases{std::pair{FeedbackAnswer::very, u"very"},
                                      std::pair{FeedbackAnswer::somewhat, u"somewhat"},
                                      std::pair{FeedbackAnswer::notDisappointed, u"not"}};
};

// The body of "/v1/feedback" and the content of a kept answer.
struct FeedbackPayload
{
    FeedbackAnswer answer = FeedbackAnswer::very;
    QString text;
    bool quoteOK = false;
    QString appVersion;

    [[nodiscard]] QJsonObject toJson() const;
    // All four members are required; any other answer string fails.
    [[nodiscard]] static std::optional<FeedbackPayload> fromJson(const QByteArray& bytes);

    friend bool operator==(const FeedbackPayload&, const FeedbackPayload&) = default;
};
