#pragma once

#include "platform/keysoundoutput.h"

#include <QAudioFormat>

#include <vector>

class QAudioSink;
class QBuffer;

// Key-click voices over Qt Multimedia: one QAudioSink per voice, each reading its click from
// memory. QSoundEffect would be the simpler player, but it plays only files, unchanged; the
// clicks are relabelled in pitch per press, so each voice gets the rendered buffer instead.
// A buffer at another rate than the voices' is resampled to it, which sounds the same as
// playing it at its own rate.
class QtKeySoundOutput : public KeySoundOutput
{
public:
    QtKeySoundOutput();
    ~QtKeySoundOutput() override;

    [[nodiscard]] std::optional<QString> start(const AudioFormat& format, int voiceCount) override;
    [[nodiscard]] bool isRunning() const override { return !m_voices.empty(); }
    void schedule(int voice, const AudioBuffer& buffer, double volume) override;
    void stop() override;

    // `buffer` played at `targetRate`: linear interpolation, enough for a click moved by a few
    // percent.
    [[nodiscard]] static AudioBuffer resampled(const AudioBuffer& buffer, double targetRate);

private:
    struct Voice
    {
        QAudioSink* sink = nullptr;
        QBuffer* data = nullptr;
    };
    std::vector<Voice> m_voices;
    QAudioFormat m_format;
    AudioFormat m_sampleFormat;
};
