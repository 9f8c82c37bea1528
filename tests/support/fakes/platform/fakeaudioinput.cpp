/*
 * Plays prepared audio as if a microphone had captured it, one tap buffer at a time. The backend
 * copies its audio, formats and any pending start error into each engine it creates, so later
 * changes to the backend do not reach existing engines. For auto-play, installTap() must come
 * before start(), because start() sets its timer from the tap's size and rate. The timer, tests
 * and deliverAll() all go through deliver() and share one read position.
 */
#include "support/fakes/platform/fakeaudioinput.h"

#include "platform/audiofilereader.h"
#include "platform/clock.h"
#include "platform/service.h"

#include <cmath>

FakeAudioInputEngine::FakeAudioInputEngine(AudioBuffer microphone, AudioFormat output, AudioFormat hardware,
                                           std::optional<QString> startError, bool autoPlay)
    : m_microphone(std::move(microphone)), m_output(output), m_hardware(hardware),
      m_startError(std::move(startError)), m_autoPlay(autoPlay)
{
}

FakeAudioInputEngine::~FakeAudioInputEngine() = default;

void FakeAudioInputEngine::installTap(int bufferFrames, const AudioFormat& format, Tap tap)
{
    m_tapFrames = bufferFrames;
    m_tapFormat = format;
    m_tap = std::move(tap);
}

void FakeAudioInputEngine::removeTap()
{
    m_tap = nullptr;
}

std::optional<QString> FakeAudioInputEngine::start()
{
    // The error stays with the engine, so each later start() on it fails too and it is not marked
    // as running.
    if (m_startError)
        return m_startError;
    m_running = true;
    if (m_autoPlay && m_tapFrames > 0 && m_tapFormat.isUsable()) {
        m_timer = platform::service<Clock>().createTimer(this);
        connect(m_timer.get(), &Timer::timeout, this, [this] {
            if (!deliver())
                m_timer->stop();
        });
        // The length of one buffer in time: 480 frames at 48000 per second give 10 ms. A buffer
        // that would round to 0 ms still gets 1.
        m_timer->start(std::chrono::milliseconds(
            std::max<qint64>(1, std::llround(1000.0 * m_tapFrames / m_tapFormat.sampleRate))));
    }
    return std::nullopt;
}

void FakeAudioInputEngine::stop()
{
    m_running = false;
    if (m_timer)
        m_timer->stop();
}

bool FakeAudioInputEngine::deliver()
{
    if (!m_running || !m_tap || m_tapFrames <= 0)
        return false;
    const qint64 total = m_microphone.frameLength();
    if (m_position >= total)
        return false;
    // The last buffer may be shorter: 1000 frames with a tap of 480 arrive as 480, 480 and 40.
    const qint64 frames = std::min<qint64>(m_tapFrames, total - m_position);
    const int channels = m_microphone.format.channelCount;
    AudioBuffer buffer;
    // Delivered in the tap's format; the samples are the microphone's, channel for channel
    // (a missing channel repeats the first), as a device would hand them over.
    buffer.format = m_tapFormat;
    buffer.samples.resize(std::size_t(frames * m_tapFormat.channelCount));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < m_tapFormat.channelCount; ++c)
            buffer.samples[std::size_t(f * m_tapFormat.channelCount + c)]
                = m_microphone.sample(m_position + f, c < channels ? c : 0);
    // Moved on before the tap runs, so a deliver() called from inside the tap gets the next
    // buffer. stop() and start() do not rewind it.
    m_position += frames;
    m_tap(buffer);
    return true;
}

void FakeAudioInputEngine::deliverAll()
{
    while (deliver()) {
    }
}

void FakeAudioInputEngine::simulateConfigurationChange(bool stops)
{
    // Stopped before the signal, so its handlers already see isRunning() as false.
    if (stops)
        stop();
    Q_EMIT configurationChanged();
}

std::unique_ptr<AudioInputEngine> FakeAudioInputBackend::createEngine()
{
    ++m_created;
    std::optional<QString> error;
    // Failures are used up per engine created, not per call of start().
    if (m_failures > 0) {
        --m_failures;
        error = m_failure;
    }
    auto engine = std::make_unique<FakeAudioInputEngine>(m_microphone, m_output.value_or(m_microphone.format),
                                                         m_hardware.value_or(m_microphone.format), error,
                                                         m_autoPlay);
    m_last = engine.get();
    return engine;
}

std::optional<QString> FakeAudioInputBackend::deviceID(const QString& uid) const
{
    for (const auto& device : m_devices)
        if (device.uid == uid)
            return QStringLiteral("fake:") + uid;
    return std::nullopt;
}

bool FakeAudioInputBackend::loadMicrophoneFile(const QString& path)
{
    AudioFileReader reader;
    if (!reader.open(path))
        return false;
    auto audio = reader.readAll();
    if (!audio)
        return false;
    // Replaced only after the whole file was read; a failed load keeps the previous audio.
    m_microphone = std::move(*audio);
    return true;
}

void FakeAudioInputBackend::setFormats(AudioFormat output, AudioFormat hardware)
{
    m_output = output;
    m_hardware = hardware;
}

void FakeAudioInputBackend::failStarts(int count, const QString& error)
{
    m_failures = count;
    m_failure = error;
}
