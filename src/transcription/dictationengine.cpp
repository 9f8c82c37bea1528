/*
 * Settles which speech-to-text engine dictation uses and holds the names and texts that depend on
 * it. resolve() takes the first place that names a known engine and remembers where it was found;
 * current() and currentSource() each run it anew and return one half of the result. Nothing is
 * cached here, so two calls can differ when a setting changes between them.
 */
#include "transcription/dictationengine.h"

#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/devenvfile.h"

namespace {

enum class Origin { defaults, environment, builtIn };

// The member defaults are themselves the built-in choice: resolve() returns an empty Choice when
// neither place names an engine.
struct Choice
{
    DictationEngine engine = DictationEngine::assemblyAI;
    Origin origin = Origin::builtIn;
};

// Lower-cased, never trimmed: " groq" names no engine.
std::optional<DictationEngine> match(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    return fromRaw<DictationEngine>(value->toLower());
}

// A value that names no engine counts as absent and does not stop the search. With "foo" in the
// defaults and "Groq" in the environment, the result is groq with the origin environment.
Choice resolve()
{
    const DefaultsStore& defaults = platform::service<DefaultsStore>();
    if (const auto engine = match(defaults.stringReading(DictationEngines::defaultsKey.toString())))
        return {*engine, Origin::defaults};
    if (const auto engine = match(DevEnvFile::resolve({DictationEngines::environmentName.toString()})))
        return {*engine, Origin::environment};
    return {};
}

} // namespace

namespace DictationEngines {

QString label(DictationEngine engine)
{
    switch (engine) {
    case DictationEngine::elevenLabs: return QStringLiteral("ElevenLabs scribe_v2");
    case DictationEngine::groq: return QStringLiteral("Groq whisper-large-v3-turbo");
    case DictationEngine::deepinfra: return QStringLiteral("DeepInfra whisper-large-v3-turbo");
    case DictationEngine::assemblyAI: return QStringLiteral("AssemblyAI Universal-Streaming");
    }
    // Reached only by a value outside the enum. The switch has no default case, so the compiler
    // can warn when a new engine is left out.
    return {};
}

QString providerName(DictationEngine engine)
{
    switch (engine) {
    case DictationEngine::elevenLabs: return QStringLiteral("ElevenLabs");
    case DictationEngine::groq: return QStringLiteral("Groq");
    case DictationEngine::deepinfra: return QStringLiteral("DeepInfra");
    case DictationEngine::assemblyAI: return QStringLiteral("AssemblyAI");
    }
    return {};
}

bool hasRealtimeStream(DictationEngine engine)
{
    // DictationFailure also reads this as whether an engine can work without a personal key, so a
    // change here changes its auth message too.
    return engine == DictationEngine::elevenLabs || engine == DictationEngine::assemblyAI;
}

QStringList personalKeyNames(DictationEngine engine)
{
    switch (engine) {
    case DictationEngine::elevenLabs:
        return {QStringLiteral("MURNAVEL_ELEVENLABS_KEY"), QStringLiteral("ELEVENLABS_API_KEY")};
    case DictationEngine::groq:
        return {QStringLiteral("MURNAVEL_GROQ_KEY"), QStringLiteral("GROQ_API_KEY")};
    case DictationEngine::deepinfra:
        return {QStringLiteral("MURNAVEL_DEEPINFRA_KEY"), QStringLiteral("DEEPINFRA_API_KEY"),
                QStringLiteral("DEEPINFRA_TOKEN")};
    case DictationEngine::assemblyAI:
        return {QStringLiteral("MURNAVEL_ASSEMBLYAI_KEY"), QStringLiteral("ASSEMBLYAI_API_KEY")};
    }
    return {};
}

DictationEngine current() { return resolve().engine; }

QString currentSource()
{
    switch (resolve().origin) {
    case Origin::defaults:
        return QStringLiteral("UserDefaults");
    case Origin::environment:
        // The file's path whenever one was read, whichever place supplied the value.
        if (const auto path = DevEnvFile::loadedPath(); path && !path->isEmpty())
            return QStringLiteral("env file (") + *path + u')';
        return QStringLiteral("environment");
    case Origin::builtIn:
        break;
    }
    return builtInDefaultSource.toString();
}

void logActive(const Log& log)
{
    const DictationEngine engine = current();
    log.notice(u"dictation engine: %1 [%2] via %3", {pub(label(engine)), pub(toRaw(engine)), pub(currentSource())});
}

} // namespace DictationEngines
