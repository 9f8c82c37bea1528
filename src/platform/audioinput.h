#pragma once

#include "platform/audiobuffer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A microphone the user can choose. `uid` is what the input-device setting stores.
struct AudioInputDevice
{
    QString uid;
    QString name;

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

// One capture pipeline over an input device: the system default, or the device it was pinned
// to. The recorder builds a fresh engine whenever the requested device changes or a start fails.
//
// Threading: every call comes from the main thread. The tap runs on the engine's own capture
// thread, never the main thread; it must return quickly. configurationChanged is emitted on the
// main thread.
class AudioInputEngine : public QObject
{
    Q_OBJECT
public:
    using Tap = std::function<void(const AudioBuffer&)>;

    using QObject::QObject;
    ~AudioInputEngine() override = default;

    // Pins the engine to a device; an unknown identifier leaves it on the default input.
    virtual void setInputDevice(const QString& deviceID) = 0;
    // The format the engine hands to a tap, and the device's own format. A format that is not
    // usable (rate 0 or no channels) means there is no microphone to record from.
    [[nodiscard]] virtual AudioFormat outputFormat() const = 0;
    [[nodiscard]] virtual AudioFormat hardwareFormat() const = 0;
    // At most one tap; installing replaces the previous one. Buffers of about `bufferFrames`.
    virtual void installTap(int bufferFrames, const AudioFormat& format, Tap tap) = 0;
    virtual void removeTap() = 0;
    // Starts capture; the error's description when the device cannot start. Never blocks for
    // long: without a device it fails at once.
    [[nodiscard]] virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;

Q_SIGNALS:
    // The audio configuration changed under the engine (device gone, default switched); the
    // engine may have stopped.
    void configurationChanged();
};

// The system's microphones and the factory of capture engines.
class AudioInputBackend
{
public:
    virtual ~AudioInputBackend() = default;

    [[nodiscard]] virtual std::unique_ptr<AudioInputEngine> createEngine() = 0;
    // Input-capable devices, in the system's order.
    [[nodiscard]] virtual QList<AudioInputDevice> inputDevices() const = 0;
    // The device identifier behind a UID; none when no device has it.
    [[nodiscard]] virtual std::optional<QString> deviceID(const QString& uid) const = 0;
};
