#pragma once

#include "platform/microphoneauthorization.h"

// A microphone grant a test sets by hand (0 not determined, 1 restricted, 2 denied, 3 authorised).
class FakeMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    [[nodiscard]] int authorizationStatus() const override { return m_status; }
    void setAuthorizationStatus(int status) { m_status = status; }

private:
    int m_status = 3;
};
