#pragma once

#include <QString>
#include <QUrl>

// The fixed values of sign-in besides the Firebase key.
namespace AuthConfig {

// "https://<link host>/auth/link": the page an e-mailed sign-in link leads to.
[[nodiscard]] QUrl emailLinkContinueURL();
// The reversed Google client identifier followed by ":/oauth2redirect".
[[nodiscard]] QString googleRedirectURI();

[[nodiscard]] QUrl continueURL(const QString& host);
[[nodiscard]] QString reversedClientID(const QString& clientID);
[[nodiscard]] QString redirectURI(const QString& clientID);

} // namespace AuthConfig
