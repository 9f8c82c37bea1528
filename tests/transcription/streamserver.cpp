/*
 * Runs a WebSocket server on the loopback interface and keeps a record per connection that stays
 * after its socket is gone. Signal handlers add incoming frames to that record in order of
 * arrival, then pass the newest one to the reply callback, which can answer through the same
 * record. All of this happens in the event loop, so records change while events are processed.
 */
#include "streamserver.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpSocket>

void StreamServer::Connection::send(const QByteArray& text) const
{
    // A socket that was deleted reads as null here, so a late answer is dropped.
    if (socket)
        socket->sendTextMessage(QString::fromUtf8(text));
}

QList<QByteArray> StreamServer::Connection::texts() const
{
    QList<QByteArray> out;
    for (const Frame& frame : frames)
        if (!frame.binary)
            out.append(frame.payload);
    return out;
}

QList<QByteArray> StreamServer::Connection::binaries() const
{
    QList<QByteArray> out;
    for (const Frame& frame : frames)
        if (frame.binary)
            out.append(frame.payload);
    return out;
}

StreamServer::StreamServer() : m_server(QStringLiteral("stream"), QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, which is known only after listening; baseURL() asks
    // for it.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] { onConnection(); });
}

QUrl StreamServer::baseURL() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()));
}

void StreamServer::onConnection()
{
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        const QUrl url = socket->requestUrl();
        connection->target = url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery())
            connection->target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        const QNetworkRequest request = socket->request();
        for (const QByteArray& name : request.rawHeaderList())
            connection->headers.insert(name.toLower(), request.rawHeader(name));
        m_connections.append(connection);
        // The handlers can hold a plain pointer because m_connections keeps the record and nothing
        // here removes it.
        Connection* c = connection.get();
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, c](const QString& text) {
            c->frames.append({false, text.toUtf8()});
            if (m_reply)
                m_reply(*c, c->frames.last());
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, c](const QByteArray& bytes) {
            c->frames.append({true, bytes});
            if (m_reply)
                m_reply(*c, c->frames.last());
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [c, socket] {
            c->closed = true;
            c->closeCode = int(socket->closeCode());
        });
        if (!m_greeting.isEmpty())
            c->send(m_greeting);
    }
}

void StreamServer::drop()
{
    // last() needs at least one accepted connection.
    if (QWebSocket* socket = last().socket) {
        socket->flush();   // what was sent before the cut still arrives
        socket->abort();
    }
}
