#pragma once

#include "platform/log.h"
#include "transcription/canceltoken.h"
#include "transcription/dictationengine.h"
#include "settings/elevenlabssttrequestoptions.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// One recording to text with one batch upload on the given engine. When AssemblyAI is in use
// only as the built-in default, an AssemblyAI failure falls back to ElevenLabs; the caller then
// sees the AssemblyAI error if both fail. A cancel never falls back.
namespace TranscriptionDispatch {

struct Request
{
    QString recording;                         // only read
    ElevenLabsSTTRequestOptions elevenLabsOptions;
    DictationEngine engine = DictationEngine::assemblyAI;
    bool assemblyAIRedactPII = false;
    bool assemblyAIKeepFillerWords = false;
    std::optional<Log> log;                    // none: nothing is logged
    // The engine that produced the text, once, before the text is returned.
    std::function<void(DictationEngine)> onEngineUsed;
    CancelToken cancel;
};

// Throws the transcriber's own error unchanged.
QCoro::Task<QString> transcribeBatch(Request request);

// Whether a personal key resolves for the engine, so a failure's words fit the route taken.
[[nodiscard]] bool usingPersonalKey(DictationEngine engine);

} // namespace TranscriptionDispatch
