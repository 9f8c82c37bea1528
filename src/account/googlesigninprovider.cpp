/*
 * Runs a Google sign-in through the user's browser. signIn() starts a loopback listener, opens the
 * authorization page with that listener's address as the redirect, and suspends on m_callback. The
 * redirect, a failed launch, the time limit, cancel() and the destructor can each settle that
 * wait. Once a redirect arrives, its state is checked and the code is exchanged for an ID token.
 * The listener has to be running before the redirect address is built, because its port is part of
 * it.
 */
#include "account/googlesigninprovider.h"

#include "account/accountsettings.h"
#include "account/cloudconfig.h"
#include "account/googleoauth.h"
#include "account/laterdeleter.h"
#include "account/pkce.h"
#include "account/signinerror.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "platform/urlopener.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

// Listens on 127.0.0.1 for the browser's one redirect and hands its URL on. Other requests
// (a browser's favicon fetch) get a 404 and are otherwise ignored.
class LoopbackRedirectReceiver : public QObject
{
public:
    explicit LoopbackRedirectReceiver(ResumeOnce<QUrl> callback) : m_callback(std::move(callback))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirectReceiver::accept);
    }

    // Port 0 lets the system pick a free port, so redirectURI() is meaningful only after this has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] QString redirectURI() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    static constexpr qsizetype maxRequestBytes = 16 * 1024;

    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // A request may arrive in pieces, so bytes are gathered per socket until the blank line that
    // ends the headers. Beyond 16 KiB the connection is dropped without an answer.
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (buffer.size() > maxRequestBytes) {
            m_buffers.remove(socket);
            socket->abort();
            return;
        }
        const qsizetype lineEnd = buffer.indexOf("\r\n");
        if (lineEnd < 0 || !buffer.contains("\r\n\r\n"))
            return;
        // The split parts are copies, so they outlive the buffer entry removed next; the reference
        // `buffer` must not be used after that.
        const QList<QByteArray> requestLine = buffer.left(lineEnd).split(' ');
        m_buffers.remove(socket);
        const QByteArray target = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
        const QUrl url(redirectURI() + QString::fromLatin1(target));
        // For "GET /?code=x&state=y HTTP/1.1" the target has a query and counts as the redirect;
        // "/favicon.ico" has none. Once the wait is settled, later redirects get the 404 too.
        const bool isCallback = requestLine.value(0) == "GET" && url.hasQuery() && !m_callback.isSettled();
        const QByteArray page = isCallback
            ? QByteArrayLiteral("<!doctype html><title>Murnavel</title><p>You can close this tab and return to Murnavel.</p>")
            : QByteArrayLiteral("Not found");
        socket->write((isCallback ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArrayLiteral("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                      + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        socket->disconnectFromHost();
        // Resuming comes last because it can run signIn() onward inside this call, up to
        // scheduling this receiver's deletion.
        if (isCallback)
            m_callback.resume(url);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    ResumeOnce<QUrl> m_callback;
};

GoogleSignInProvider::GoogleSignInProvider(Config config) : m_config(std::move(config)) {}

GoogleSignInProvider::~GoogleSignInProvider()
{
    // Settling in the destructor's body, while the members still exist, ends a suspended signIn()
    // with an exception instead of leaving it waiting.
    m_callback.resumeWithError(SignInError::cancelled());
}

// The transport is not listed and so keeps its default, the shared network session.
GoogleSignInProvider::Config GoogleSignInProvider::buildConfig()
{
    return Config{AccountSettings::googleClientID(), AccountSettings::googleClientSecret(),
                  AccountSettings::googleAuthorizationBaseURL(), AccountSettings::googleTokenBaseURL()};
}

void GoogleSignInProvider::cancel()
{
    m_callback.resumeWithError(SignInError::cancelled());
}

QCoro::Task<ProviderCredential> GoogleSignInProvider::signIn()
{
    // Only the challenge derived from the verifier goes through the browser; the verifier itself
    // is first sent in the token exchange.
    const std::optional<QString> verifier = PKCE::makeVerifier();
    if (!verifier)
        throw SignInError::providerError(QStringLiteral("secure random generator failed"));
    // A fresh random value per attempt ties the redirect to this request; GoogleOAuth::code()
    // compares it on return.
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    m_session = std::make_unique<LoopbackRedirectReceiver>(m_callback);
    if (!m_session->listen())
        throw SignInError::couldNotStart();
    // Kept in a variable because the token exchange has to repeat exactly the address sent in the
    // authorization request.
    const QString redirectURI = m_session->redirectURI();

    QUrl authorization = CloudConfig::appendingPath(m_config.authorizationBase, u"/o/oauth2/v2/auth");
    authorization.setQuery(QString::fromLatin1(FirebaseAuthREST::formEncoded({
        {QStringLiteral("client_id"), m_config.clientID},
        {QStringLiteral("redirect_uri"), redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), QStringLiteral("openid email")},
        {QStringLiteral("code_challenge"), PKCE::challenge(*verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), state},
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    })));
    // A failed launch settles the wait instead of throwing here, so it surfaces at the co_await
    // below, as a timeout or cancel() does.
    if (!platform::service<UrlOpener>().open(authorization))
        m_callback.resumeWithError(SignInError::couldNotStart());

    // Released later: the attempt may end inside this timer's own signal.
    const std::unique_ptr<Timer, LaterDeleter> limit(platform::service<Clock>().createTimer().release());
    limit->setSingleShot(true);
    // The handler holds its own copy of the callback and does not capture the provider.
    QObject::connect(limit.get(), &Timer::timeout, [callback = m_callback]() mutable {
        callback.resumeWithError(SignInError::cancelled());
    });
    limit->start(browserWaitLimit);

    const QUrl callback = co_await m_callback;
    // The listener may be inside its own socket's signal (the callback resumed us from there).
    m_session.release()->deleteLater();
    GoogleOAuth::Exchange exchange{GoogleOAuth::code(callback, state), *verifier, m_config.clientID,
                                   m_config.clientSecret, redirectURI, m_config.tokenBase};
    // Not inside the braces below: g++ 12 frees temporaries of an initializer across co_await.
    const QString idToken = co_await GoogleOAuth::exchange(std::move(exchange), m_config.transport);
    co_return ProviderCredential{idToken, std::nullopt};
}
