#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

// One request exactly as it arrived on the wire.
struct RawRequest
{
    QByteArray requestLine;                          // "POST /v1/messages HTTP/1.1"
    QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // The values of a header, names compared without regard to case.
    [[nodiscard]] QList<QByteArray> values(const QByteArray& name) const;
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray& name) const;
    // The header names, lower-cased.
    [[nodiscard]] QList<QByteArray> names() const;
};

struct RawResponse
{
    int status = 200;
    QByteArray body;
};

// A small HTTP/1.1 server on 127.0.0.1 for the AI routes: records every request's raw bytes
// and answers through a handler; a handler that returns none holds the request (the client
// then waits, as on a stalled network) until release() or the server's end.
class RawHttpServer : public QObject
{
public:
    using Handler = std::function<std::optional<RawResponse>(const RawRequest&)>;

    RawHttpServer();

    [[nodiscard]] QUrl baseURL() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void answerAll(int status, QByteArray body);
    // Holds every request after sending the status line, the headers and `bodyStart`, as a
    // server that trickles its answer.
    void trickleAll(QByteArray bodyStart);

    [[nodiscard]] const QList<RawRequest>& requests() const { return m_requests; }
    [[nodiscard]] int count() const { return int(m_requests.size()); }
    [[nodiscard]] int heldCount() const;
    void release(const RawResponse& response);
    // Held requests whose connection the client closed (an aborted call).
    [[nodiscard]] int droppedCount() const { return m_dropped; }

private:
    void onData(QTcpSocket* socket);
    static void respond(QTcpSocket* socket, const RawResponse& response);

    QTcpServer m_server;
    Handler m_handler;
    std::optional<QByteArray> m_trickle;
    QList<RawRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    int m_dropped = 0;
};

// Runs the event loop until `done` holds or 20 s pass (then false). Not a sleep: it returns as
// soon as the condition holds.
bool waitFor(const std::function<bool()>& done);
