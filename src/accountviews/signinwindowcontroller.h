#pragma once

#include "accountviews/signingate.h"
#include "accountviews/signinview.h"

#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class AuthSession;

// The sign-in gate: a fixed 420 × 520 window titled "Murnavel" with only a close button,
// holding the sign-in view over the shared coordinator. The shell presents it while nobody is
// signed in and closes it with close() after sign-in. Closing it by hand while still signed
// out asks the application to quit for good (the explicit-quit flag, then onUserClosed).
// While it shows, each activation of the application brings it back to the front.
class SignInWindowController final : public QObject, public SignInGate
{
    Q_OBJECT
public:
    static constexpr int windowWidth = 420;
    static constexpr int windowHeight = 520;

    SignInWindowController(SignInCoordinator& coordinator, AuthSession& auth, const QIcon& icon,
                           SignInView::Providers providers = SignInView::Providers::forBuild(),
                           QObject* parent = nullptr);
    ~SignInWindowController() override;

    void present() override;
    void close() override;

    [[nodiscard]] QWidget* window() const { return m_window; }
    [[nodiscard]] SignInView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void raiseToFront();
    void windowWillClose();

    AuthSession& m_auth;
    QPointer<QWidget> m_window;
    SignInView* m_view = nullptr;
    QMetaObject::Connection m_activeObserver;
};
