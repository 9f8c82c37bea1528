#pragma once

#include <functional>

// The sign-in gate window; the account views provide it.
class SignInGate
{
public:
    virtual ~SignInGate() = default;
    virtual void present() = 0;
    // Closes the window without treating it as the user closing the gate.
    virtual void close() = 0;
    // Called when the user closes the gate while signed out; the shell then quits.
    std::function<void()> onUserClosed;
};
