#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace threadhandoff { class Receiver; }
class QThread;
class QWebSocket;

// One WebSocket on a thread of its own: the socket is made, written, read and closed only
// there. Every call posts its work to that thread, so work posted from one thread runs in the
// order it was posted. Frames sent before the handshake completes wait, in order, until it
// does (QWebSocket would drop them). TLS verification is Qt's default and stays on.
class RealtimeSocket
{
public:
    struct Callbacks
    {
        std::function<void()> onConnected;
        // Text frames, and binary frames that hold UTF-8 text (empty when they do not).
        std::function<void(const QByteArray&)> onMessage;
        // A refused handshake, a broken connection or a failed write; once, and never after
        // close().
        std::function<void(const QString& error, std::optional<int> handshakeStatus)> onFailure;
    };

    RealtimeSocket();
    ~RealtimeSocket();
    RealtimeSocket(const RealtimeSocket&) = delete;
    RealtimeSocket& operator=(const RealtimeSocket&) = delete;

    // Callbacks run on the socket thread. Sends made on the socket thread go out at once.
    void open(const QNetworkRequest& request, Callbacks callbacks);
    void sendText(const QByteArray& utf8);
    void sendBinary(const QByteArray& bytes);
    // Runs `work` on the socket thread, after everything posted before it.
    void post(std::function<void()> work);
    // Closes with 1001 (going away) after the frames posted before it; callbacks are dropped.
    void close();

    // Qt 6.4 reports a refused upgrade only as text: "... Unhandled http status code: 401 ...".
    [[nodiscard]] static std::optional<int> handshakeStatus(const QString& errorString);

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    QThread* m_thread = nullptr;
    threadhandoff::Receiver* m_context = nullptr;
};
