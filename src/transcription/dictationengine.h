#pragma once

#include "settings/rawenum.h"

#include <QString>
#include <QStringList>

class Log;

// The speech-to-text service that transcribes dictation. Nothing writes the choice: it is read
// anew on every call from the defaults key, else MURNAVEL_DICTATION_ENGINE (environment, then
// the developer file), else the built-in default, AssemblyAI.
enum class DictationEngine { elevenLabs, groq, deepinfra, assemblyAI };

template <>
struct RawEnumCases<DictationEngine>
{
    static constexpr std::array cases{
        std::pair{DictationEngine::elevenLabs, u"elevenlabs"},
        std::pair{DictationEngine::groq, u"groq"},
        std::pair{DictationEngine::deepinfra, u"deepinfra"},
        std::pair{DictationEngine::assemblyAI, u"assemblyai"},
    };
};

namespace DictationEngines {

inline constexpr QStringView defaultsKey = u"murnavel.dictation.engine";
inline constexpr QStringView environmentName = u"MURNAVEL_DICTATION_ENGINE";
// The source text by which the batch dispatch recognises the built-in default.
inline constexpr QStringView builtInDefaultSource = u"built-in default";

// Label for log lines ("AssemblyAI Universal-Streaming").
[[nodiscard]] QString label(DictationEngine engine);
// The provider's name in user-facing texts ("AssemblyAI", "Groq").
[[nodiscard]] QString providerName(DictationEngine engine);
// Only Groq and DeepInfra have no realtime stream.
[[nodiscard]] bool hasRealtimeStream(DictationEngine engine);
// The personal-key variable names, looked up in this order.
[[nodiscard]] QStringList personalKeyNames(DictationEngine engine);

[[nodiscard]] DictationEngine current();
// "UserDefaults", "environment", "env file (<path>)" or "built-in default".
[[nodiscard]] QString currentSource();
// One line: the label, the raw value and the source.
void logActive(const Log& log);

} // namespace DictationEngines
