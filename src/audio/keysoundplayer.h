#pragma once

#include "platform/audiobuffer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KeySoundOutput;

// Plays a short tactile click per key press. Each press takes the next of six voices in turn,
// so fast typing never cuts a click short until six overlap, and plays at a slightly random
// pitch, so a run of presses does not sound mechanical.
//
// Prepared on the first audible press (the samples are read and the output opened once); a
// preparation that fails is not retried, and presses stay silent with lastLoadError() saying
// why. Main thread only.
class KeySoundPlayer
{
public:
    static constexpr int voiceCount = 6;
    static constexpr double minimumVolume = 0.001;
    static constexpr double minimumRate = 8000;
    static constexpr double maximumRate = 96000;
    static inline const QStringList sampleNames{QStringLiteral("key_press_tactile")};
    static inline const QStringList extensions{QStringLiteral("caf"), QStringLiteral("wav"), QStringLiteral("mp3")};
    static inline const QString bundledSampleFolder = QStringLiteral(":/murnavel/sounds");

    // `uniform` draws from [0, 1] for the sample and pitch choices (tests fix it); the installed
    // KeySoundOutput is used when `output` is null.
    explicit KeySoundPlayer(std::shared_ptr<KeySoundOutput> output = nullptr,
                            QString sampleFolder = bundledSampleFolder, std::function<double()> uniform = {});
    ~KeySoundPlayer();

    // The process-wide player over the installed KeySoundOutput, made on first use.
    static KeySoundPlayer& shared();

    void play(double volume);

    [[nodiscard]] bool isPrepared() const { return m_isPrepared; }
    [[nodiscard]] const std::optional<QString>& lastLoadError() const { return m_lastLoadError; }
    [[nodiscard]] int nextVoice() const { return m_nextVoice; }
    [[nodiscard]] int bufferCount() const { return int(m_buffers.size()); }

    // The same audio claiming `rate` times its sample rate (within 8 to 96 kHz), so that it
    // plays faster and higher; the buffer itself when the factor is within 0.0001 of 1.
    [[nodiscard]] static std::shared_ptr<const AudioBuffer> pitchShifted(std::shared_ptr<const AudioBuffer> buffer,
                                                                         float rate);

private:
    void prepareIfNeeded();
    [[nodiscard]] std::vector<std::shared_ptr<const AudioBuffer>> loadBuffers() const;

    std::shared_ptr<KeySoundOutput> m_output;
    QString m_sampleFolder;
    std::function<double()> m_uniform;
    int m_voices = 0;
    std::vector<std::shared_ptr<const AudioBuffer>> m_buffers;
    int m_nextVoice = 0;
    bool m_isPrepared = false;
    std::optional<QString> m_lastLoadError;
};
