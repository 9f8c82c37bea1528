/*
 * Transcribes a recording through services that share one request form and differ in address,
 * model and key, all held in an OpenAISTTProvider. transcribeBatch derives the possible routes
 * from the provider, fails at once if there are none, and otherwise lets BatchRoutes::run call
 * attempt for a route. Each attempt builds its own form, sends it and either returns non-empty
 * text or throws an error carrying the provider's display name.
 */
#include "transcription/openaispeechtranscriber.h"

#include "account/cloudconfig.h"
#include "account/cloudrequestauth.h"
#include "settings/devenvfile.h"
#include "transcription/dictationengine.h"
#include "transcription/multipartform.h"
#include "transcription/preparedupload.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/transcriptionsettings.h"
#include "transcription/transcriptjson.h"
#include "transcription/whisperprompt.h"

namespace {

constexpr std::chrono::seconds requestTimeout{30};

// Returns a closure instead of a key: the lookup happens when transcribeBatch calls it, not when
// the provider is built, so a provider kept for long does not hold an old key.
std::function<std::optional<QString>()> keyResolver(DictationEngine engine)
{
    return [engine] { return DevEnvFile::resolve(DictationEngines::personalKeyNames(engine)); };
}

struct Form
{
    QByteArray body;
    QByteArray contentType;
};

Form makeMultipartBody(const QString& recording, const OpenAISTTProvider& provider,
                       const OpenAISTTRequestOptions& options)
{
    const PreparedUpload upload = PreparedUpload::prepare(recording, options.downsampleUpload16kMono);
    const QByteArray bytes = upload.take();
    MultipartForm form;
    form.addField(QStringLiteral("model"), provider.model);
    form.addField(QStringLiteral("response_format"), QStringLiteral("json"));
    form.addField(QStringLiteral("temperature"), QStringLiteral("0"));
    if (options.languageCode && !options.languageCode->isEmpty())
        form.addField(QStringLiteral("language"), *options.languageCode);
    // Unlike the language, the prompt field is added even when there are no key terms.
    form.addField(QStringLiteral("prompt"), WhisperPrompt::build(options.keyterms));
    form.addFile(upload.filename, upload.mimeType, bytes);
    const QByteArray contentType = form.contentType();
    return {form.finish(), contentType};
}

// Parameters are taken by value so that the coroutine frame owns them while the upload is
// suspended.
QCoro::Task<QString> attempt(BatchRoute route, QString key, QString recording, OpenAISTTProvider provider,
                             OpenAISTTRequestOptions options, BatchHttp::Instant deadline, CancelToken cancel)
{
    const Form form = makeMultipartBody(recording, provider, options);
    QNetworkRequest request;
    if (route == BatchRoute::personalKey) {
        request = BatchHttp::request(provider.endpoint, requestTimeout);
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    } else {
        // transcribeBatch lists the proxy route only if proxyURL is set, so the empty URL is not
        // reached from there.
        request = BatchHttp::request(provider.proxyURL.value_or(QUrl()), requestTimeout);
        CloudRequestAuth::apply(request, BatchHttp::bearerToken());
    }
    request.setRawHeader("Content-Type", form.contentType);
    const BatchHttp::Answer answer = co_await BatchHttp::send(std::move(request), "POST", form.body, deadline, cancel);
    // Checked before the range test, which -1 would also fail, to give the missing answer its own
    // message.
    if (answer.status == -1)
        throw OpenAISpeechTranscriberError::httpStatus(provider.displayName, -1, QStringLiteral("No HTTP response"));
    if (answer.status < 200 || answer.status > 299)
        throw OpenAISpeechTranscriberError::httpStatus(provider.displayName, answer.status,
                                                       BatchHttp::errorBody(answer.body), answer.retryAfter);
    // Trimmed first, so blanks alone count as an empty response.
    const QString text = extractTranscriptText(answer.body, u"segments", u"").trimmed();
    if (text.isEmpty())
        throw OpenAISpeechTranscriberError::emptyResponse(provider.displayName);
    co_return text;
}

} // namespace

// With nullopt as proxy URL the personal key is the only route; without a key transcribeBatch
// throws.
OpenAISTTProvider OpenAISTTProvider::groq()
{
    return {QStringLiteral("Groq"),
            CloudConfig::appendingPath(TranscriptionSettings::groqBaseURL(), u"/openai/v1/audio/transcriptions"),
            QStringLiteral("whisper-large-v3-turbo"), keyResolver(DictationEngine::groq), std::nullopt};
}

OpenAISTTProvider OpenAISTTProvider::deepInfra()
{
    return {QStringLiteral("DeepInfra"),
            CloudConfig::appendingPath(TranscriptionSettings::deepInfraBaseURL(), u"/v1/openai/audio/transcriptions"),
            QStringLiteral("openai/whisper-large-v3-turbo"), keyResolver(DictationEngine::deepinfra), std::nullopt};
}

namespace OpenAISpeechTranscriber {

QCoro::Task<QString> transcribeBatch(QString recording, OpenAISTTProvider provider, OpenAISTTRequestOptions options,
                                     AttemptCallback onAttempt, FailureCallback onFailure, CancelToken cancel)
{
    // An empty std::function would throw when called, so a provider without a resolver is treated
    // as having no key.
    const std::optional<QString> key = provider.resolveKey ? provider.resolveKey() : std::nullopt;
    BatchRoutes::Run run;
    if (key)
        run.routes.append(BatchRoute::personalKey);
    if (provider.proxyURL)
        run.routes.append(BatchRoute::proxy);
    // Reports 401 without any request having been sent, and before the callbacks are handed over,
    // so neither onAttempt nor onFailure hears of it.
    if (run.routes.isEmpty())
        throw OpenAISpeechTranscriberError::httpStatus(
            provider.displayName, 401, QStringLiteral("No API key configured and no proxy route for this provider."));
    const QString apiKey = key.value_or(QString());
    // Captures copies, and attempt copies them again into its own frame, so a later route starts
    // from the same unchanged values as the first.
    run.request = [apiKey, recording, provider, options, cancel](BatchRoute route, BatchHttp::Instant deadline) {
        return attempt(route, apiKey, recording, provider, options, deadline, cancel);
    };
    run.onAttempt = std::move(onAttempt);
    run.onFailure = std::move(onFailure);
    run.initialError = std::make_exception_ptr(OpenAISpeechTranscriberError::emptyResponse(provider.displayName));
    run.cancel = cancel;
    QString text = co_await BatchRoutes::run(std::move(run));
    co_return text;
}

} // namespace OpenAISpeechTranscriber
