/*
 * Sends one recording to the batch transcriber of the requested engine and returns the text.
 * transcribeBatch runs that engine through transcribeSingleEngine, which maps the shared request
 * onto the provider's own option type. If this throws, transcribeBatch either rethrows the error
 * or, for AssemblyAI chosen by the built-in default, runs ElevenLabs with the same request. The
 * first error is kept throughout, so it is the one that leaves when the second engine fails too.
 */
#include "transcription/transcriptiondispatch.h"

#include "settings/devenvfile.h"
#include "transcription/assemblyaibatchtranscriber.h"
#include "transcription/elevenlabsspeechtranscriber.h"
#include "transcription/languagecodes.h"
#include "transcription/openaispeechtranscriber.h"
#include "transcription/transcriptionerrors.h"

namespace TranscriptionDispatch {

namespace {

// The attempt lines of an upload transcriber; `prefix` is "ElevenLabs" or the provider's name.
std::pair<AttemptCallback, FailureCallback> attemptLogging(const std::optional<Log>& log, const QString& prefix)
{
    if (!log)
        return {};
    // The lambdas capture their own copy of the log, so they do not refer back to the caller's
    // optional.
    const Log logger = *log;
    AttemptCallback onAttempt = [logger, prefix](BatchRoute route, int attempt) {
        logger.info(u"%1 batch (%2, attempt %3)", {pub(prefix), pub(routeRawValue(route)), pub(attempt)});
    };
    FailureCallback onFailure = [logger, prefix](BatchRoute route, int attempt, const std::exception_ptr& error) {
        logger.error(u"%1 batch (%2, attempt %3) FAILED: %4",
                     {pub(prefix), pub(routeRawValue(route)), pub(attempt), pub(describeTranscriptionError(error))});
    };
    return {onAttempt, onFailure};
}

QCoro::Task<QString> transcribeSingleEngine(Request request, DictationEngine engine)
{
    // This reference stays valid across the suspensions below because request is a by-value
    // parameter and lives in the coroutine frame.
    const ElevenLabsSTTRequestOptions& options = request.elevenLabsOptions;
    switch (engine) {
    case DictationEngine::elevenLabs: {
        auto [onAttempt, onFailure] = attemptLogging(request.log, QStringLiteral("ElevenLabs"));
        QString text = co_await ElevenLabsSpeechTranscriber::transcribeBatch(request.recording, options, onAttempt,
                                                                             onFailure, request.cancel);
        co_return text;
    }
    case DictationEngine::groq:
    case DictationEngine::deepinfra: {
        const OpenAISTTProvider provider =
            engine == DictationEngine::groq ? OpenAISTTProvider::groq() : OpenAISTTProvider::deepInfra();
        // The language and the key terms come from the ElevenLabs options for these engines too;
        // they are the one source of both for every engine here.
        OpenAISTTRequestOptions openAI;
        openAI.languageCode = LanguageCodes::iso6391(options.languageCode);
        openAI.keyterms = options.keyterms;
        openAI.downsampleUpload16kMono = true;   // always, whatever the ElevenLabs options say
        auto [onAttempt, onFailure] = attemptLogging(request.log, provider.displayName);
        QString text = co_await OpenAISpeechTranscriber::transcribeBatch(request.recording, provider, openAI,
                                                                         onAttempt, onFailure, request.cancel);
        co_return text;
    }
    // AssemblyAI leaves the switch and is handled below it. An enumerator added without its own
    // case would end up there as well.
    case DictationEngine::assemblyAI:
        break;
    }
    if (request.log)
        request.log->info(u"AssemblyAI batch (upload+poll)");
    AssemblyAIBatchTranscriber::Options assembly;
    assembly.languageCode = LanguageCodes::iso6391(options.languageCode);
    assembly.keyterms = options.keyterms;
    assembly.redactPII = request.assemblyAIRedactPII;
    assembly.keepFillerWords = request.assemblyAIKeepFillerWords;
    QString text = co_await AssemblyAIBatchTranscriber::transcribeBatch(request.recording, assembly,
                                                                        AssemblyAIBatchTranscriber::Timing{},
                                                                        request.cancel);
    co_return text;
}

} // namespace

QCoro::Task<QString> transcribeBatch(Request request)
{
    // C++ does not allow co_await inside a catch handler, so the error is stored and the fallback
    // runs after the handler has ended.
    std::exception_ptr failure;
    try {
        // The request is passed as a copy, because its callback, log and cancel token, and the
        // whole request for a fallback, are still needed afterwards.
        QString text = co_await transcribeSingleEngine(request, request.engine);
        if (request.onEngineUsed)
            request.onEngineUsed(request.engine);
        co_return text;
    } catch (...) {
        failure = std::current_exception();
    }
    // All three conditions must hold for a fallback. A Groq failure, for example, is rethrown here
    // at once. The source is looked up now, after the failure, not when the request was built.
    if (request.engine != DictationEngine::assemblyAI || request.cancel.isCancelled() ||
        DictationEngines::currentSource() != DictationEngines::builtInDefaultSource)
        std::rethrow_exception(failure);

    if (request.log)
        request.log->error(u"AssemblyAI (default) batch failed — falling back to ElevenLabs: %1",
                           {pub(describeTranscriptionError(failure))});
    try {
        QString text = co_await transcribeSingleEngine(request, DictationEngine::elevenLabs);
        if (request.log)
            request.log->notice(u"ElevenLabs fallback succeeded after AssemblyAI (default) failure");
        if (request.onEngineUsed)
            request.onEngineUsed(DictationEngine::elevenLabs);
        co_return text;
    } catch (...) {
        if (request.log)
            request.log->error(u"ElevenLabs fallback also failed: %1",
                               {pub(describeTranscriptionError(std::current_exception()))});
    }
    // The fallback's own error goes only to the log; failure still holds the AssemblyAI error from
    // the first attempt.
    std::rethrow_exception(failure);
}

bool usingPersonalKey(DictationEngine engine)
{
    return DevEnvFile::resolve(DictationEngines::personalKeyNames(engine)).has_value();
}

} // namespace TranscriptionDispatch
