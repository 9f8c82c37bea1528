#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The account machinery's values fixed per build (CMake cache entries of the same names),
// each overridable through DevEnvFile by a variable of that name. Nothing here is a secret
// of the user, but the Firebase key is still never logged.
namespace AccountSettings {

inline constexpr QStringView proxyBaseURLName = u"MURNAVEL_PROXY_BASE_URL";
inline constexpr QStringView firebaseAPIKeyName = u"MURNAVEL_FIREBASE_API_KEY";
inline constexpr QStringView googleClientIDName = u"MURNAVEL_GOOGLE_CLIENT_ID";
inline constexpr QStringView googleClientSecretName = u"MURNAVEL_GOOGLE_CLIENT_SECRET";
inline constexpr QStringView authLinkHostName = u"MURNAVEL_AUTH_LINK_HOST";
inline constexpr QStringView supportEmailName = u"MURNAVEL_SUPPORT_EMAIL";
inline constexpr QStringView identityToolkitURLName = u"MURNAVEL_IDENTITY_TOOLKIT_URL";
inline constexpr QStringView secureTokenURLName = u"MURNAVEL_SECURE_TOKEN_URL";
inline constexpr QStringView googleAuthURLName = u"MURNAVEL_GOOGLE_AUTH_URL";
inline constexpr QStringView googleTokenURLName = u"MURNAVEL_GOOGLE_TOKEN_URL";

[[nodiscard]] QString proxyBaseURL();
[[nodiscard]] QString firebaseAPIKey();
[[nodiscard]] QString googleClientID();
[[nodiscard]] QString googleClientSecret();
[[nodiscard]] QString authLinkHost();
[[nodiscard]] QString supportEmail();
[[nodiscard]] QUrl identityToolkitBaseURL();
[[nodiscard]] QUrl secureTokenBaseURL();
[[nodiscard]] QUrl googleAuthorizationBaseURL();
[[nodiscard]] QUrl googleTokenBaseURL();

// False in an account-less build (empty Firebase key): no restore, no sign-in gate. Also false,
// with an error logged once, when the key is set but the rest cannot work (see below).
[[nodiscard]] bool isSignInConfigured();
// Why a build with a Firebase key still cannot sign in: the e-mail link host is missing or no
// host name. None when all is well or when there is no key.
[[nodiscard]] std::optional<QString> signInConfigurationProblem();

} // namespace AccountSettings
