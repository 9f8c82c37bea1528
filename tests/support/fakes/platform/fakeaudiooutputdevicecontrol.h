#pragma once

#include "platform/audiooutputdevicecontrol.h"

#include <QHash>
#include <QList>

// Output devices in memory: each with an optional mute switch and an optional main volume.
// Every write is recorded in order, so tests can assert that nothing else was touched.
class FakeAudioOutputDeviceControl : public AudioOutputDeviceControl
{
public:
    struct Device
    {
        std::optional<quint32> mute;
        std::optional<float> volume;
        bool alive = true;
    };
    struct Write
    {
        QString deviceID;
        QString what;   // "mute" or "volume"
        double value = 0;
        friend bool operator==(const Write&, const Write&) = default;
    };

    [[nodiscard]] std::optional<QString> defaultOutputDeviceID() override { return defaultDevice; }
    [[nodiscard]] std::optional<quint32> getDeviceMute(const QString& id) override
    {
        return devices.contains(id) ? devices[id].mute : std::nullopt;
    }
    void setDeviceMute(const QString& id, quint32 value) override
    {
        writes.append({id, QStringLiteral("mute"), double(value)});
        if (devices.contains(id) && devices[id].mute)
            devices[id].mute = value;
    }
    [[nodiscard]] std::optional<float> getMainVolume(const QString& id) override
    {
        return devices.contains(id) ? devices[id].volume : std::nullopt;
    }
    void setMainVolume(const QString& id, float value) override
    {
        writes.append({id, QStringLiteral("volume"), double(value)});
        if (devices.contains(id) && devices[id].volume)
            devices[id].volume = value;
    }
    [[nodiscard]] bool isDeviceAlive(const QString& id) override
    {
        return devices.contains(id) && devices[id].alive;
    }

    std::optional<QString> defaultDevice;
    QHash<QString, Device> devices;
    QList<Write> writes;
};
