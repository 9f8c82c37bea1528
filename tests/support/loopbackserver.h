#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// A minimal HTTP/1.1 server on 127.0.0.1 that plays the proxy, Firebase, Google, Anthropic
// and the speech providers in tests.
// Each request is recorded; the handler answers it, or returns none to hold it until
// release() (to catch a call while its request is in flight).
struct HttpRequest
{
    QByteArray requestLine;               // "POST /v1/messages HTTP/1.1"
    QByteArray method;
    QByteArray target;                    // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case, the last of repeated ones
    QList<std::pair<QByteArray, QByteArray>> headersAsSent; // in arrival order, names as sent
    QByteArray body;
    QByteArray raw;                       // the request's bytes exactly as received

    [[nodiscard]] QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    [[nodiscard]] bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    [[nodiscard]] QString path() const;
    // Every value a header was sent with, names compared without regard to case.
    [[nodiscard]] QList<QByteArray> values(const QByteArray& name) const;
    // A header's value when it was sent exactly once.
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray& name) const;
    // The header names in arrival order, lower-cased.
    [[nodiscard]] QList<QByteArray> names() const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers = {};   // further headers, as sent
};

class LoopbackServer : public QObject
{
public:
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    LoopbackServer();

    [[nodiscard]] QUrl baseURL() const;   // http://127.0.0.1:<port>
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request with this one response.
    void answerAll(int status, QByteArray body);
    // Holds every request after sending a 200's status line, its headers and `bodyStart`, as a
    // server that trickles its answer.
    void trickleAll(QByteArray bodyStart);

    [[nodiscard]] const QList<HttpRequest>& requests() const { return m_requests; }
    [[nodiscard]] int count() const { return int(m_requests.size()); }
    [[nodiscard]] int heldCount() const;
    // Answers the held requests, oldest first.
    void release(const HttpResponse& response);
    // Requests whose connection the client closed (an aborted call).
    [[nodiscard]] int droppedCount() const { return m_dropped; }

private:
    void onConnection();
    void onData(QTcpSocket* socket);
    static void respond(QTcpSocket* socket, const HttpResponse& response);

    QTcpServer m_server;
    Handler m_handler;
    std::optional<QByteArray> m_trickle;
    QList<HttpRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_dropped = 0;
};

// Runs the event loop until `done` holds; fails the test after a generous wall-clock limit
// so a fault cannot hang the suite. Not a sleep: it returns as soon as the condition holds.
bool spinUntil(const std::function<bool()>& done);
