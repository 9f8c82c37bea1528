#pragma once

#include "platform/audioinput.h"
#include "platform/service.h"

// The microphones for the input-device setting, from the installed AudioInputBackend.
namespace AudioInputDevices {

[[nodiscard]] inline QList<AudioInputDevice> all()
{
    return platform::service<AudioInputBackend>().inputDevices();
}

[[nodiscard]] inline std::optional<QString> deviceID(const QString& uid)
{
    return platform::service<AudioInputBackend>().deviceID(uid);
}

} // namespace AudioInputDevices
