/*
 * Builds the proxy's URLs by joining a route onto the configured base; the relay address takes the
 * same join and then swaps its scheme.
 */
#include "account/cloudconfig.h"

#include "account/accountsettings.h"

namespace CloudConfig {

QUrl proxyBaseURL() { return QUrl(AccountSettings::proxyBaseURL()); }

QUrl realtimeRelayURL() { return relayURL(proxyBaseURL()); }

QUrl appendingPath(const QUrl& base, QStringView path)
{
    QUrl url = base;
    QString joined = base.path();
    // Slashes at the end of the base go first, so none is doubled: "/api/" with "/v1/funnel"
    // becomes "/api/v1/funnel".
    while (joined.endsWith(u'/'))
        joined.chop(1);
    if (!path.startsWith(u'/'))
        joined += u'/';
    joined += path;
    url.setPath(joined);
    return url;
}

QUrl routeURL(QStringView path) { return appendingPath(proxyBaseURL(), path); }

QUrl relayURL(const QUrl& base)
{
    QUrl url = appendingPath(base, u"/v1/realtime/assemblyai");
    // A plain-http proxy (a local one in development and tests) relays over plain ws.
    url.setScheme(base.scheme() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    return url;
}

} // namespace CloudConfig
