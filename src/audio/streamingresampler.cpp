/*
 * Resamples a stream of mono float blocks with soxr. make() checks the rates and creates the soxr
 * handle, which keeps the filter state from one process() call to the next; drain() then ends the
 * stream. Both go through run(), which loops until soxr has taken the input and has no more output
 * ready. monoMix() is independent of that state and turns a multichannel buffer into the mono
 * samples process() expects.
 */
#include "audio/streamingresampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

struct StreamingResampler::Soxr
{
    soxr_t handle = nullptr;
    ~Soxr() { soxr_delete(handle); }
};

std::unique_ptr<StreamingResampler> StreamingResampler::make(double inputRate, double outputRate)
{
    // The negated comparisons also reject NaN, which would pass a plain "<= 0" test.
    if (!(inputRate > 0) || !(outputRate > 0) || !std::isfinite(inputRate) || !std::isfinite(outputRate))
        return nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_t handle = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr);
    if (error || !handle) {
        soxr_delete(handle);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<StreamingResampler> resampler(new StreamingResampler);
    resampler->m_soxr = std::make_unique<Soxr>();
    resampler->m_soxr->handle = handle;
    resampler->m_inputRate = inputRate;
    resampler->m_ratio = outputRate / inputRate;
    return resampler;
}

StreamingResampler::~StreamingResampler() = default;

std::optional<std::vector<float>> StreamingResampler::process(const float* samples, std::size_t frames)
{
    // Answered here so that an empty block with a null pointer is not taken by run() for the end
    // of the stream.
    if (frames == 0)
        return std::vector<float>();
    return run(samples, frames);
}

std::optional<std::vector<float>> StreamingResampler::drain() { return run(nullptr, 0); }

// `input` null: end of stream.
std::optional<std::vector<float>> StreamingResampler::run(const float* input, std::size_t frames)
{
    std::vector<float> result;
    // Room for the expected output plus slack: 4800 frames at ratio 0.5 give 2400 + 1024 = 3424.
    // When draining it is 1024, so 1500 held samples come out as 1024 and then 476.
    const std::size_t capacity = std::size_t(double(frames) * m_ratio) + 1024;
    std::vector<float> block(capacity);
    std::size_t consumed = 0;
    while (true) {
        std::size_t used = 0;
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(m_soxr->handle, input ? input + consumed : nullptr,
                                                input ? frames - consumed : 0, &used, block.data(), capacity,
                                                &produced);
        // Output already gathered in this call is dropped with the error.
        if (error)
            return std::nullopt;
        consumed += used;
        result.insert(result.end(), block.begin(), block.begin() + std::ptrdiff_t(produced));
        // Done once the input is taken and the resampler has nothing more to give right now
        // (at the end of the stream: nothing more at all).
        if ((input == nullptr || consumed >= frames) && produced < capacity)
            return result;
    }
}

// Two channels at 0.8 and 0.6 sum to 1.4. If that is the block's peak, every sample is divided by
// 1.4, which keeps the waveform's shape where clipping would flatten it.
std::vector<float> StreamingResampler::monoMix(const AudioBuffer& buffer)
{
    const std::int64_t frames = buffer.frameLength();
    const int channels = buffer.format.channelCount;
    std::vector<float> mono(std::size_t(std::max<std::int64_t>(frames, 0)), 0.0f);
    float peak = 0;
    for (std::int64_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += buffer.sample(f, c);
        mono[std::size_t(f)] = sum;
        peak = std::max(peak, std::fabs(sum));
    }
    if (peak > 1.0f) {
        const float scale = 1.0f / peak;
        for (float& s : mono)
            s *= scale;
    }
    return mono;
}
