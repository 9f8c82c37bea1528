#pragma once

#include "platform/audioinput.h"

#include <QList>
#include <QPointer>

class Timer;

// A microphone that plays prepared audio (for example a WAV file) as if it were captured.
// Tests push it buffer by buffer with deliver(), on whatever thread they like; demos turn on
// auto-play, which delivers one buffer per buffer length on the Clock's timers.
class FakeAudioInputEngine : public AudioInputEngine
{
    Q_OBJECT
public:
    FakeAudioInputEngine(AudioBuffer microphone, AudioFormat output, AudioFormat hardware,
                         std::optional<QString> startError, bool autoPlay);
    ~FakeAudioInputEngine() override;

    void setInputDevice(const QString& deviceID) override { m_deviceID = deviceID; }
    [[nodiscard]] AudioFormat outputFormat() const override { return m_output; }
    [[nodiscard]] AudioFormat hardwareFormat() const override { return m_hardware; }
    void installTap(int bufferFrames, const AudioFormat& format, Tap tap) override;
    void removeTap() override;
    [[nodiscard]] std::optional<QString> start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return m_running; }

    [[nodiscard]] const QString& inputDeviceID() const { return m_deviceID; }
    [[nodiscard]] bool hasTap() const { return bool(m_tap); }
    [[nodiscard]] int tapBufferFrames() const { return m_tapFrames; }
    [[nodiscard]] const AudioFormat& tapFormat() const { return m_tapFormat; }

    // Hands the next buffer of the microphone audio to the tap; false when not running, without
    // a tap, or at the end of the audio.
    bool deliver();
    // Delivers until the audio ends.
    void deliverAll();
    // The system reconfigured the audio; `stops` also stops the engine.
    void simulateConfigurationChange(bool stops);

private:
    AudioBuffer m_microphone;
    AudioFormat m_output;
    AudioFormat m_hardware;
    std::optional<QString> m_startError;
    bool m_autoPlay = false;
    std::unique_ptr<Timer> m_timer;
    QString m_deviceID;
    Tap m_tap;
    int m_tapFrames = 0;
    AudioFormat m_tapFormat;
    qint64 m_position = 0;
    bool m_running = false;
};

class FakeAudioInputBackend : public AudioInputBackend
{
public:
    [[nodiscard]] std::unique_ptr<AudioInputEngine> createEngine() override;
    [[nodiscard]] QList<AudioInputDevice> inputDevices() const override { return m_devices; }
    [[nodiscard]] std::optional<QString> deviceID(const QString& uid) const override;

    // The audio the microphone "captures"; its format is the engines' output and hardware
    // format unless setFormats() says otherwise.
    void setMicrophone(AudioBuffer audio) { m_microphone = std::move(audio); }
    // Reads a WAV or CAF file as the microphone; false when it cannot be read.
    bool loadMicrophoneFile(const QString& path);
    void setFormats(AudioFormat output, AudioFormat hardware);
    // The next `count` engines fail to start with `error`.
    void failStarts(int count, const QString& error);
    void setDevices(QList<AudioInputDevice> devices) { m_devices = std::move(devices); }
    void setAutoPlay(bool on) { m_autoPlay = on; }

    [[nodiscard]] int enginesCreated() const { return m_created; }
    // The newest engine, while it lives.
    [[nodiscard]] FakeAudioInputEngine* lastEngine() const { return m_last; }

private:
    AudioBuffer m_microphone;
    std::optional<AudioFormat> m_output;
    std::optional<AudioFormat> m_hardware;
    int m_failures = 0;
    QString m_failure;
    QList<AudioInputDevice> m_devices;
    bool m_autoPlay = false;
    int m_created = 0;
    QPointer<FakeAudioInputEngine> m_last;
};
