/*
 * Streams a recording in chunks from an AudioFileReader to a WavWriter, either unchanged in rate
 * and channels or through a mono mix and a StreamingResampler. toWAVInt16() opens both ends, picks
 * the path and alone decides whether the output is kept; the helpers only report success or
 * failure.
 */
#include "audio/audiotranscode.h"

#include "audio/streamingresampler.h"

#include "platform/audiofilereader.h"
#include "platform/audiotempfolder.h"
#include "platform/wavwriter.h"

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

// No block means the resampler failed. An empty block is no error: there is simply nothing to
// write for that step.
bool appendMono16k(const std::optional<std::vector<float>>& block, WavWriter& output)
{
    if (!block)
        return false;
    if (block->empty())
        return true;
    AudioBuffer out;
    out.format = {monoRate, 1};
    out.samples = *block;
    return output.append(out);
}

bool writeDownsampledMono16k(AudioFileReader& input, WavWriter& output)
{
    const auto resampler = StreamingResampler::make(input.format().sampleRate, monoRate);
    if (!resampler)
        return false;
    while (input.position() < input.frameCount()) {
        const auto chunk = input.read(chunkFrames);
        if (!chunk || chunk->samples.empty())
            return false;   // the source ended early: a failure, not a shorter file
        const std::vector<float> mono = StreamingResampler::monoMix(*chunk);
        if (!appendMono16k(resampler->process(mono.data(), mono.size()), output))
            return false;
    }
    // Drain what the filter still holds, or the last few milliseconds of speech would be lost.
    return appendMono16k(resampler->drain(), output);
}

bool copyAtSourceFormat(AudioFileReader& input, WavWriter& output)
{
    // The position is checked against the frame count before each read, so an empty chunk here
    // means the data ran out too soon, not a normal end.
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
    // The writer takes the target format, so both branches below must hand it blocks of that
    // format.
    if (path.isEmpty() || !output.open(path, format))
        return {{}, AudioTranscodeError::writeFailed};
    const bool written = downsampleToMono16k ? writeDownsampledMono16k(input, output)
                                             : copyAtSourceFormat(input, output);
    // finish() runs only after every block was written, and the path is returned only if it
    // succeeds too. A source that can't be read to its end also counts as writeFailed, since
    // openFailed covers only the opening.
    if (!written || !output.finish()) {
        output.discard();
        return {{}, AudioTranscodeError::writeFailed};
    }
    return {path, std::nullopt};
}

} // namespace AudioTranscode
