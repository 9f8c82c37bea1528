#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>

// How a call to the cloud proxy failed. No user-facing text: callers choose their words.
class CloudClientError : public std::exception
{
public:
    enum class Kind { httpFailure, transport, notHTTP, wallClockTimeout };

    [[nodiscard]] static CloudClientError httpFailure(int status, QString body)
    {
        CloudClientError e(Kind::httpFailure);
        e.m_status = status;
        e.m_body = std::move(body);
        return e;
    }
    // `network` is the session's error; a 2xx body that does not decode has NoError and a
    // description of the decoding failure.
    [[nodiscard]] static CloudClientError transport(QNetworkReply::NetworkError network, QString description)
    {
        CloudClientError e(Kind::transport);
        e.m_networkError = network;
        e.m_description = std::move(description);
        return e;
    }
    [[nodiscard]] static CloudClientError notHTTP() { return CloudClientError(Kind::notHTTP); }
    [[nodiscard]] static CloudClientError wallClockTimeout() { return CloudClientError(Kind::wallClockTimeout); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] const QString& body() const { return m_body; }
    [[nodiscard]] QNetworkReply::NetworkError networkError() const { return m_networkError; }
    [[nodiscard]] const QString& description() const { return m_description; }
    [[nodiscard]] bool isDecodingFailure() const
    {
        return m_kind == Kind::transport && m_networkError == QNetworkReply::NoError;
    }

    [[nodiscard]] const char* what() const noexcept override { return "cloud client error"; }

private:
    explicit CloudClientError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_body;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    QString m_description;
};
