/*
 * Gives the account view tests a real session and coordinator on top of a fake Firebase and a fake
 * browser sign-in. Actions in a view pass through the coordinator to these fakes, which hold an
 * attempt open until the test releases or cancels it.
 */
#pragma once

#include "account/authsession.h"
#include "account/firebaseauth.h"
#include "account/idtokencache.h"
#include "account/authtokenstore.h"
#include "account/resumeonce.h"
#include "account/signincoordinator.h"
#include "account/signinerror.h"
#include "account/signinfunnel.h"
#include "support/testplatform.h"

#include <QApplication>

#include <gtest/gtest.h>

// Firebase as the views reach it: sent links are recorded; with `holdLinks` a send waits until
// release(), so the coordinator stays in `working`.
class RecordingFirebase : public FirebaseAuthAPI
{
public:
    QCoro::Task<FirebaseTokens> signInWithIdp(QString, QString, std::optional<QString>) override
    {
        // The unreachable co_return is what makes this function a coroutine. Without it the
        // exception would leave the plain call instead of reaching whoever awaits the task.
        throw SignInError::cancelled();
        co_return FirebaseTokens{};
    }
    QCoro::Task<void> sendSignInLink(QString email) override
    {
        // Recorded before the wait, so a test can check the address while the send is still held.
        sentTo.append(email);
        if (holdLinks)
            co_await m_release;
    }
    QCoro::Task<FirebaseTokens> signInWithEmailLink(QString, QString) override
    {
        throw SignInError::cancelled();
        co_return FirebaseTokens{};
    }
    QCoro::Task<FirebaseTokens> refresh(QString) override
    {
        throw SignInError::cancelled();
        co_return FirebaseTokens{};
    }
    void release() { m_release.resume(true); }

    QStringList sentTo;
    bool holdLinks = false;

private:
    ResumeOnce<bool> m_release;
};

// A Google attempt that waits on the browser until cancelled.
class WaitingGoogle : public SignInProvider
{
public:
    // No path here supplies a token: the attempt ends only when cancel() makes the wait throw.
    QCoro::Task<ProviderCredential> signIn() override { co_return ProviderCredential{co_await m_browser, std::nullopt}; }
    void cancel() override { m_browser.resumeWithError(SignInError::cancelled()); }

private:
    ResumeOnce<QString> m_browser;
};

class AccountViewsTest : public testing::Test
{
protected:
    // Declaration order matters: the session uses firebase and the cache, and the coordinator uses
    // the session and the funnel, so each must be built before its user.
    std::shared_ptr<RecordingFirebase> firebase = std::make_shared<RecordingFirebase>();
    IDTokenCache cache;
    AuthSession session{std::make_shared<KeychainAuthTokenStore>(), firebase, cache};
    SignInFunnel funnel{testplatform::defaults(), [](QString) -> QCoro::Task<bool> { co_return true; }};
    SignInCoordinator coordinator{firebase, session, testplatform::defaults(), funnel,
                                  [] { return std::make_unique<WaitingGoogle>(); },
                                  [] { return std::make_unique<WaitingGoogle>(); }, QStringLiteral("help@murnavel.example")};
};
