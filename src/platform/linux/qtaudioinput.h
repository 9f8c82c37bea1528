#pragma once

#include "platform/audioinput.h"

#include <QAudioDevice>

#include <atomic>

class QMediaDevices;
class QThread;
class QtAudioCaptureWorker;

// Microphone capture through Qt Multimedia. The QAudioSource lives on a capture thread of the
// engine's own, which cuts the stream into tap buffers and calls the tap there.
class QtAudioInputEngine : public AudioInputEngine
{
    Q_OBJECT
public:
    explicit QtAudioInputEngine(QObject* parent = nullptr);
    ~QtAudioInputEngine() override;

    void setInputDevice(const QString& deviceID) override { m_deviceID = deviceID; }
    [[nodiscard]] AudioFormat outputFormat() const override;
    [[nodiscard]] AudioFormat hardwareFormat() const override;
    void installTap(int bufferFrames, const AudioFormat& format, Tap tap) override;
    void removeTap() override;
    [[nodiscard]] std::optional<QString> start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override { return m_running; }

private:
    [[nodiscard]] QAudioDevice device() const;
    void handleDevicesChanged();
    void handleCaptureStopped();

    QString m_deviceID;
    QByteArray m_capturingID;   // the device a running capture uses
    QMediaDevices* m_devices = nullptr;
    QThread* m_thread = nullptr;
    QtAudioCaptureWorker* m_worker = nullptr;
    int m_tapFrames = 4096;
    AudioFormat m_tapFormat;
    Tap m_pendingTap;
    std::atomic<bool> m_running{false};
};

class QtAudioInputBackend : public AudioInputBackend
{
public:
    [[nodiscard]] std::unique_ptr<AudioInputEngine> createEngine() override;
    // Input devices, without PulseAudio's monitors of outputs (they are not microphones).
    [[nodiscard]] QList<AudioInputDevice> inputDevices() const override;
    [[nodiscard]] std::optional<QString> deviceID(const QString& uid) const override;
};
