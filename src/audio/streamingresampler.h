#pragma once

#include "platform/audiobuffer.h"

#include <memory>
#include <optional>
#include <vector>

// Mono float audio resampled to a fixed rate, one block after another, the filter's state kept
// between blocks so that block edges leave no clicks. Used by the WAV conversion (a file in
// chunks) and the realtime transcribers (microphone buffers as they come).
class StreamingResampler
{
public:
    // None when soxr refuses the rates.
    [[nodiscard]] static std::unique_ptr<StreamingResampler> make(double inputRate, double outputRate);
    ~StreamingResampler();

    [[nodiscard]] double inputRate() const { return m_inputRate; }
    // What the block gives back now (the filter holds a little back); none on a soxr error.
    [[nodiscard]] std::optional<std::vector<float>> process(const float* samples, std::size_t frames);
    // Everything the filter still holds, at the end of the stream.
    [[nodiscard]] std::optional<std::vector<float>> drain();

    // Sums a frame's channels (not their mean: a voice on one channel keeps its level) and
    // scales the block back to full scale when the sum exceeds it.
    [[nodiscard]] static std::vector<float> monoMix(const AudioBuffer& buffer);

private:
    StreamingResampler() = default;
    std::optional<std::vector<float>> run(const float* samples, std::size_t frames);

    struct Soxr;
    std::unique_ptr<Soxr> m_soxr;
    double m_inputRate = 0;
    double m_ratio = 1;
};
