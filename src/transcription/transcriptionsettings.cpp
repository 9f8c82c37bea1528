/*
 * Resolves each provider's base URL from an override or its build value.
 */
#include "transcription/transcriptionsettings.h"

#include "settings/devenvfile.h"

namespace {

QUrl setting(QStringView name, const char* builtIn)
{
    // The built-in value is used only when the lookup yields nothing. Either one is trimmed, so
    // surrounding whitespace does not reach the URL.
    return QUrl(DevEnvFile::resolve({name.toString()}).value_or(QString::fromUtf8(builtIn)).trimmed());
}

} // namespace

namespace TranscriptionSettings {

QUrl assemblyAIBaseURL() { return setting(assemblyAIURLName, MURNAVEL_BUILD_ASSEMBLYAI_URL); }
QUrl elevenLabsBaseURL() { return setting(elevenLabsURLName, MURNAVEL_BUILD_ELEVENLABS_URL); }
QUrl groqBaseURL() { return setting(groqURLName, MURNAVEL_BUILD_GROQ_URL); }
QUrl deepInfraBaseURL() { return setting(deepInfraURLName, MURNAVEL_BUILD_DEEPINFRA_URL); }

} // namespace TranscriptionSettings
