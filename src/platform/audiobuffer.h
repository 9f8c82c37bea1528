#pragma once

#include <cstdint>
#include <vector>

// The shape of linear PCM audio: frames per second and channels per frame.
struct AudioFormat
{
    double sampleRate = 0;
    int channelCount = 0;

    [[nodiscard]] bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A block of audio as 32-bit float samples in [-1, 1], channels interleaved frame by frame.
// Every capture, file read and click in the process travels in this one form, so only the
// file formats and the device layer ever see other sample encodings.
struct AudioBuffer
{
    AudioFormat format;
    std::vector<float> samples;

    [[nodiscard]] std::int64_t frameLength() const
    {
        return format.channelCount > 0 ? std::int64_t(samples.size()) / format.channelCount : 0;
    }
    [[nodiscard]] float sample(std::int64_t frame, int channel) const
    {
        return samples[std::size_t(frame * format.channelCount + channel)];
    }
};
