/*
 * Builds the web address and the redirect string that sign-in uses, with thin wrappers that feed
 * the build's account settings into functions working on any given value.
 */
#include "account/authconfig.h"

#include "account/accountsettings.h"

#include <QStringList>

#include <algorithm>

namespace AuthConfig {

QUrl emailLinkContinueURL() { return continueURL(AccountSettings::authLinkHost()); }

QString googleRedirectURI() { return redirectURI(AccountSettings::googleClientID()); }

QUrl continueURL(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/auth/link"));
    return url;
}

QString reversedClientID(const QString& clientID)
{
    // Split at the dots, turned round and rejoined: "a.b.c" becomes "c.b.a", and text without a
    // dot stays as it is.
    QStringList labels = clientID.split(u'.');
    std::reverse(labels.begin(), labels.end());
    return labels.join(u'.');
}

QString redirectURI(const QString& clientID)
{
    return reversedClientID(clientID) + QStringLiteral(":/oauth2redirect");
}

} // namespace AuthConfig
