/*
 * Turns float audio of whatever input rate into 16-bit samples at the wire rate. convert mixes a
 * buffer to mono, feeds it to one resampler kept between calls and packs the result; flush drains
 * that resampler and drops it. The lock guards the resampler, which both methods use and replace.
 */
#include "transcription/realtimeaudioconverter.h"

#include "audio/streamingresampler.h"

#include <QtEndian>

#include <cmath>

RealtimeAudioConverter::RealtimeAudioConverter() = default;
RealtimeAudioConverter::~RealtimeAudioConverter() = default;

std::optional<QByteArray> RealtimeAudioConverter::convert(const AudioBuffer& buffer)
{
    const double rate = buffer.format.sampleRate;
    if (buffer.frameLength() <= 0 || !buffer.format.isUsable() || !std::isfinite(rate))
        return std::nullopt;
    const std::vector<float> mono = StreamingResampler::monoMix(buffer);
    std::lock_guard locker(m_lock);
    if (!m_resampler || m_resampler->inputRate() != rate)
        m_resampler = StreamingResampler::make(rate, wireRate);
    if (!m_resampler)
        return std::nullopt;
    const auto resampled = m_resampler->process(mono.data(), mono.size());
    if (!resampled)
        return std::nullopt;
    return toPCM16(*resampled);
}

QByteArray RealtimeAudioConverter::flush()
{
    std::lock_guard locker(m_lock);
    if (!m_resampler)
        return {};
    const auto rest = m_resampler->drain();
    m_resampler.reset();   // drained: a later buffer starts a fresh stream
    return rest ? toPCM16(*rest) : QByteArray();
}

QByteArray RealtimeAudioConverter::toPCM16(const std::vector<float>& samples)
{
    QByteArray bytes(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        // The clamp above keeps this within qint16: 1.0 gives 32767, -1.0 gives -32767, and 0.5
        // gives 16384, as 16383.5 rounds away from zero.
        const auto value = qint16(std::lround(clamped * 32767.0f));
        qToLittleEndian(value, out + i * 2);
    }
    return bytes;
}
