/*
 * Turns an error from a transcription into a kind, and a kind into the title and detail the user
 * reads. classify() finds the error's type; errors with an HTTP status go on to kindForStatus(),
 * network errors to classifyURLCode(). The constructor starts from a kind and never sees the
 * error. BatchRoutes::run() uses the same kinds to choose between a retry, the next route and
 * giving up, so a changed mapping changes that behaviour as well as the text.
 */
#include "transcription/dictationfailure.h"

#include "account/cloudclienterror.h"
#include "transcription/transcriptionerrors.h"

namespace {

using Kind = DictationFailureKind;

const QString savedSentence = QStringLiteral(" Your recording is saved in History — retry it from there.");

// A time-out is serviceUnavailable rather than offline, and the difference matters: BatchRoutes
// tries the first again but not the second. A cancel comes out as unknown, which is also retried,
// so BatchRoutes checks its token before it looks at the kind.
DictationFailureKind classifyURLCode(URLError::Code code)
{
    switch (code) {
    case URLError::Code::notConnectedToInternet:
    case URLError::Code::networkConnectionLost:
    case URLError::Code::cannotFindHost:
    case URLError::Code::cannotConnectToHost:
    case URLError::Code::dnsLookupFailed:
    case URLError::Code::internationalRoamingOff:
    case URLError::Code::dataNotAllowed:
    case URLError::Code::secureConnectionFailed:
        return Kind::offline;
    case URLError::Code::timedOut:
        return Kind::serviceUnavailable;
    case URLError::Code::cancelled:
    case URLError::Code::unknown:
        break;
    }
    return Kind::unknown;
}

} // namespace

DictationFailure::DictationFailure(DictationFailureKind kind, bool audioSaved, bool usingPersonalKey,
                                   DictationEngine engine)
    : kind(kind), audioSaved(audioSaved)
{
    const QString provider = DictationEngines::providerName(engine);
    // noSpeech, insertionBlocked and passwordField clear this, so their texts never send the user
    // to History for a retry. The audioSaved member still keeps the value passed in.
    bool appendsSaved = true;
    switch (kind) {
    case Kind::offline:
        title = QStringLiteral("No connection");
        detail = QStringLiteral("Dictation needs an internet connection to transcribe.");
        break;
    case Kind::serviceUnavailable:
        title = QStringLiteral("Transcription unavailable");
        detail = QStringLiteral("The transcription service couldn’t be reached just now.");
        break;
    case Kind::rateLimited:
        title = QStringLiteral("Too many requests");
        detail = QStringLiteral("Transcription is rate limited right now.");
        break;
    case Kind::authRequired:
        title = QStringLiteral("Sign in to dictate");
        detail = QStringLiteral("Your Murnavel sign-in has expired. Sign in again to keep dictating.");
        break;
    case Kind::budgetExhausted:
        title = QStringLiteral("Over capacity");
        detail = QStringLiteral("Murnavel is temporarily over capacity. Try again later.");
        break;
    case Kind::meteringUnavailable:
        title = QStringLiteral("Dictation unavailable");
        detail = QStringLiteral("Dictation is temporarily unavailable. Try again later.");
        break;
    case Kind::auth:
        title = QStringLiteral("Transcription rejected");
        // The personal key is tested first, so Groq with a key gives "Your Groq API key was
        // rejected", and Groq without one gives "No Groq API key is set".
        if (usingPersonalKey)
            detail = QStringLiteral("Your %1 API key was rejected. Check the key, then try again.").arg(provider);
        else if (!DictationEngines::hasRealtimeStream(engine))
            // Groq and DeepInfra have no proxy route: without a key nothing was sent.
            detail = QStringLiteral("No %1 API key is set. Add one, then try again.").arg(provider);
        else
            detail = QStringLiteral("Transcription was rejected by the server. Try again in a moment.");
        break;
    case Kind::quota:
        title = QStringLiteral("Out of credits");
        detail = usingPersonalKey ? QStringLiteral("Your %1 account is out of credits.").arg(provider)
                                  : QStringLiteral("Murnavel transcription is temporarily out of capacity.");
        break;
    case Kind::noSpeech:
        title = QStringLiteral("No speech heard");
        detail = QStringLiteral("No speech was detected in that recording — nothing was inserted.");
        appendsSaved = false;
        break;
    case Kind::rejectedAudio:
        title = QStringLiteral("Recording rejected");
        detail = QStringLiteral("That recording couldn’t be processed.");
        break;
    case Kind::insertionBlocked:
        title = QStringLiteral("Couldn’t insert text");
        detail = QStringLiteral("Murnavel transcribed your speech but can’t type into that app — grant "
                                "Accessibility access, or copy the text below.");
        appendsSaved = false;
        break;
    case Kind::passwordField:
        title = QStringLiteral("For privacy, dictation does not work in password fields.");
        detail = title;
        appendsSaved = false;
        break;
    case Kind::unknown:
        title = QStringLiteral("Transcription failed");
        detail = QStringLiteral("Dictation couldn’t be transcribed.");
        break;
    }
    if (audioSaved && appendsSaved)
        detail += savedSentence;
}

DictationFailureKind DictationFailure::kindForStatus(int status, const QString& body)
{
    const QString text = body.toLower();
    // The body is searched as plain text, not parsed, so a code counts wherever it stands. Codes
    // passed in must be lower-case, because the body has been lower-cased.
    const auto has = [&text](const char16_t* code) { return text.contains(QStringView(code)); };
    switch (status) {
    case 400:
    case 413:
    case 415:
    case 422:
        return Kind::rejectedAudio;
    case 401:
    case 403:
        // The sign-in codes go before the credit words, so a body with both gives authRequired.
        // BatchRoutes moves to the next route on auth and quota but stops on authRequired, which
        // makes this order more than a matter of wording.
        if (has(u"auth_required") || has(u"invalid_token"))
            return Kind::authRequired;
        if (has(u"quota") || has(u"credit"))
            return Kind::quota;
        return Kind::auth;
    case 402:
        return Kind::quota;
    case 429:
        return has(u"quota") || has(u"credit") ? Kind::quota : Kind::rateLimited;
    case 503:
        // The two named refusals end a batch run, while a plain 503 is worth a second attempt.
        if (has(u"budget_exhausted"))
            return Kind::budgetExhausted;
        if (has(u"metering_unavailable"))
            return Kind::meteringUnavailable;
        return Kind::serviceUnavailable;
    default:
        break;
    }
    // The remaining server errors: 500 or 502 gives serviceUnavailable, while 404 or a status of
    // -1 falls through to unknown.
    if (status >= 500 && status <= 599)
        return Kind::serviceUnavailable;
    return Kind::unknown;
}

DictationFailureKind DictationFailure::classify(const std::exception_ptr& error)
{
    if (!error)
        return Kind::unknown;
    // Rethrowing is how standard C++ reaches the object inside an exception_ptr. No exception
    // leaves this method: a type without a handler of its own ends in the empty catch and becomes
    // unknown.
    try {
        std::rethrow_exception(error);
    } catch (const ElevenLabsSpeechTranscriberError& e) {
        // An empty response says that nothing was heard, whatever the status, so it is sorted out
        // before the status is read.
        if (e.kind() == ElevenLabsSpeechTranscriberError::Kind::emptyResponse)
            return Kind::noSpeech;
        return kindForStatus(e.status(), e.body());
    } catch (const AssemblyAIBatchTranscriberError& e) {
        switch (e.kind()) {
        case AssemblyAIBatchTranscriberError::Kind::httpStatus:
            return kindForStatus(e.code(), e.text());
        case AssemblyAIBatchTranscriberError::Kind::transcriptFailed: {
            // The failure comes as free text, so its words decide. "Unsupported file format" gives
            // rejectedAudio, which is not retried; a message with none of the three words is taken
            // as a fault of the service, which is.
            const QString message = e.text().toLower();
            if (message.contains(u"audio") || message.contains(u"file") || message.contains(u"format"))
                return Kind::rejectedAudio;
            return Kind::serviceUnavailable;
        }
        case AssemblyAIBatchTranscriberError::Kind::timedOut:
            return Kind::serviceUnavailable;
        case AssemblyAIBatchTranscriberError::Kind::emptyResponse:
            return Kind::noSpeech;
        }
    } catch (const OpenAISpeechTranscriberError& e) {
        if (e.kind() == OpenAISpeechTranscriberError::Kind::emptyResponse)
            return Kind::noSpeech;
        return kindForStatus(e.code(), e.body());
    } catch (const CloudClientError& e) {
        switch (e.kind()) {
        case CloudClientError::Kind::httpFailure:
            return kindForStatus(e.status(), e.body());
        case CloudClientError::Kind::transport:
            // The wrapped network error is classified as itself; a body that did not decode
            // wraps no network error.
            return e.isDecodingFailure() ? Kind::unknown : classifyURLCode(URLError::codeFor(e.networkError()));
        case CloudClientError::Kind::notHTTP:
        case CloudClientError::Kind::wallClockTimeout:
            return Kind::serviceUnavailable;
        }
    } catch (const URLError& e) {
        return classifyURLCode(e.code());
    } catch (...) {
    }
    return Kind::unknown;
}
