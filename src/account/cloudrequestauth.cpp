/*
 * Stamps a request with its identifying headers, overwriting earlier values so that a reused
 * request cannot keep an old bearer token.
 */
#include "account/cloudrequestauth.h"

#include "settings/installid.h"

void CloudRequestAuth::apply(QNetworkRequest& request, const std::optional<QString>& bearer)
{
    request.setRawHeader(installHeader, InstallID::value().toUtf8());
    if (bearer)
        request.setRawHeader(authorizationHeader, QByteArrayLiteral("Bearer ") + bearer->toUtf8());
    else
        request.setRawHeader(authorizationHeader, QByteArray());   // an empty value removes it
}
