#pragma once

#include "account/firebaseauth.h"
#include "account/resumeonce.h"
#include "account/signinprovider.h"

#include <QUrl>

#include <chrono>
#include <memory>

class LoopbackRedirectReceiver;

// Sign in with Google: the authorization-code flow with PKCE in the user's browser. The
// browser comes back to a one-shot HTTP listener on the loopback interface (Google's flow for
// installed applications), which plays the part of a web authentication session's callback.
class GoogleSignInProvider : public SignInProvider
{
public:
    struct Config
    {
        QString clientID;
        QString clientSecret;
        QUrl authorizationBase;   // "/o/oauth2/v2/auth" is appended
        QUrl tokenBase;           // "/token" is appended
        AuthTransport transport = FirebaseAuthREST::urlSessionTransport();
    };

    // A browser window closed by the user sends nothing back; after this long the attempt
    // counts as cancelled, as a closed sign-in window does.
    static constexpr std::chrono::minutes browserWaitLimit{10};

    explicit GoogleSignInProvider(Config config);
    ~GoogleSignInProvider() override;
    // The build's client and Google's hosts.
    [[nodiscard]] static Config buildConfig();

    QCoro::Task<ProviderCredential> signIn() override;
    // Ends a waiting attempt as cancelled (the user gave up on the browser).
    void cancel() override;

private:
    Config m_config;
    std::unique_ptr<LoopbackRedirectReceiver> m_session;
    ResumeOnce<QUrl> m_callback;
};
