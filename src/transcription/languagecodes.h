#pragma once

#include <QString>

#include <optional>

// The dictation language setting is free text ("en", "eng", "pt_BR"). ElevenLabs takes it as
// set; Whisper and AssemblyAI take ISO 639-1 codes only, so they get this form of it, or none
// (automatic detection) when it names no language with a two-letter code.
namespace LanguageCodes {

[[nodiscard]] std::optional<QString> iso6391(const std::optional<QString>& code);

} // namespace LanguageCodes
