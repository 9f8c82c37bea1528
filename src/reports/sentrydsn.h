#pragma once

#include <QString>
#include <QUrl>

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

    // https, except for a loopback host, which keeps its scheme (local servers in tests).
    [[nodiscard]] QString effectiveScheme() const;
    // "<scheme>://<host>[:port]<prefix>/api/<project>/envelope/".
    [[nodiscard]] QUrl envelopeURL() const;
    // The DSN rebuilt from its parts, without the secret: "<scheme>://<key>@<host>[:port]<prefix>/<project>".
    [[nodiscard]] QString text() const;

    friend bool operator==(const SentryDSN&, const SentryDSN&) = default;
};
