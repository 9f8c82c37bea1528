#pragma once

#include "platform/audiobuffer.h"

#include <QString>

#include <memory>
#include <optional>

// A small bank of output voices for key clicks. Each voice plays one buffer at a time; a new
// buffer on a voice cuts off what that voice still plays. A buffer whose rate differs from the
// rate the voices were started with plays faster or slower (higher or lower) accordingly.
//
// Main thread only; the audio renders on the output's own thread.
class KeySoundOutput
{
public:
    virtual ~KeySoundOutput() = default;

    // Opens `voiceCount` voices for buffers of `format`; the error's description on failure,
    // which leaves the output closed. Fails at once when there is no output device.
    [[nodiscard]] virtual std::optional<QString> start(const AudioFormat& format, int voiceCount) = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // Plays `buffer` on `voice` now at `volume` (0 to 1), interrupting that voice.
    virtual void schedule(int voice, const AudioBuffer& buffer, double volume) = 0;
    // Closes every voice.
    virtual void stop() = 0;
};
