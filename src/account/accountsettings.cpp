#include "account/accountsettings.h"

#include "settings/devenvfile.h"

namespace {

QString setting(QStringView name, const char* builtIn)
{
    return DevEnvFile::resolve({name.toString()}).value_or(QString::fromUtf8(builtIn)).trimmed();
}

} // namespace

namespace AccountSettings {

QString proxyBaseURL() { return setting(proxyBaseURLName, MURNAVEL_BUILD_PROXY_BASE_URL); }
QString firebaseAPIKey() { return setting(firebaseAPIKeyName, MURNAVEL_BUILD_FIREBASE_API_KEY); }
QString googleClientID() { return setting(googleClientIDName, MURNAVEL_BUILD_GOOGLE_CLIENT_ID); }
QString googleClientSecret() { return setting(googleClientSecretName, MURNAVEL_BUILD_GOOGLE_CLIENT_SECRET); }
QString authLinkHost() { return setting(authLinkHostName, MURNAVEL_BUILD_AUTH_LINK_HOST); }
QString supportEmail() { return setting(supportEmailName, MURNAVEL_BUILD_SUPPORT_EMAIL); }
QUrl identityToolkitBaseURL() { return QUrl(setting(identityToolkitURLName, MURNAVEL_BUILD_IDENTITY_TOOLKIT_URL)); }
QUrl secureTokenBaseURL() { return QUrl(setting(secureTokenURLName, MURNAVEL_BUILD_SECURE_TOKEN_URL)); }
QUrl googleAuthorizationBaseURL() { return QUrl(setting(googleAuthURLName, MURNAVEL_BUILD_GOOGLE_AUTH_URL)); }
QUrl googleTokenBaseURL() { return QUrl(setting(googleTokenURLName, MURNAVEL_BUILD_GOOGLE_TOKEN_URL)); }

bool isSignInConfigured() { return !firebaseAPIKey().isEmpty(); }

} // namespace AccountSettings
