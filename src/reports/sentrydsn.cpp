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

QString SentryDSN::effectiveScheme() const
{
    const bool loopback = host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
    return loopback ? scheme : QStringLiteral("https");
}

namespace {

QString authority(const SentryDSN& dsn)
{
    QString text = dsn.host.contains(u':') ? u'[' + dsn.host + u']' : dsn.host;
    if (dsn.port >= 0)
        text += u':' + QString::number(dsn.port);
    return text;
}

} // namespace

QUrl SentryDSN::envelopeURL() const
{
    return QUrl(effectiveScheme() + QStringLiteral("://") + authority(*this) + pathPrefix + QStringLiteral("/api/")
                + projectID + QStringLiteral("/envelope/"));
}

QString SentryDSN::text() const
{
    return effectiveScheme() + QStringLiteral("://") + publicKey + u'@' + authority(*this) + pathPrefix + u'/' + projectID;
}
