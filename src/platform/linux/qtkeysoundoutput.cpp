/*
 * Plays short sounds on a fixed set of voices, each a sink paired with the in-memory buffer it
 * reads. start() settles on one format for the device and creates the voices; schedule() converts
 * a buffer to that format and restarts one voice with it; stop() frees them all. A voice plays one
 * sound at a time, so overlapping sounds need different voices.
 */
#include "platform/linux/qtkeysoundoutput.h"

#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>

QtKeySoundOutput::QtKeySoundOutput() = default;

QtKeySoundOutput::~QtKeySoundOutput()
{
    stop();
}

std::optional<QString> QtKeySoundOutput::start(const AudioFormat& format, int voiceCount)
{
    // A second start replaces the voices instead of adding to them, and a failed one leaves none,
    // so isRunning() is then false.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return QStringLiteral("no audio output device");
    QAudioFormat qformat;
    qformat.setSampleRate(int(std::lround(format.sampleRate)));
    qformat.setChannelCount(format.channelCount);
    qformat.setSampleFormat(QAudioFormat::Float);
    // Float needs no conversion in schedule(); 16-bit integers are the fallback.
    if (!device.isFormatSupported(qformat))
        qformat.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(qformat))
        return QStringLiteral("the output device does not play %1 Hz audio").arg(qformat.sampleRate());
    m_format = qformat;
    m_sampleFormat = format;
    for (int i = 0; i < voiceCount; ++i) {
        Voice voice;
        voice.sink = new QAudioSink(device, qformat);
        voice.data = new QBuffer;
        m_voices.push_back(voice);
    }
    return std::nullopt;
}

void QtKeySoundOutput::schedule(int voice, const AudioBuffer& buffer, double volume)
{
    // Channels are not remixed, so a buffer with another channel count is dropped, as is one for
    // an unknown voice.
    if (voice < 0 || voice >= int(m_voices.size()) || buffer.format.channelCount != m_sampleFormat.channelCount)
        return;
    const AudioBuffer audio = buffer.format.sampleRate == double(m_format.sampleRate())
        ? buffer
        : resampled(buffer, m_format.sampleRate());
    QByteArray bytes(qsizetype(audio.samples.size()) * m_format.bytesPerSample(), Qt::Uninitialized);
    char* out = bytes.data();
    for (float s : audio.samples) {
        if (m_format.sampleFormat() == QAudioFormat::Float)
            std::memcpy(out, &s, 4);
        else {
            // Clamping comes first because a sample beyond full scale would not fit 16 bits: 1.5
            // becomes 32767, -1.5 becomes -32767.
            const auto v = qint16(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
            std::memcpy(out, &v, 2);
        }
        out += m_format.bytesPerSample();
    }
    Voice& v = m_voices[std::size_t(voice)];
    // The sink must stop before the buffer it reads is closed and refilled, and QBuffer takes new
    // data only while closed.
    v.sink->stop();   // cuts off the click this voice still plays
    v.data->close();
    v.data->setData(bytes);
    v.data->open(QIODevice::ReadOnly);
    v.sink->setVolume(volume);
    v.sink->start(v.data);
}

void QtKeySoundOutput::stop()
{
    for (Voice& v : m_voices) {
        v.sink->stop();
        delete v.sink;
        delete v.data;
    }
    m_voices.clear();
}

AudioBuffer QtKeySoundOutput::resampled(const AudioBuffer& buffer, double targetRate)
{
    AudioBuffer out;
    out.format = {targetRate, buffer.format.channelCount};
    const qint64 frames = buffer.frameLength();
    if (frames == 0 || !(targetRate > 0))
        return out;
    const double step = buffer.format.sampleRate / targetRate;
    // The last position read never passes the last input frame: 5 frames at step 2 give floor(4 /
    // 2) + 1 = 3 frames, read at 0, 2 and 4.
    const auto outFrames = qint64(std::floor(double(frames - 1) / step)) + 1;
    const int channels = buffer.format.channelCount;
    out.samples.resize(std::size_t(outFrames * channels));
    for (qint64 f = 0; f < outFrames; ++f) {
        const double pos = double(f) * step;
        const auto i = qint64(pos);
        const double t = pos - double(i);
        for (int c = 0; c < channels; ++c) {
            const float a = buffer.sample(i, c);
            // The last frame has no successor to blend with, so it is held.
            const float b = i + 1 < frames ? buffer.sample(i + 1, c) : a;
            out.samples[std::size_t(f * channels + c)] = float(a + (b - a) * t);
        }
    }
    return out;
}
