#pragma once

#include <QStringView>
#include <QUrl>

// The speech providers' API bases: build values (CMake cache entries of the same names), each
// overridable through DevEnvFile by a variable of that name, so a test or a developer can point
// an engine at any server that speaks the provider's public protocol.
namespace TranscriptionSettings {

inline constexpr QStringView assemblyAIURLName = u"MURNAVEL_ASSEMBLYAI_URL";
inline constexpr QStringView elevenLabsURLName = u"MURNAVEL_ELEVENLABS_URL";
inline constexpr QStringView groqURLName = u"MURNAVEL_GROQ_URL";
inline constexpr QStringView deepInfraURLName = u"MURNAVEL_DEEPINFRA_URL";

[[nodiscard]] QUrl assemblyAIBaseURL();
[[nodiscard]] QUrl elevenLabsBaseURL();
[[nodiscard]] QUrl groqBaseURL();
[[nodiscard]] QUrl deepInfraBaseURL();

} // namespace TranscriptionSettings
