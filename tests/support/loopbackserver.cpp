#include "support/loopbackserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>

#include <gtest/gtest.h>

QString HttpRequest::path() const
{
    return QUrl(QString::fromLatin1(target)).path();
}

LoopbackServer::LoopbackServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "loopback server could not listen";
}

QUrl LoopbackServer::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void LoopbackServer::answerAll(int status, QByteArray body)
{
    m_handler = [status, body](const HttpRequest&) { return HttpResponse{status, body}; };
}

void LoopbackServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_held.removeAll(socket) > 0)
                ++m_dropped;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackServer::onData(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.raw = buffer.left(headerEnd + 4 + length);
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);
        const std::optional<HttpResponse> response = m_handler ? m_handler(request) : HttpResponse{404, {}};
        if (response)
            respond(socket, *response);
        else
            m_held.append(socket);
    }
}

void LoopbackServer::release(const HttpResponse& response)
{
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
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n" + response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

bool spinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer limit(20000);
    while (!done()) {
        if (limit.hasExpired()) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
