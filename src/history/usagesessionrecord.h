#pragma once

#include "settings/rawenum.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// What a stretch of use of one application was for.
enum class UsageSessionKind { typing, ai, dictation };

template <>
struct RawEnumCases<UsageSessionKind>
{
    static constexpr std::array cases{
        std::pair{UsageSessionKind::typing, u"typing"},
        std::pair{UsageSessionKind::ai, u"ai"},
        std::pair{UsageSessionKind::dictation, u"dictation"},
    };
};

// One finished per-application session.
struct UsageSessionRecord
{
    QUuid id;
    QDateTime endedAt;      // when the session was closed
    QString appDisplayName;
    qint64 keystrokeCount = 0;
    UsageSessionKind kind = UsageSessionKind::typing;

    friend bool operator==(const UsageSessionRecord&, const UsageSessionRecord&) = default;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<UsageSessionRecord> fromJson(const QJsonValue& value);
};
