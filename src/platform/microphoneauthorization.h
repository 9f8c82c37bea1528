#pragma once

// The platform's grant for recording from the microphone, as its raw authorisation status:
// 0 not determined, 1 restricted, 2 denied, 3 authorised.
class MicrophoneAuthorization
{
public:
    virtual ~MicrophoneAuthorization() = default;
    [[nodiscard]] virtual int authorizationStatus() const = 0;
};
