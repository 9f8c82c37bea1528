#pragma once

#include <QString>

#include <optional>

// The crash-report ingestion address, "scheme://publicKey[:secret]@host[:port][/path]/projectID".
// It exists only when the text yields a public key, a host and a project identifier.
struct SentryDSN
{
    static constexpr QStringView settingName = u"MURNAVEL_SENTRY_DSN";

    QString scheme;      // "https" or "http"
    QString publicKey;
    QString host;
    int port = -1;       // -1: the scheme's default
    QString pathPrefix;  // the path before the project identifier, without a trailing "/"
    QString projectID;

    [[nodiscard]] static std::optional<SentryDSN> parse(const QString& text);
    // The build's DSN, overridden by the environment or developer file entry of the same name.
    [[nodiscard]] static QString configuredText();
    [[nodiscard]] static std::optional<SentryDSN> configured();

    friend bool operator==(const SentryDSN&, const SentryDSN&) = default;
};
