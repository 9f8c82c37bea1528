/*
 * Turns a recording into text through AssemblyAI's batch interface. The audio is uploaded, the
 * returned address goes into a new job, the job is polled until it completes or fails, and its
 * deletion is then started in the background. Every request is built by prepare(), which either
 * calls the service directly with a personal key or goes through the cloud proxy without one. The
 * credential is resolved once and handed to each step. Failures travel as exceptions up to the
 * caller, except those of the deletion, which are logged.
 */
#include "transcription/assemblyaibatchtranscriber.h"

#include "account/cloudconfig.h"
#include "account/cloudrequestauth.h"
#include "audio/audiotranscode.h"
#include "platform/log.h"
#include "settings/devenvfile.h"
#include "transcription/batchhttp.h"
#include "transcription/dictationengine.h"
#include "transcription/elevenlabsspeechtranscriber.h"
#include "transcription/pendingcleanups.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/transcriptionsettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace AssemblyAIBatchTranscriber {

namespace {

const Log log(u"dictation-path");

// Request timeout for every step but the upload, which derives its own. Deletion also uses it as
// its overall deadline.
constexpr std::chrono::seconds stepTimeout{15};

// With a key: the key; without: the proxy.
using Credential = std::optional<QString>;

enum class Step { upload, create, status, remove };

// Keeps fractions, so a setting of 0.5 stays half a second until a caller casts it to a finer
// unit.
std::chrono::duration<double> seconds(double value) { return std::chrono::duration<double>(value); }

QStringView proxyPath(Step step)
{
    switch (step) {
    case Step::upload: return u"/v1/transcribe-assemblyai/upload";
    case Step::create: return u"/v1/transcribe-assemblyai/create";
    case Step::status: return u"/v1/transcribe-assemblyai/status";
    case Step::remove: break;
    }
    return u"/v1/transcribe-assemblyai/delete";
}

// The job's URL: the identifier percent-encoded as one path segment.
QUrl jobURL(const QString& id)
{
    QUrl url = transcriptURL();
    // Both halves are already encoded, and StrictMode keeps them so: "a b" ends as "a%20b". The
    // default mode would encode the percent sign again, giving "a%2520b".
    url.setPath(url.path(QUrl::FullyEncoded) + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                QUrl::StrictMode);
    return url;
}

// The proxy's paths are fixed, so the identifier travels in the body there instead of in the URL.
QByteArray idBody(const QString& id)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact);
}

// Good for one send: the callers move the request and the body out of it.
struct Prepared
{
    QNetworkRequest request;
    QByteArray verb;
    QByteArray body;
};

// One step's request, authorized for the credential.
Prepared prepare(Step step, const Credential& credential, std::chrono::seconds timeout, const QString& id = {},
                 QByteArray body = {})
{
    Prepared prepared;
    if (credential) {
        // The conditional evaluates one branch only, so jobURL() runs just for status and remove,
        // the steps that pass an identifier.
        QUrl url = step == Step::upload ? uploadURL() : step == Step::create ? transcriptURL() : jobURL(id);
        prepared.request = BatchHttp::request(url, timeout);
        prepared.request.setRawHeader("authorization", credential->toUtf8());
        prepared.verb = step == Step::status ? "GET" : step == Step::remove ? "DELETE" : "POST";
        if (step == Step::upload || step == Step::create)
            prepared.body = std::move(body);
    } else {
        prepared.request = BatchHttp::request(CloudConfig::routeURL(proxyPath(step)), timeout);
        prepared.verb = "POST";
        prepared.body = (step == Step::status || step == Step::remove) ? idBody(id) : std::move(body);
        // Read anew for every request; never refreshed here.
        CloudRequestAuth::apply(prepared.request, BatchHttp::bearerToken());
    }
    // The other steps get a type only when they have a body, so a direct GET or DELETE goes out
    // without one.
    if (step == Step::upload)
        prepared.request.setRawHeader("content-type", "application/octet-stream");
    else if (!prepared.body.isEmpty())
        prepared.request.setRawHeader("content-type", "application/json");
    return prepared;
}

// Throws httpStatus outside 2xx; returns the body.
QByteArray checkStatus(const BatchHttp::Answer& answer)
{
    // Tested first because -1 is also outside 2xx and would otherwise be reported without this
    // message.
    if (answer.status == -1)
        throw AssemblyAIBatchTranscriberError::httpStatus(-1, QStringLiteral("No HTTP response"));
    if (answer.status < 200 || answer.status > 299)
        throw AssemblyAIBatchTranscriberError::httpStatus(answer.status, BatchHttp::errorBody(answer.body));
    return answer.body;
}

QJsonObject decodeObject(const QByteArray& body, QStringView what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw MalformedResponseError(QStringLiteral("AssemblyAI %1 answer is not a JSON object.").arg(what));
    return document.object();
}

QString requiredString(const QJsonObject& object, QStringView key, QStringView what)
{
    // A missing key yields an undefined value, so absent and wrongly typed fields fail alike. An
    // empty string passes; callers that cannot use one must test for it.
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw MalformedResponseError(QStringLiteral("AssemblyAI %1 answer has no \"%2\".").arg(what, key));
    return value.toString();
}

// A job identifier must stay one path segment of the job's URL.
bool isSafeIdentifier(const QString& id)
{
    // Percent-encoding leaves dots alone, so "." and ".." would still act as relative path
    // segments. The last test also refuses an identifier such as "a..b".
    return !id.isEmpty() && id != u"." && !id.contains(u'/') && !id.contains(u'?') && !id.contains(u'#') &&
           !id.contains(u"..");
}

// Parameters are taken by value, here and in the other steps, because a coroutine's references
// could dangle once it is suspended.
QCoro::Task<QString> upload(QString recording, Credential credential, Timing timing, CancelToken cancel)
{
    // Taken before the conversion, so time spent converting counts against the upload deadline.
    const BatchHttp::Instant deadline = BatchHttp::after(seconds(timing.uploadDeadlineSeconds));
    const AudioTranscode::Outcome converted = AudioTranscode::toWAVInt16(recording, true);
    // When the conversion fails, the recording is uploaded as it is.
    const QString path = converted.ok() ? converted.path : recording;
    // Deletes the converted file on every way out, exceptions included. The path stays empty when
    // nothing was converted, so the caller's own recording is never removed.
    struct RemoveWAV
    {
        QString path;
        ~RemoveWAV()
        {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } const removeWAV{converted.ok() ? converted.path : QString()};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecordingReadError(QStringLiteral("The recording could not be read."));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got and reports trouble only through error(); without this
    // test a truncated recording could be sent.
    if (file.error() != QFileDevice::NoError)
        throw RecordingReadError(QStringLiteral("The recording could not be read."));
    file.close();

    // Rounded up to whole seconds, with a minimum of 1, so that this timeout is not shorter than
    // the configured deadline: 12.3 becomes 13 and 0.4 becomes 1.
    const auto timeout = std::chrono::seconds(std::max<qint64>(1, qint64(std::ceil(timing.uploadDeadlineSeconds))));
    Prepared prepared = prepare(Step::upload, credential, timeout, {}, std::move(bytes));
    const BatchHttp::Answer answer =
        co_await BatchHttp::send(std::move(prepared.request), prepared.verb, std::move(prepared.body), deadline, cancel);
    const QJsonObject object = decodeObject(checkStatus(answer), u"upload");
    QString audioURL = requiredString(object, u"upload_url", u"upload");
    co_return audioURL;
}

QCoro::Task<QString> createTranscript(QString audioURL, Credential credential, Options options, Timing timing,
                                      CancelToken cancel)
{
    const BatchHttp::Instant deadline = BatchHttp::after(seconds(timing.createDeadlineSeconds));
    const QByteArray body = QJsonDocument(creationBody(audioURL, options)).toJson(QJsonDocument::Compact);
    Prepared prepared = prepare(Step::create, credential, stepTimeout, {}, body);
    const BatchHttp::Answer answer =
        co_await BatchHttp::send(std::move(prepared.request), prepared.verb, std::move(prepared.body), deadline, cancel);
    const QJsonObject object = decodeObject(checkStatus(answer), u"create");
    QString id = requiredString(object, u"id", u"create");
    // Checked before the identifier reaches poll() or deleteTranscript(), which both build a URL
    // from it when a key is used.
    if (!isSafeIdentifier(id))
        throw MalformedResponseError(QStringLiteral("AssemblyAI create answer has an unusable \"id\"."));
    co_return id;
}

QCoro::Task<QString> poll(QString id, Credential credential, Timing timing, CancelToken cancel)
{
    const BatchHttp::Instant end = BatchHttp::after(seconds(timing.pollTimeoutSeconds));
    const auto requestLimit = std::chrono::duration_cast<std::chrono::nanoseconds>(seconds(timing.pollRequestDeadlineSeconds));
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(seconds(timing.pollIntervalSeconds));
    for (;;) {
        const BatchHttp::Instant now = BatchHttp::now();
        // Also ends the loop after a pause that used up the remaining time. A poll timeout of zero
        // throws before any request is sent.
        if (end - now <= std::chrono::nanoseconds::zero())
            throw AssemblyAIBatchTranscriberError::timedOut();
        // A request gets its own limit or what is left of the whole, whichever is shorter: with a
        // limit of 10 s and 4 s left, it gets 4 s.
        const BatchHttp::Instant deadline = now + std::min(requestLimit, end - now);
        Prepared prepared = prepare(Step::status, credential, stepTimeout, id);
        const BatchHttp::Answer answer = co_await BatchHttp::send(std::move(prepared.request), prepared.verb,
                                                                  std::move(prepared.body), deadline, cancel);
        const QJsonObject object = decodeObject(checkStatus(answer), u"status");
        const QString status = requiredString(object, u"status", u"status");
        if (status == u"completed") {
            // A missing or non-string text converts to an empty string, so it ends as
            // emptyResponse too.
            QString text = object.value(u"text").toString().trimmed();
            if (text.isEmpty())
                throw AssemblyAIBatchTranscriberError::emptyResponse();
            co_return text;
        }
        if (status == u"error") {
            const QJsonValue message = object.value(u"error");
            throw AssemblyAIBatchTranscriberError::transcriptFailed(message.isString() ? message.toString()
                                                                                        : QStringLiteral("unknown error"));
        }
        // Any status other than completed or error counts as still running and leads here.
        co_await BatchHttp::pause(interval, cancel);
    }
}

// Uses the token of PendingCleanups instead of the caller's, so cancelling a transcription is not
// passed on to its cleanup. Exceptions stop here, because the outcome of the transcription is
// already settled.
QCoro::Task<> deleteTranscript(QString id, Credential credential)
{
    try {
        Prepared prepared = prepare(Step::remove, credential, stepTimeout, id);
        const BatchHttp::Answer answer =
            co_await BatchHttp::send(std::move(prepared.request), prepared.verb, std::move(prepared.body),
                                     BatchHttp::after(stepTimeout), PendingCleanups::token());
        // Called for its throw on a status outside 2xx; the returned body is not needed.
        checkStatus(answer);
    } catch (...) {
        log.error(u"AssemblyAI transcript cleanup failed (id %1): %2",
                  {pub(id), pub(describeTranscriptionError(std::current_exception()))});
    }
}

} // namespace

QUrl uploadURL() { return CloudConfig::appendingPath(TranscriptionSettings::assemblyAIBaseURL(), u"/v2/upload"); }

QUrl transcriptURL()
{
    return CloudConfig::appendingPath(TranscriptionSettings::assemblyAIBaseURL(), u"/v2/transcript");
}

// Optional settings are left out when unset instead of being sent as false or null.
QJsonObject creationBody(const QString& audioURL, const Options& options)
{
    QJsonArray models;
    for (const char16_t* model : speechModels)
        models.append(QString::fromUtf16(model));
    QJsonObject body{
        {QStringLiteral("audio_url"), audioURL},
        {QStringLiteral("punctuate"), true},
        {QStringLiteral("format_text"), true},
        {QStringLiteral("speech_models"), models},
    };
    if (options.languageCode && !options.languageCode->isEmpty())
        body.insert(QStringLiteral("language_code"), *options.languageCode);
    // Tested after sanitizing, since cleaning may leave no terms even when some were given.
    if (const QStringList terms = ElevenLabsSpeechTranscriber::sanitizeKeyterms(options.keyterms); !terms.isEmpty())
        body.insert(QStringLiteral("keyterms_prompt"), QJsonArray::fromStringList(terms));
    if (options.redactPII)
        body.insert(QStringLiteral("redact_pii"), true);
    if (options.keepFillerWords)
        body.insert(QStringLiteral("disfluencies"), true);
    return body;
}

QCoro::Task<QString> transcribeBatch(QString recording, Options options, Timing timing, CancelToken cancel)
{
    // Resolved once, so the job is created, polled and deleted with the same credential.
    const Credential credential = DevEnvFile::resolve(DictationEngines::personalKeyNames(DictationEngine::assemblyAI));
    const QString audioURL = co_await upload(recording, credential, timing, cancel);
    const QString id = co_await createTranscript(audioURL, credential, options, timing, cancel);
    // From here on the job is deleted, whatever polling gives.
    std::exception_ptr failure;
    QString text;
    try {
        text = co_await poll(id, credential, timing, cancel);
    } catch (...) {
        // Held back so that success and failure, cancellation included, both pass through the
        // cleanup below before the caller hears of them.
        failure = std::current_exception();
    }
    // Not awaited, so the caller does not wait for the deletion. The lambda copies its values
    // because the cleanup may outlive this coroutine, and deleteTranscript() takes copies of its
    // own, so it does not depend on the lambda either.
    PendingCleanups::start([id, credential] { return deleteTranscript(id, credential); });
    if (failure)
        std::rethrow_exception(failure);
    co_return text;
}

} // namespace AssemblyAIBatchTranscriber
