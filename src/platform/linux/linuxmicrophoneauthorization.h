#pragma once

#include "platform/microphoneauthorization.h"

// Linux grants every desktop application the microphone; a missing device shows up when
// recording starts, not as a missing grant.
class LinuxMicrophoneAuthorization : public MicrophoneAuthorization
{
public:
    [[nodiscard]] int authorizationStatus() const override { return 3; }
};
