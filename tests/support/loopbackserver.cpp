/*
 * Turns the bytes of each accepted socket into recorded requests and then answers, trickles or
 * holds them. Qt signals drive it: a new connection hooks up the socket, arriving data is gathered
 * in a buffer per socket, and complete requests are cut out of that buffer. A socket without a
 * full answer waits in a shared list until release() answers it or the client disconnects, which
 * counts as dropped. Nothing moves unless the event loop runs, which is what spinUntil() does
 * while a test waits.
 */
#include "support/loopbackserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>

#include <gtest/gtest.h>

QString HttpRequest::path() const
{
    // The target is parsed as a relative URL, so "/v1/messages?beta=1" gives "/v1/messages".
    return QUrl(QString::fromLatin1(target)).path();
}

QList<QByteArray> HttpRequest::values(const QByteArray& name) const
{
    QList<QByteArray> out;
    for (const auto& [n, v] : headersAsSent)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            out << v;
    return out;
}

std::optional<QByteArray> HttpRequest::value(const QByteArray& name) const
{
    // A repeated header gives nullopt just as a missing one does; values() tells the two apart.
    const QList<QByteArray> all = values(name);
    if (all.size() != 1)
        return std::nullopt;
    return all.first();
}

QList<QByteArray> HttpRequest::names() const
{
    QList<QByteArray> out;
    for (const auto& header : headersAsSent)
        out << header.first.toLower();
    return out;
}

LoopbackServer::LoopbackServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
    // Port 0 lets the system pick a free port, which baseURL() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "loopback server could not listen";
}

QUrl LoopbackServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackServer::answerAll(int status, QByteArray body)
{
    // onData() looks at the trickle before the handler, so one left set would hide this answer.
    m_trickle.reset();
    m_handler = [status, body](const HttpRequest&) { return HttpResponse{status, body}; };
}

void LoopbackServer::trickleAll(QByteArray bodyStart)
{
    m_trickle = std::move(bodyStart);
}

int LoopbackServer::heldCount() const
{
    int n = 0;
    // A QPointer turns null once its socket is deleted, so such entries add nothing.
    for (const auto& socket : m_held)
        n += socket != nullptr;
    return n;
}

void LoopbackServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // yields null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // release() takes sockets off the list before answering them, so a socket found here
            // was closed while still held.
            if (m_held.removeAll(socket) > 0)
                ++m_dropped;
            m_buffers.remove(socket);
            // Deletion is deferred because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }
}

void LoopbackServer::onData(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once. Each pass takes one complete
    // request; an incomplete rest stays in the buffer for the next readyRead.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        request.requestLine = lines.value(0).trimmed();
        const QList<QByteArray> first = request.requestLine.split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Splitting at '\n' leaves a '\r' on these lines except the last, whose line ending
            // belongs to the blank-line marker and was cut off with it.
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headersAsSent.append({name, value});
            request.headers.insert(name.toLower(), value);
        }
        // A missing length counts as 0. With headerEnd 50 and length 10 the request is complete at
        // 64 bytes: 50, the 4 of the blank-line marker, and the body. Until then nothing is
        // removed, and the headers are parsed again on the next read.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.raw = buffer.left(headerEnd + 4 + length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        if (m_trickle) {
            // The announced length is far beyond a short body start, so the client goes on waiting
            // for the rest.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n"
                          + *m_trickle);
            m_held.append(socket);
            continue;
        }
        // Without a handler the answer is 404; a handler that returns nullopt holds the request
        // instead.
        const std::optional<HttpResponse> response = m_handler ? m_handler(request) : HttpResponse{404, {}};
        if (response)
            respond(socket, *response);
        else
            m_held.append(socket);
    }
}

void LoopbackServer::release(const HttpResponse& response)
{
    // The list is emptied first, so a disconnect during the loop neither alters what is being
    // walked nor counts as dropped.
    const auto held = std::exchange(m_held, {});
    for (const auto& socket : held) {
        if (socket)
            respond(socket, response);
    }
}

void LoopbackServer::respond(QTcpSocket* socket, const HttpResponse& response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + response.body;
    socket->write(out);
    // Closes only after the pending bytes are written, in keeping with the "Connection: close"
    // header.
    socket->disconnectFromHost();
}

bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(20000);
    // The condition is tested before the limit, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (limit.hasExpired()) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
