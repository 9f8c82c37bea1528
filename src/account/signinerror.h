/*
 * Carries the reason a provider's sign-in stopped as a kind, plus a text for providerError alone.
 * Values come from the named factories, are thrown by providers, and are sorted by kind() in the
 * coordinator, where `cancelled` is the one kind that shows no message.
 */
#pragma once

#include <QString>

#include <exception>

// How a provider's part of a sign-in failed. No user-facing text: the coordinator picks it.
class SignInError : public std::exception
{
public:
    enum class Kind { providerError, cancelled, couldNotStart, stateMismatch, missingToken };

    [[nodiscard]] static SignInError providerError(QString message) { return SignInError(Kind::providerError, std::move(message)); }
    [[nodiscard]] static SignInError cancelled() { return SignInError(Kind::cancelled); }
    [[nodiscard]] static SignInError couldNotStart() { return SignInError(Kind::couldNotStart); }
    [[nodiscard]] static SignInError stateMismatch() { return SignInError(Kind::stateMismatch); }
    [[nodiscard]] static SignInError missingToken() { return SignInError(Kind::missingToken); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return "sign-in error"; }
    // The message counts too, so two provider errors with different texts are unequal, while two
    // cancelled ones are equal.
    friend bool operator==(const SignInError& a, const SignInError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    // Private, so that a message cannot be combined with a kind that has no use for it.
    explicit SignInError(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};
