#pragma once

#include "platform/audiobuffer.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

class StreamingResampler;

// Microphone buffers to the realtime wire format: 16-bit little-endian signed mono samples at
// 16 kHz. The resampler is kept across buffers (and remade when the input rate changes), so the
// stream is resampled as one signal. Thread-safe: the capture thread converts while recording,
// and finish drains it once the recorder has stopped.
class RealtimeAudioConverter
{
public:
    static constexpr double wireRate = 16000;

    RealtimeAudioConverter();
    ~RealtimeAudioConverter();

    // None for a buffer without frames, with an unusable format, or that soxr refused. May be
    // empty: the filter holds back its first few milliseconds.
    [[nodiscard]] std::optional<QByteArray> convert(const AudioBuffer& buffer);
    // What the resampler still holds; empty when there is none.
    [[nodiscard]] QByteArray flush();

    [[nodiscard]] static QByteArray toPCM16(const std::vector<float>& samples);

private:
    std::mutex m_lock;
    std::unique_ptr<StreamingResampler> m_resampler;
};
