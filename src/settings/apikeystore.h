#pragma once

#include <QString>

// Removes keychain items in which earlier versions kept personal API keys.
namespace APIKeyStore {

inline constexpr QStringView legacyAnthropicService = u"com.murnavel.anthropic.apikey";
inline constexpr QStringView legacyElevenLabsService = u"com.murnavel.elevenlabs.apikey";

// Deletes the generic-password item with this service and account "default" without waiting
// for the keychain; a missing item or a failing keychain is ignored.
void deleteKeychainItem(const QString& service);

} // namespace APIKeyStore
