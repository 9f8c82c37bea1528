#pragma once

#include "settings/rawenum.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

class UserPreferences;

enum class BugReportKind { bug, feature };

template <>
struct RawEnumCases<BugReportKind>
{
    static constexpr std::array cases{std::pair{BugReportKind::bug, u"bug"}, std::pair{BugReportKind::feature, u"feature"}};
};

// Non-content diagnostics of a bug report, taken once when its window opens.
struct BugReportContext
{
    QString appVersion;
    QString build;
    QString macOS;      // the operating system; the member keeps the name the proxy reads
    QString hardware;
    QString installID;
    QString frontmostApp;
    QMap<QString, QString> features;
    bool logsUnavailable = false;

    // The settings and versions now; "dashboard" when no application was in front.
    [[nodiscard]] static BugReportContext current(const UserPreferences& preferences,
                                                  const std::optional<QString>& frontmostBundleID);

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<BugReportContext> fromJson(const QJsonObject& object);

    friend bool operator==(const BugReportContext&, const BugReportContext&) = default;
};

// The body of "/v1/bug-report" and the content of a kept report.
struct BugReportPayload
{
    BugReportKind kind = BugReportKind::bug;
    QString description;
    BugReportContext context;
    QString logs;

    [[nodiscard]] QJsonObject toJson() const;
    // All four members are required; any other kind fails.
    [[nodiscard]] static std::optional<BugReportPayload> fromJson(const QByteArray& bytes);

    friend bool operator==(const BugReportPayload&, const BugReportPayload&) = default;
};
