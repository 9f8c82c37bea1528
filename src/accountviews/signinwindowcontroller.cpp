/*
 * Builds the sign-in gate as one parentless window that this object owns. The constructor centres
 * it without showing it; present() shows it and asks for the front twice, at once and on a later
 * turn of the event loop. A close reaches eventFilter() whether the user or close() caused it, and
 * the session's signed-in state alone tells the two apart. So the session must already be signed
 * in when close() is called, or the application is told to quit.
 */
#include "accountviews/signinwindowcontroller.h"

#include "account/authsession.h"
#include "accountviews/accountviewsettings.h"
#include "settings/quitpolicy.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

SignInWindowController::SignInWindowController(SignInCoordinator& coordinator, AuthSession& auth, const QIcon& icon,
                                               SignInView::Providers providers, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_window(new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
{
    m_window->setObjectName(QStringLiteral("murnavel.signin"));
    m_window->setWindowTitle(QStringLiteral("Murnavel"));
    m_window->setAccessibleName(QStringLiteral("Murnavel"));
    m_window->setWindowIcon(icon);
    m_window->setFixedSize(windowWidth, windowHeight);
    m_window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // Made without a parent; addWidget() hands it to m_window, so deleting the window deletes the
    // view too.
    m_view = new SignInView(coordinator, providers, AccountViewSettings::webDomain(), icon);
    layout->addWidget(m_view, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_window->installEventFilter(this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    m_activeObserver = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // raiseToFront() also shows the window, so the visibility test keeps an activation from
        // reopening a closed gate.
        if (state == Qt::ApplicationActive && m_window && m_window->isVisible() && !m_window->isActiveWindow())
            raiseToFront();
    });
}

SignInWindowController::~SignInWindowController()
{
    QObject::disconnect(m_activeObserver);
    if (m_window) {
        // With the filter gone, nothing the window is sent while being destroyed can be taken for
        // a user's close.
        m_window->removeEventFilter(this);
        delete m_window;
    }
}

void SignInWindowController::raiseToFront()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SignInWindowController::present()
{
    raiseToFront();
    // The window manager may map the window after this turn: ask again once it has.
    QTimer::singleShot(0, m_window, [window = m_window] {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    });
}

void SignInWindowController::close()
{
    QObject::disconnect(m_activeObserver);
    m_activeObserver = {};
    if (m_window)
        m_window->close();
}

bool SignInWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void SignInWindowController::windowWillClose()
{
    if (m_auth.state().isSignedIn)
        return;
    // Closing the gate means leaving, even where quitting would only hide the windows.
    QuitPolicy::explicitQuitRequested = true;
    // Runs after the flag is set, so a quit started here already finds it.
    if (onUserClosed)
        onUserClosed();
}
