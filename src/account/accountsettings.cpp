/*
 * Looks up the account settings by name, taking what DevEnvFile resolves and otherwise the value
 * compiled in. Nothing is cached here, so each call resolves again. On top of the getters sits the
 * sign-in check, which needs a Firebase key and a usable link host and logs a problem when it
 * changes.
 */
#include "account/accountsettings.h"

#include "account/authconfig.h"
#include "platform/log.h"
#include "settings/devenvfile.h"

#include <QMutex>

namespace {

// The built-in value steps in only when resolve() returns nothing; an empty string it returns
// stays empty. Trimming turns a blank value into an empty one.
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

// No value means no problem to report, not that sign-in is on: a missing key also ends here, so
// isSignInConfigured() tests the key itself.
std::optional<QString> signInConfigurationProblem()
{
    if (firebaseAPIKey().isEmpty())
        return std::nullopt;
    // E-mail links lead to "https://<host>/auth/link": without a host every link request fails.
    const QString host = authLinkHost();
    const QUrl continueURL = AuthConfig::continueURL(host);
    if (host.isEmpty() || !continueURL.isValid() || continueURL.host().isEmpty())
        return QStringLiteral("sign-in is off: a Firebase key is set but %1 is empty or not a host name").arg(authLinkHostName);
    return std::nullopt;
}

bool isSignInConfigured()
{
    if (firebaseAPIKey().isEmpty())
        return false;
    const std::optional<QString> problem = signInConfigurationProblem();
    // Said once when it appears (the first question comes at launch), not at every question.
    static const Log log(u"auth");
    static QMutex mutex;
    static QString said;
    const QMutexLocker lock(&mutex);
    // A solved problem resets `said` to empty, so the same problem is logged again if it returns.
    // The mutex keeps two callers from both reporting it.
    if (said != problem.value_or(QString())) {
        said = problem.value_or(QString());
        if (problem)
            log.error(u"%1", {pub(*problem)});
    }
    return !problem;
}

} // namespace AccountSettings
