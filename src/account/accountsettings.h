#pragma once

#include <QString>
#include <QUrl>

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

// False in an account-less build (empty Firebase key): no restore, no sign-in gate.
[[nodiscard]] bool isSignInConfigured();

} // namespace AccountSettings
