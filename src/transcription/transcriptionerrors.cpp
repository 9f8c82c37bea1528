/*
 * Turns transcription failures into readable text. URLError::codeFor folds Qt's network errors
 * into a smaller set of codes, and the error classes with variable content build a sentence from
 * their stored fields. describeTranscriptionError is the common entry for a stored exception: it
 * rethrows it to recover the type, then uses the matching class's description.
 */
#include "transcription/transcriptionerrors.h"

#include "account/cloudclienterror.h"

URLError::Code URLError::codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    // Proxy errors share the code of their direct counterparts, so the result does not tell which
    // hop failed: TimeoutError and ProxyTimeoutError both become timedOut.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Code::networkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return Code::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Code::timedOut;
    case QNetworkReply::OperationCanceledError:
        return Code::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return Code::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Code::notConnectedToInternet;
    // Errors without a case above end here, including the ones Qt derives from HTTP statuses, such
    // as ContentNotFoundError.
    default:
        return Code::unknown;
    }
}

QString URLError::description() const
{
    switch (m_code) {
    case Code::cancelled: return QStringLiteral("The request was cancelled.");
    case Code::timedOut: return QStringLiteral("The request timed out.");
    case Code::notConnectedToInternet: return QStringLiteral("The network connection appears to be offline.");
    case Code::networkConnectionLost: return QStringLiteral("The network connection was lost.");
    case Code::cannotFindHost: return QStringLiteral("A server with the specified hostname could not be found.");
    case Code::cannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case Code::dnsLookupFailed: return QStringLiteral("The DNS lookup failed.");
    case Code::internationalRoamingOff: return QStringLiteral("International roaming is off.");
    case Code::dataNotAllowed: return QStringLiteral("Data use is not allowed.");
    case Code::secureConnectionFailed: return QStringLiteral("A secure connection to the server could not be made.");
    case Code::unknown: break;
    }
    return QStringLiteral("An unknown network error occurred.");
}

QString ElevenLabsSpeechTranscriberError::description() const
{
    if (m_kind == Kind::emptyResponse)
        return QStringLiteral("ElevenLabs returned no transcript text.");
    // The body is appended after arg() has run, so a "%1" inside the server's text is left alone.
    // Status 429 with body "busy" gives "ElevenLabs speech-to-text failed (429): busy".
    return QStringLiteral("ElevenLabs speech-to-text failed (%1): ").arg(m_status) + m_body;
}

QString AssemblyAIBatchTranscriberError::description() const
{
    switch (m_kind) {
    case Kind::httpStatus: return QStringLiteral("AssemblyAI batch failed (%1): ").arg(m_code) + m_text;
    // No number is shown for this kind, because its factory always stores 0 as the code.
    case Kind::transcriptFailed: return QStringLiteral("AssemblyAI transcription error: ") + m_text;
    case Kind::timedOut: return QStringLiteral("AssemblyAI batch transcription timed out");
    case Kind::emptyResponse: break;
    }
    return QStringLiteral("AssemblyAI returned no transcript text.");
}

QString OpenAISpeechTranscriberError::description() const
{
    if (m_kind == Kind::emptyResponse)
        return m_provider + QStringLiteral(" returned no transcript text.");
    // The call to arg() binds tighter than +, so it fills only the literal and never touches the
    // provider name or the body.
    return m_provider + QStringLiteral(" speech-to-text failed (%1): ").arg(m_code) + m_body;
}

QString describeTranscriptionError(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so a null pointer yields an empty
    // string first.
    if (!error)
        return {};
    try {
        // The first matching handler wins. The std::exception handler must stay below the specific
        // ones: the classes from this header derive from it, and their what() gives only a fixed
        // phrase such as "network error".
        std::rethrow_exception(error);
    } catch (const URLError& e) {
        return e.description();
    } catch (const ElevenLabsSpeechTranscriberError& e) {
        return e.description();
    } catch (const AssemblyAIBatchTranscriberError& e) {
        return e.description();
    } catch (const OpenAISpeechTranscriberError& e) {
        return e.description();
    } catch (const MalformedResponseError& e) {
        return e.description();
    } catch (const RecordingReadError& e) {
        return e.description();
    } catch (const CloudClientError& e) {
        switch (e.kind()) {
        case CloudClientError::Kind::httpFailure:
            return QStringLiteral("The cloud proxy answered %1: ").arg(e.status()) + e.body();
        case CloudClientError::Kind::transport:
            // Apart from decoding failures, transport errors take the same wording as URLError:
            // HostNotFoundError reads "A server with the specified hostname could not be found."
            return e.isDecodingFailure() ? e.description() : URLError(URLError::codeFor(e.networkError())).description();
        case CloudClientError::Kind::notHTTP:
            return QStringLiteral("No HTTP response");
        case CloudClientError::Kind::wallClockTimeout:
            return QStringLiteral("The request timed out.");
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached by exceptions not derived from std::exception, and by a CloudClientError whose kind
    // has no case above.
    return QStringLiteral("Unknown error");
}
