#pragma once

#include "account/firebaseauth.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

// Google's OAuth 2.0 authorization-code flow, the steps that need no browser.
namespace GoogleOAuth {

// The authorization code of a callback; throws SignInError (cancelled for "access_denied",
// providerError for another error, stateMismatch, missingToken).
[[nodiscard]] QString code(const QUrl& callback, const QString& expectedState);

struct Exchange
{
    QString code;
    QString verifier;
    QString clientID;
    QString clientSecret;   // sent only when the build has one (Google's desktop clients do)
    QString redirectURI;
    QUrl tokenBase;         // "/token" is appended
};

// Trades the code for Google's ID token. Throws FirebaseAuthError::transport when the request
// fails, SignInError::providerError for a refusal and missingToken without "id_token".
QCoro::Task<QString> exchange(Exchange request, AuthTransport transport = FirebaseAuthREST::urlSessionTransport());

} // namespace GoogleOAuth
