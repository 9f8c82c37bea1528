#pragma once

#include "platform/audioinput.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct DictationRecorderError
{
    enum class Kind {
        invalidInputFormat,   // no microphone, or one without a usable format
        fileError,            // the recording file could not be created
        engineError,          // the capture would not start
    };
    Kind kind = Kind::invalidInputFormat;
    QString detail;   // the platform's own description, for file and engine errors

    [[nodiscard]] QString description() const;
};

// Records the microphone into a Core Audio Format file while handing every captured buffer and
// its level to the owner.
//
//     start(uid)        -> capturing: the tap appends each buffer to the file, then calls
//                          onBuffer and onLevel (if set) on the capture thread
//     (engine stops under a configuration change) -> onInterrupted on the main thread
//     stopAndTakeFileURL() / stopDiscardingFile() -> idle, callbacks cleared
//
// The recording goes to AudioTempFolder as "murnavel-dict-<UUID>.caf"; a new name per capture.
// Every member function is called on the main thread.
class DictationRecorder : public QObject
{
    Q_OBJECT
public:
    using BufferCallback = std::function<void(const AudioBuffer&)>;
    using LevelCallback = std::function<void(float)>;

    static constexpr int tapBufferFrames = 4096;

    // Uses the installed AudioInputBackend when `backend` is null.
    explicit DictationRecorder(std::shared_ptr<AudioInputBackend> backend = nullptr, QObject* parent = nullptr);
    ~DictationRecorder() override;

    // Ends any earlier capture, pins the engine to the device (empty: system default) and starts
    // capturing, retrying once on a fresh engine. The error of the second attempt on failure.
    [[nodiscard]] std::optional<DictationRecorderError> start(const QString& inputDeviceUID);
    void rebuildEngine(const QString& inputDeviceUID);
    [[nodiscard]] std::optional<DictationRecorderError> beginCapture();

    void setOnBuffer(BufferCallback callback);
    [[nodiscard]] BufferCallback onBuffer() const;
    void setOnLevel(LevelCallback callback);
    [[nodiscard]] LevelCallback onLevel() const;
    void setOnInterrupted(std::function<void()> callback) { m_onInterrupted = std::move(callback); }

    // Stops and hands over the recording; none when nothing was recorded (no file, or a file
    // without audio, which is deleted). The caller owns the returned file.
    [[nodiscard]] std::optional<QString> stopAndTakeFileURL();
    void stopDiscardingFile();

    [[nodiscard]] std::optional<QString> fileURL() const;
    [[nodiscard]] const QString& engineInputRequest() const { return m_engineInputRequest; }
    [[nodiscard]] AudioInputEngine* engine() const { return m_engine.get(); }

    void handleEngineConfigurationChange();

    [[nodiscard]] static std::optional<AudioFormat> usableTapFormat(const AudioFormat& output,
                                                                    const AudioFormat& hardware);
    // 0 to 1, linear in decibels from -50 dBFS (0) to 0 dBFS (1), over the first channel.
    [[nodiscard]] static float normalizedLevel(const AudioBuffer& buffer);

private:
    struct Shared;

    void stopCapture();
    std::optional<QString> takeFile(qint64* frames);

    std::shared_ptr<AudioInputBackend> m_backend;
    std::unique_ptr<AudioInputEngine> m_engine;
    QString m_engineInputRequest;
    std::shared_ptr<Shared> m_shared;   // what the capture thread touches; it holds it weakly
    std::function<void()> m_onInterrupted;
};
