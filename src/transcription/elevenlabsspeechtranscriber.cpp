/*
 * Uploads one recording as a multipart form and returns the text of the answer. transcribeBatch
 * looks up the personal key, lists the routes in order and gives BatchRoutes::run a callback that
 * starts one attempt per call. An attempt builds the form, picks address and credentials for its
 * route, and leaves it to send to turn the HTTP answer into text or an exception. Attempts share
 * no mutable state.
 */
#include "transcription/elevenlabsspeechtranscriber.h"

#include "account/cloudconfig.h"
#include "account/cloudrequestauth.h"
#include "settings/devenvfile.h"
#include "settings/graphemes.h"
#include "transcription/dictationengine.h"
#include "transcription/multipartform.h"
#include "transcription/preparedupload.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/transcriptionsettings.h"
#include "transcription/transcriptjson.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

namespace ElevenLabsSpeechTranscriber {

namespace {

constexpr std::chrono::seconds requestTimeout{30};

QUrl withLogging(QUrl url, bool enableLogging)
{
    // setQuery replaces the whole query, so parameters already on the URL would be lost; with
    // logging on the URL is returned untouched.
    if (!enableLogging)
        url.setQuery(QStringLiteral("enable_logging=false"));
    return url;
}

QCoro::Task<QString> send(QNetworkRequest request, QByteArray body, BatchHttp::Instant deadline, CancelToken cancel)
{
    const BatchHttp::Answer answer = co_await BatchHttp::send(std::move(request), "POST", std::move(body), deadline, cancel);
    // Tested first because -1 also lies below 200 and would otherwise be reported like an HTTP
    // error with a body.
    if (answer.status == -1)
        throw ElevenLabsSpeechTranscriberError::httpStatus(-1, QStringLiteral("No HTTP response"));
    if (answer.status < 200 || answer.status > 299)
        throw ElevenLabsSpeechTranscriberError::httpStatus(answer.status, BatchHttp::errorBody(answer.body),
                                                           answer.retryAfter);
    // Trimming comes before the empty test, so a transcript of blanks alone also throws
    // emptyResponse.
    const QString text = extractTranscriptText(answer.body, u"transcripts", u" ").trimmed();
    if (text.isEmpty())
        throw ElevenLabsSpeechTranscriberError::emptyResponse();
    co_return text;
}

QCoro::Task<QString> attempt(BatchRoute route, QString key, QString recording, ElevenLabsSTTRequestOptions options,
                             BatchHttp::Instant deadline, CancelToken cancel)
{
    // Each attempt converts and reads the recording again, with a new boundary.
    const Form form = makeMultipartBody(recording, options);
    QNetworkRequest request;
    if (route == BatchRoute::personalKey) {
        request = BatchHttp::request(withLogging(endpoint(), options.enableLogging), requestTimeout);
        request.setRawHeader("xi-api-key", key.toUtf8());
    } else {
        request = BatchHttp::request(withLogging(CloudConfig::routeURL(u"/v1/transcribe"), options.enableLogging),
                                     requestTimeout);
        CloudRequestAuth::apply(request, BatchHttp::bearerToken());
    }
    // Names the boundary this very body was built with; with any other value the parts could not
    // be told apart.
    request.setRawHeader("Content-Type", form.contentType);
    co_return co_await send(std::move(request), form.body, deadline, cancel);
}

} // namespace

QUrl endpoint()
{
    return CloudConfig::appendingPath(TranscriptionSettings::elevenLabsBaseURL(), u"/v1/speech-to-text");
}

Form makeMultipartBody(const QString& recording, const ElevenLabsSTTRequestOptions& options)
{
    const PreparedUpload upload = PreparedUpload::prepare(recording, options.downsampleUpload16kMono);
    const QByteArray bytes = upload.take();
    MultipartForm form;
    form.addField(QStringLiteral("model_id"), QString::fromLatin1(modelID));
    form.addField(QStringLiteral("tag_audio_events"), QStringLiteral("false"));
    // An absent option and an empty one are treated alike here and below: the field is left out.
    if (options.languageCode && !options.languageCode->isEmpty())
        form.addField(QStringLiteral("language_code"), *options.languageCode);
    form.addField(QStringLiteral("diarize"), options.diarize ? QStringLiteral("true") : QStringLiteral("false"));
    if (options.timestampsGranularity && !options.timestampsGranularity->isEmpty())
        form.addField(QStringLiteral("timestamps_granularity"), *options.timestampsGranularity);
    if (options.entityDetection && !options.entityDetection->isEmpty())
        form.addField(QStringLiteral("entity_detection"), *options.entityDetection);
    // One field per term, all under the same name; an empty list adds none.
    for (const QString& term : sanitizeKeyterms(options.keyterms))
        form.addField(QStringLiteral("keyterms"), term);
    form.addFile(upload.filename, upload.mimeType, bytes);
    const QByteArray contentType = form.contentType();
    return {form.finish(), contentType};
}

QCoro::Task<QString> transcribeBatch(QString recording, ElevenLabsSTTRequestOptions options, AttemptCallback onAttempt,
                                     FailureCallback onFailure, CancelToken cancel)
{
    const std::optional<QString> key = DevEnvFile::resolve(DictationEngines::personalKeyNames(DictationEngine::elevenLabs));
    BatchRoutes::Run run;
    if (key)
        run.routes.append(BatchRoute::personalKey);
    // Added with or without a key, so the route list is never empty: personalKey then proxy with a
    // key, proxy alone without.
    run.routes.append(BatchRoute::proxy);
    // The empty fallback is never sent, since only the personalKey route reads it and that route
    // needs a key.
    const QString apiKey = key.value_or(QString());
    run.request = [apiKey, recording, options, cancel](BatchRoute route, BatchHttp::Instant deadline) {
        return attempt(route, apiKey, recording, options, deadline, cancel);
    };
    run.onAttempt = std::move(onAttempt);
    run.onFailure = std::move(onFailure);
    run.initialError = std::make_exception_ptr(ElevenLabsSpeechTranscriberError::emptyResponse());
    run.cancel = cancel;
    QString text = co_await BatchRoutes::run(std::move(run));
    co_return text;
}

QStringList sanitizeKeyterms(const QStringList& terms)
{
    static const QRegularExpression removed(QStringLiteral("[<>{}\\[\\]\\\\]"));
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\r\\t]"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList kept;
    QSet<QString> seen;
    for (QString term : terms) {
        term.remove(removed);
        term.replace(lineBreaks, QStringLiteral(" "));
        // Splitting and joining trims the ends and folds runs of blanks, Unicode spaces included,
        // into one.
        term = term.split(whitespace, Qt::SkipEmptyParts).join(u' ');
        if (term.isEmpty())
            continue;
        // The cut may fall right after a blank, hence the second trim.
        if (Graphemes::count(term) > 50)
            term = Graphemes::first(term, 50).trimmed();
        // Follows the length cut and can only shorten further: "a b c d e f" has six words and
        // becomes "a b c d e".
        const QStringList words = term.split(whitespace, Qt::SkipEmptyParts);
        if (words.size() >= 6)
            term = words.mid(0, 5).join(u' ');
        if (term.isEmpty())
            continue;
        // Duplicates are judged on the shortened form and without case: "Qt" and "QT" are one
        // term, and so are two terms that differ only after their fifth word.
        const QString key = term.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(term);
    }
    return kept;
}

} // namespace ElevenLabsSpeechTranscriber
