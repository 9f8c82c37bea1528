#pragma once

#include "platform/keysoundoutput.h"

#include <QList>

// Records what would be played, and can refuse to start like a machine without speakers.
class FakeKeySoundOutput : public KeySoundOutput
{
public:
    struct Played
    {
        int voice = 0;
        double sampleRate = 0;
        qint64 frames = 0;
        double volume = 0;
        const float* samples = nullptr;   // the scheduled buffer's data, to tell copies apart
    };

    [[nodiscard]] std::optional<QString> start(const AudioFormat& format, int voiceCount) override
    {
        ++starts;
        if (startError)
            return startError;
        startedFormat = format;
        voices = voiceCount;
        running = true;
        return std::nullopt;
    }
    [[nodiscard]] bool isRunning() const override { return running; }
    void schedule(int voice, const AudioBuffer& buffer, double volume) override
    {
        played.append({voice, buffer.format.sampleRate, buffer.frameLength(), volume, buffer.samples.data()});
    }
    void stop() override { running = false; }

    std::optional<QString> startError;
    int starts = 0;
    int voices = 0;
    bool running = false;
    AudioFormat startedFormat;
    QList<Played> played;
};
