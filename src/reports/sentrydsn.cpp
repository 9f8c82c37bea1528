#include "reports/sentrydsn.h"

#include "settings/devenvfile.h"

#include <QUrl>

std::optional<SentryDSN> SentryDSN::parse(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    SentryDSN dsn;
    dsn.scheme = scheme;
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    dsn.port = url.port();
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    dsn.projectID = slash < 0 ? path : path.mid(slash + 1);
    dsn.pathPrefix = slash < 0 ? QString() : path.left(slash);
    if (dsn.publicKey.isEmpty() || dsn.host.isEmpty() || dsn.projectID.isEmpty())
        return std::nullopt;
    return dsn;
}

QString SentryDSN::configuredText()
{
    return DevEnvFile::resolve({settingName.toString()}).value_or(QStringLiteral(MURNAVEL_BUILD_SENTRY_DSN)).trimmed();
}

std::optional<SentryDSN> SentryDSN::configured()
{
    return parse(configuredText());
}
