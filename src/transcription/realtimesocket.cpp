/*
 * Runs one QWebSocket on a dedicated thread and hides the thread change from the caller. Work from
 * other threads is posted to a receiver living on that thread, where the Worker holds the socket,
 * the callbacks and the state flags. Frames wait in the Worker until the handshake completes, and
 * the queue is written before onConnected is reported. A broken connection ends in fail, which
 * reports once; a close by the owner ends in shutDown, which silences the socket first.
 */
#include "transcription/realtimesocket.h"

#include "platform/threadhandoff.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QWebSocket>

#include <deque>

namespace {

// What a close without a reason tells. Code 1000 is also what a socket reports when no close
// frame came at all, so it says nothing and is left out.
QString closedWithoutReason(bool connected, bool answered, int closeCode)
{
    QString text;
    if (!connected)
        text = QStringLiteral("The speech service refused the connection");
    else if (!answered)
        text = QStringLiteral("The speech service refused the stream: it closed the connection without answering");
    else
        text = QStringLiteral("The speech service closed the connection before the dictation was finished");
    // For example, code 1011 after an answered stream ends the text with "was finished (code
    // 1011).".
    if (closeCode != QWebSocketProtocol::CloseCodeNormal)
        text += QStringLiteral(" (code %1)").arg(closeCode);
    return text + u'.';
}

} // namespace

// Lives on the socket thread; only that thread touches it after construction.
struct RealtimeSocket::Worker
{
    std::unique_ptr<QWebSocket> socket;
    Callbacks callbacks;
    bool connected = false;
    bool answered = false;   // a message came after the handshake
    // Set by the owner's shutdown, while `failed` is set by the connection; either one stops
    // further sends and failure reports.
    bool closed = false;
    bool failed = false;
    std::deque<std::pair<bool, QByteArray>> waiting;   // (binary, payload) before the handshake

    // The shutdown posted by ~RealtimeSocket is not delivered once the application object is
    // gone, so the worker can be freed with its socket still connected: the socket's dying
    // signals must not reach members already destroyed.
    ~Worker()
    {
        if (socket)
            socket->disconnect();
    }

    void write(bool binary, const QByteArray& payload)
    {
        if (binary)
            socket->sendBinaryMessage(payload);
        else
            socket->sendTextMessage(QString::fromUtf8(payload));
    }

    // Queues the frame until the handshake is done, then writes directly. Before open has made the
    // socket, and after a close or failure, the frame is dropped.
    void send(bool binary, const QByteArray& payload)
    {
        if (closed || failed || !socket)
            return;
        if (!connected) {
            waiting.emplace_back(binary, payload);
            return;
        }
        write(binary, payload);
    }

    // One break can raise both the error and the disconnected signal; the first to arrive gives
    // the reported reason and the second is ignored. A handshake status is looked for only while
    // the connection was never made.
    void fail(const QString& error)
    {
        if (closed || failed)
            return;
        failed = true;
        waiting.clear();
        if (callbacks.onFailure)
            callbacks.onFailure(error, connected ? std::nullopt : RealtimeSocket::handshakeStatus(error));
    }

    void shutDown()
    {
        closed = true;
        waiting.clear();
        callbacks = {};
        if (socket) {
            // This is QObject::disconnect, which cuts the signal connections, not the network. It
            // comes before the close so that the owner's own close is not reported as a failure.
            socket->disconnect();
            if (socket->state() != QAbstractSocket::UnconnectedState) {
                socket->close(QWebSocketProtocol::CloseCodeGoingAway);
                // Pushes the close frame out now, because the destructor's work destroys the
                // socket right after this.
                socket->flush();
            }
        }
    }
};

RealtimeSocket::RealtimeSocket() : m_worker(std::make_shared<Worker>())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("realtime-socket"));
    m_context = new threadhandoff::Receiver;
    // Everything posted to the receiver runs on the thread it lives on, so it has to be moved
    // there before any work is posted.
    m_context->moveToThread(m_thread);
    m_thread->start();
}

RealtimeSocket::~RealtimeSocket()
{
    // Local copies, because on the socket thread the destructor returns before the posted work
    // runs and the members are gone by then. The strong reference keeps the worker alive until its
    // socket is destroyed on its own thread.
    std::shared_ptr<Worker> worker = m_worker;
    QThread* thread = m_thread;
    threadhandoff::Receiver* context = m_context;
    threadhandoff::post(context, [worker, thread, context] {
        worker->shutDown();
        worker->socket.reset();
        delete context;
        threadhandoff::release(thread);
        thread->quit();
    });
    if (QThread::currentThread() == thread) {
        // Released from one of its own callbacks: the thread ends itself and is freed after.
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        return;
    }
    // Reached only from another thread, since a thread cannot wait for its own end.
    thread->wait();
    threadhandoff::acquire(thread);
    delete thread;
}

void RealtimeSocket::post(std::function<void()> work)
{
    threadhandoff::post(m_context, std::move(work));
}

void RealtimeSocket::open(const QNetworkRequest& request, Callbacks callbacks)
{
    std::weak_ptr<Worker> weak = m_worker;
    post([weak, request, callbacks = std::move(callbacks)] {
        const auto worker = weak.lock();
        // Only the first open takes effect: a second one finds the socket already made, and one
        // after close finds the worker closed.
        if (!worker || worker->closed || worker->socket)
            return;
        worker->callbacks = callbacks;
        worker->socket = std::make_unique<QWebSocket>();
        QWebSocket* socket = worker->socket.get();
        Worker* w = worker.get();
        // The handlers may hold the plain worker pointer because the worker owns the socket and
        // cuts these connections before its members go.
        QObject::connect(socket, &QWebSocket::connected, socket, [w, socket] {
            w->connected = true;
            // Written before onConnected, so frames sent from that callback follow the ones that
            // waited.
            while (!w->waiting.empty() && !w->closed) {
                const auto [binary, payload] = std::move(w->waiting.front());
                w->waiting.pop_front();
                w->write(binary, payload);
            }
            if (!w->closed && w->callbacks.onConnected)
                w->callbacks.onConnected();
            (void)socket;
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [w](const QString& text) {
            w->answered = true;
            if (!w->closed && w->callbacks.onMessage)
                w->callbacks.onMessage(text.toUtf8());
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [w](const QByteArray& bytes) {
            w->answered = true;
            // Stateless makes a character cut off at the end of the frame an error instead of
            // keeping it for a next call.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder.decode(bytes);
            if (!w->closed && w->callbacks.onMessage)
                w->callbacks.onMessage(decoder.hasError() ? QByteArray() : text.toUtf8());
        });
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                         [w, socket](QAbstractSocket::SocketError) { w->fail(socket->errorString()); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [w, socket] {
            QString reason = socket->closeReason();
            if (reason.isEmpty())
                reason = closedWithoutReason(w->connected, w->answered, socket->closeCode());
            w->fail(reason);
        });
        socket->open(request);
    });
}

void RealtimeSocket::sendText(const QByteArray& utf8)
{
    // On the socket thread the worker can be used directly; a posted frame would go out only after
    // the running callback had returned.
    if (QThread::currentThread() == m_thread) {
        m_worker->send(false, utf8);
        return;
    }
    std::weak_ptr<Worker> weak = m_worker;
    post([weak, utf8] {
        if (const auto worker = weak.lock())
            worker->send(false, utf8);
    });
}

void RealtimeSocket::sendBinary(const QByteArray& bytes)
{
    if (QThread::currentThread() == m_thread) {
        m_worker->send(true, bytes);
        return;
    }
    std::weak_ptr<Worker> weak = m_worker;
    post([weak, bytes] {
        if (const auto worker = weak.lock())
            worker->send(true, bytes);
    });
}

void RealtimeSocket::close()
{
    std::weak_ptr<Worker> weak = m_worker;
    post([weak] {
        if (const auto worker = weak.lock())
            worker->shutDown();
    });
}

std::optional<int> RealtimeSocket::handshakeStatus(const QString& errorString)
{
    // Text holding "status code: 401" gives 401; an error without such a code gives none.
    static const QRegularExpression pattern(QStringLiteral("status code:\\s*(\\d{3})"));
    const auto match = pattern.match(errorString);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}
