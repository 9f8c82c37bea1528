#pragma once

#include <QNetworkReply>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

// The errors of the batch transcribers. Each has a description for log lines and tool output;
// none carries a key, a token, a URL or a header.

// The network layer's failure, in the URL-loading vocabulary the failure kinds are read in.
class URLError : public std::exception
{
public:
    enum class Code {
        unknown,
        cancelled,
        timedOut,
        notConnectedToInternet,
        networkConnectionLost,
        cannotFindHost,
        cannotConnectToHost,
        dnsLookupFailed,
        internationalRoamingOff,
        dataNotAllowed,
        secureConnectionFailed,
    };

    explicit URLError(Code code) : m_code(code) {}
    // Qt's reading of a failed reply. An abort we did not ask for is the transfer time-out.
    [[nodiscard]] static Code codeFor(QNetworkReply::NetworkError error);

    [[nodiscard]] Code code() const { return m_code; }
    // Fixed words per code: Qt's own error strings name the URL.
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override { return "network error"; }

private:
    Code m_code;
};

// An HTTP error of the ElevenLabs route; status -1 when the answer was not HTTP.
class ElevenLabsSpeechTranscriberError : public std::exception
{
public:
    enum class Kind { httpStatus, emptyResponse };

    [[nodiscard]] static ElevenLabsSpeechTranscriberError httpStatus(
        int status, QString body, std::optional<std::chrono::milliseconds> retryAfter = std::nullopt)
    {
        ElevenLabsSpeechTranscriberError error(Kind::httpStatus, status, std::move(body));
        error.m_retryAfter = retryAfter;
        return error;
    }
    [[nodiscard]] static ElevenLabsSpeechTranscriberError emptyResponse()
    {
        return ElevenLabsSpeechTranscriberError(Kind::emptyResponse, 0, {});
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QString& body() const { return m_body; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override { return "ElevenLabs speech-to-text error"; }
    // The wait the answer's "Retry-After" asked for.
    [[nodiscard]] std::optional<std::chrono::milliseconds> retryAfter() const { return m_retryAfter; }

private:
    ElevenLabsSpeechTranscriberError(Kind kind, int status, QString body)
        : m_kind(kind), m_status(status), m_body(std::move(body)) {}

    Kind m_kind;
    int m_status;
    QString m_body;
    std::optional<std::chrono::milliseconds> m_retryAfter;
};

class AssemblyAIBatchTranscriberError : public std::exception
{
public:
    enum class Kind { httpStatus, transcriptFailed, timedOut, emptyResponse };

    [[nodiscard]] static AssemblyAIBatchTranscriberError httpStatus(int code, QString body)
    {
        return AssemblyAIBatchTranscriberError(Kind::httpStatus, code, std::move(body));
    }
    [[nodiscard]] static AssemblyAIBatchTranscriberError transcriptFailed(QString message)
    {
        return AssemblyAIBatchTranscriberError(Kind::transcriptFailed, 0, std::move(message));
    }
    [[nodiscard]] static AssemblyAIBatchTranscriberError timedOut() { return {Kind::timedOut, 0, {}}; }
    [[nodiscard]] static AssemblyAIBatchTranscriberError emptyResponse() { return {Kind::emptyResponse, 0, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int code() const { return m_code; }
    // The body of httpStatus, the service's message of transcriptFailed.
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override { return "AssemblyAI batch error"; }

private:
    AssemblyAIBatchTranscriberError(Kind kind, int code, QString text)
        : m_kind(kind), m_code(code), m_text(std::move(text)) {}

    Kind m_kind;
    int m_code;
    QString m_text;
};

class OpenAISpeechTranscriberError : public std::exception
{
public:
    enum class Kind { emptyResponse, httpStatus };

    [[nodiscard]] static OpenAISpeechTranscriberError emptyResponse(QString provider)
    {
        return OpenAISpeechTranscriberError(Kind::emptyResponse, std::move(provider), 0, {});
    }
    [[nodiscard]] static OpenAISpeechTranscriberError httpStatus(
        QString provider, int code, QString body, std::optional<std::chrono::milliseconds> retryAfter = std::nullopt)
    {
        OpenAISpeechTranscriberError error(Kind::httpStatus, std::move(provider), code, std::move(body));
        error.m_retryAfter = retryAfter;
        return error;
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& provider() const { return m_provider; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString& body() const { return m_body; }
    [[nodiscard]] QString description() const;
    [[nodiscard]] const char* what() const noexcept override { return "speech-to-text error"; }
    // The wait the answer's "Retry-After" asked for.
    [[nodiscard]] std::optional<std::chrono::milliseconds> retryAfter() const { return m_retryAfter; }

private:
    OpenAISpeechTranscriberError(Kind kind, QString provider, int code, QString body)
        : m_kind(kind), m_provider(std::move(provider)), m_code(code), m_body(std::move(body)) {}

    Kind m_kind;
    QString m_provider;
    int m_code;
    QString m_body;
    std::optional<std::chrono::milliseconds> m_retryAfter;
};

// A successful answer that does not read as what was asked for (not JSON, a required member
// missing, a transcript identifier that is no single path segment).
class MalformedResponseError : public std::exception
{
public:
    explicit MalformedResponseError(QString description) : m_description(std::move(description)) {}
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return "malformed response"; }

private:
    QString m_description;
};

// The recording could not be read.
class RecordingReadError : public std::exception
{
public:
    explicit RecordingReadError(QString description) : m_description(std::move(description)) {}
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return "recording unreadable"; }

private:
    QString m_description;
};

// The description of any error these transcribers throw, for log lines and the tool.
[[nodiscard]] QString describeTranscriptionError(const std::exception_ptr& error);
