#include "audio/audiotranscode.h"

#include "platform/audiofilereader.h"
#include "platform/audiotempfolder.h"
#include "platform/wavwriter.h"

#include <soxr.h>

#include <cmath>
#include <memory>

QString description(AudioTranscodeError error)
{
    switch (error) {
    case AudioTranscodeError::openFailed:
        return QStringLiteral("Could not open the recorded audio for conversion.");
    case AudioTranscodeError::writeFailed:
        return QStringLiteral("Could not write the converted audio file.");
    }
    return {};
}

namespace AudioTranscode {
namespace {

struct SoxrDeleter
{
    void operator()(soxr_t s) const { soxr_delete(s); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

// Sums a frame's channels (not their mean: a voice on one channel keeps its level) and scales
// the chunk back to full scale when the sum exceeds it.
std::vector<float> monoMix(const AudioBuffer& chunk)
{
    const qint64 frames = chunk.frameLength();
    const int channels = chunk.format.channelCount;
    std::vector<float> mono(std::size_t(frames), 0.0f);
    float peak = 0;
    for (qint64 f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += chunk.sample(f, c);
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

// Feeds `input` (null: end of stream) through the resampler and appends all it gives back.
bool resampleInto(soxr_t resampler, const float* input, std::size_t frames, double ratio, WavWriter& output)
{
    AudioBuffer out;
    out.format = {monoRate, 1};
    const std::size_t capacity = std::size_t(double(frames) * ratio) + 1024;
    std::size_t consumed = 0;
    while (true) {
        out.samples.resize(capacity);
        std::size_t used = 0;
        std::size_t produced = 0;
        const soxr_error_t error = soxr_process(resampler, input ? input + consumed : nullptr,
                                                input ? frames - consumed : 0, &used, out.samples.data(),
                                                capacity, &produced);
        if (error)
            return false;
        consumed += used;
        out.samples.resize(produced);
        if (produced > 0 && !output.append(out))
            return false;
        // Done once the input is taken and the resampler has nothing more to give right now
        // (at the end of the stream: nothing more at all).
        if ((input == nullptr || consumed >= frames) && produced < capacity)
            return true;
    }
}

bool writeDownsampledMono16k(AudioFileReader& input, WavWriter& output)
{
    const double sourceRate = input.format().sampleRate;
    const double ratio = monoRate / sourceRate;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    Resampler resampler(soxr_create(sourceRate, monoRate, 1, &error, &io, &quality, nullptr));
    if (error || !resampler)
        return false;
    while (input.position() < input.frameCount()) {
        const auto chunk = input.read(chunkFrames);
        if (!chunk || chunk->samples.empty())
            return false;   // the source ended early: a failure, not a shorter file
        const std::vector<float> mono = monoMix(*chunk);
        if (!resampleInto(resampler.get(), mono.data(), mono.size(), ratio, output))
            return false;
    }
    // Drain what the filter still holds, or the last few milliseconds of speech would be lost.
    return resampleInto(resampler.get(), nullptr, 0, ratio, output);
}

bool copyAtSourceFormat(AudioFileReader& input, WavWriter& output)
{
    while (input.position() < input.frameCount()) {
        const auto chunk = input.read(chunkFrames);
        if (!chunk || chunk->samples.empty() || !output.append(*chunk))
            return false;
    }
    return true;
}

} // namespace

Outcome toWAVInt16(const QString& source, bool downsampleToMono16k)
{
    AudioFileReader input;
    if (!input.open(source))
        return {{}, AudioTranscodeError::openFailed};
    const AudioFormat format = downsampleToMono16k ? AudioFormat{monoRate, 1} : input.format();
    const QString path = AudioTempFolder::newFilePath(u"wav");
    WavWriter output;
    if (path.isEmpty() || !output.open(path, format))
        return {{}, AudioTranscodeError::writeFailed};
    const bool written = downsampleToMono16k ? writeDownsampledMono16k(input, output)
                                             : copyAtSourceFormat(input, output);
    if (!written || !output.finish()) {
        output.discard();
        return {{}, AudioTranscodeError::writeFailed};
    }
    return {path, std::nullopt};
}

} // namespace AudioTranscode
