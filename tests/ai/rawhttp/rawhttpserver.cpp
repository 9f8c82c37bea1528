/*
 * Parses HTTP requests from raw socket data, records them, and then answers, sends a partial
 * answer or holds the connection. Bytes gather in one buffer per socket until a whole request is
 * there; onData() then takes the trickle text first, the handler second and a 404 last. Everything
 * runs on signals, so a test must keep the event loop turning, for instance with waitFor(). Held
 * sockets stay listed until release() answers them or the connection closes.
 */
#include "rawhttpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>

QList<QByteArray> RawRequest::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& [n, v] : headers)
        if (n.toLower() == name.toLower())
            out << v;
    return out;
}

// Gives nothing both for a missing header and for a repeated one, so a value here also proves that
// the header came exactly once.
std::optional<QByteArray> RawRequest::value(const QByteArray& name) const
{
    const auto all = values(name);
    if (all.size() != 1)
        return std::nullopt;
    return all.first();
}

QList<QByteArray> RawRequest::names() const
{
    QList<QByteArray> out;
    for (const auto& header : headers)
        out << header.first.toLower();
    return out;
}

RawHttpServer::RawHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Only a socket still on the held list counts as dropped. Those that release()
                // answers have left the list before they close.
                if (m_held.removeAll(socket) > 0)
                    ++m_dropped;
                m_buffers.remove(socket);
                // The socket is still emitting this signal, so it must not be deleted directly.
                socket->deleteLater();
            });
        }
    });
    // Port 0 lets the system choose a free port, which baseURL() then reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RawHttpServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void RawHttpServer::answerAll(int status, QByteArray body)
{
    // Without this reset an earlier trickleAll() would win, because onData() checks it before the
    // handler.
    m_trickle.reset();
    m_handler = [status, body](const RawRequest&) { return RawResponse{status, body}; };
}

void RawHttpServer::trickleAll(QByteArray bodyStart)
{
    m_trickle = std::move(bodyStart);
}

int RawHttpServer::heldCount() const
{
    int n = 0;
    for (const auto& socket : m_held)
        n += socket != nullptr;
    return n;
}

void RawHttpServer::onData(QTcpSocket* socket)
{
    // A read may bring part of a request or more than one, so whatever is not yet used stays here
    // for the next signal.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        RawRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        request.requestLine = lines.value(0).trimmed();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon);
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.toLower() == "content-length")
                length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". With headerEnd 100 and a length of 20, 124 bytes
        // are needed; until then nothing is recorded and the next read parses from the start
        // again.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        if (m_trickle) {
            // Promises 100000 bytes but sends only the beginning, so the client goes on waiting
            // for the rest.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"
                          + *m_trickle);
            m_held.append(socket);
            continue;
        }
        // No handler means a 404, while a handler that returns nothing means hold.
        const std::optional<RawResponse> response = m_handler ? m_handler(request) : RawResponse{404, {}};
        if (response)
            respond(socket, *response);
        else
            m_held.append(socket);
    }
}

void RawHttpServer::release(const RawResponse& response)
{
    // Empties the list before answering, so the closes that follow are not counted as dropped.
    const auto held = std::exchange(m_held, {});
    for (const auto& socket : held)
        if (socket)
            respond(socket, response);
}

void RawHttpServer::respond(QTcpSocket* socket, const RawResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + response.body;
    socket->write(out);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer limit(20000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
