#pragma once

#include "platform/audiooutputdevicecontrol.h"

#include <chrono>

// The output mute and volume through PulseAudio (or PipeWire's PulseAudio server). A device is
// a sink, named by its sink name. Every call opens a short-lived connection and gives up after
// `timeout`, so a missing or stuck sound server never hangs the caller; a sound server is
// never spawned for us.
class PulseAudioOutputDeviceControl : public AudioOutputDeviceControl
{
public:
    // `server` as PulseAudio takes it ("unix:/path"); empty for the user's default server.
    explicit PulseAudioOutputDeviceControl(QString server = {},
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

    [[nodiscard]] std::optional<QString> defaultOutputDeviceID() override;
    [[nodiscard]] std::optional<quint32> getDeviceMute(const QString& deviceID) override;
    void setDeviceMute(const QString& deviceID, quint32 value) override;
    [[nodiscard]] std::optional<float> getMainVolume(const QString& deviceID) override;
    void setMainVolume(const QString& deviceID, float value) override;
    [[nodiscard]] bool isDeviceAlive(const QString& deviceID) override;

private:
    QString m_server;
    std::chrono::milliseconds m_timeout;
};
