#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

// A loopback WebSocket server that plays a streaming speech service: it records every
// connection's request line and headers and every frame as received, and lets a test (or a
// scripted reply) answer.
class StreamServer : public QObject
{
public:
    struct Frame
    {
        bool binary = false;
        QByteArray payload;
    };
    struct Connection
    {
        QByteArray target;                      // path and query as requested, encoded
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QList<Frame> frames;
        bool closed = false;
        int closeCode = 0;
        QPointer<QWebSocket> socket;

        void send(const QByteArray& text) const;
        [[nodiscard]] QList<QByteArray> texts() const;
        [[nodiscard]] QList<QByteArray> binaries() const;
    };
    // Called for every frame received, after it was recorded.
    using Reply = std::function<void(Connection&, const Frame&)>;

    StreamServer();
    [[nodiscard]] QUrl baseURL() const;   // ws://127.0.0.1:<port>
    void setReply(Reply reply) { m_reply = std::move(reply); }
    // Sent to every new connection once it is open.
    void setGreeting(QByteArray text) { m_greeting = std::move(text); }

    [[nodiscard]] int count() const { return int(m_connections.size()); }
    Connection& last() { return *m_connections.last(); }
    // Ends the latest connection without a close frame (a dropped network), after what was sent.
    void drop();

private:
    void onConnection();

    // Before the server: its sockets, deleted with it, still report their end to these records.
    QList<std::shared_ptr<Connection>> m_connections;
    QWebSocketServer m_server;
    Reply m_reply;
    QByteArray m_greeting;
};
