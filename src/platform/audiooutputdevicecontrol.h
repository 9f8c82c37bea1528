#pragma once

#include <QString>

#include <optional>

// The mute switch and main volume of the system's output devices. Device identifiers are
// stable names (a PulseAudio sink name), so a saved identifier still finds the device later.
// Calls are synchronous and never wait long: without a sound server they answer none/false.
class AudioOutputDeviceControl
{
public:
    virtual ~AudioOutputDeviceControl() = default;

    [[nodiscard]] virtual std::optional<QString> defaultOutputDeviceID() = 0;
    // 0 or 1; none when the device has no readable mute switch.
    [[nodiscard]] virtual std::optional<quint32> getDeviceMute(const QString& deviceID) = 0;
    virtual void setDeviceMute(const QString& deviceID, quint32 value) = 0;
    // 0 to 1; none when the device has no main volume.
    [[nodiscard]] virtual std::optional<float> getMainVolume(const QString& deviceID) = 0;
    virtual void setMainVolume(const QString& deviceID, float value) = 0;
    [[nodiscard]] virtual bool isDeviceAlive(const QString& deviceID) = 0;
};
