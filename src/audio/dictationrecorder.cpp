/*
 * Records microphone input to a CAF file while passing each buffer and its level to callbacks. The
 * engine's tap works on a Shared block, not on the recorder itself, and one mutex guards the file,
 * its path and both callbacks. start() drops any earlier recording, opens a new file, installs the
 * tap and starts the engine; a capture then ends by handing the file over or deleting it. A set
 * file path is what marks a recording as in progress.
 */
#include "audio/dictationrecorder.h"

#include "platform/audiotempfolder.h"
#include "platform/cafwriter.h"
#include "platform/log.h"
#include "platform/service.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
const Log logger(u"dictation-recorder");
}

// Held by a shared_ptr so that a tap call still running while the recorder is destroyed keeps the
// block alive until it returns. The mutex is not recursive: code that holds writeLock must not
// call the setters, fileURL() or takeFile().
struct DictationRecorder::Shared
{
    mutable std::mutex writeLock;
    CafWriter audioFile;
    std::optional<QString> fileURL;
    BufferCallback onBuffer;
    LevelCallback onLevel;
};

QString DictationRecorderError::description() const
{
    switch (kind) {
    case Kind::invalidInputFormat:
        return QStringLiteral("No usable microphone input was found. Check the input device in your desktop's sound "
                              "settings, then try again.");
    case Kind::fileError:
    case Kind::engineError:
        return detail;
    }
    return detail;
}

DictationRecorder::DictationRecorder(std::shared_ptr<AudioInputBackend> backend, QObject* parent)
    : QObject(parent),
      m_backend(backend ? std::move(backend) : platform::serviceSlot<AudioInputBackend>()),
      m_shared(std::make_shared<Shared>())
{
    if (!m_backend)
        qFatal("DictationRecorder needs an AudioInputBackend");
    // Makes an engine for the default input right away, so later calls, the destructor's included,
    // have one to stop.
    rebuildEngine(QString());
}

DictationRecorder::~DictationRecorder()
{
    stopDiscardingFile();
}

void DictationRecorder::rebuildEngine(const QString& inputDeviceUID)
{
    // The callers have stopped the old engine.
    m_engine = m_backend->createEngine();
    // Each engine is a new object, so the signal has to be connected again after every rebuild.
    connect(m_engine.get(), &AudioInputEngine::configurationChanged, this,
            &DictationRecorder::handleEngineConfigurationChange);
    m_engineInputRequest = inputDeviceUID;
    if (inputDeviceUID.isEmpty())
        return;
    // A device that is gone leaves the engine on the default input; the request keeps its UID,
    // so a later start with the same UID does not rebuild again.
    if (const auto id = m_backend->deviceID(inputDeviceUID))
        m_engine->setInputDevice(*id);
}

// An empty result means the capture is running. Stopping first clears the callbacks and deletes a
// recording nobody took, so callbacks belong after a successful start; the tap looks them up for
// each buffer and picks them up then.
std::optional<DictationRecorderError> DictationRecorder::start(const QString& inputDeviceUID)
{
    stopDiscardingFile();
    if (inputDeviceUID != m_engineInputRequest)
        rebuildEngine(inputDeviceUID);
    const auto first = beginCapture();
    if (!first)
        return std::nullopt;
    logger.info(u"capture failed to begin (%1); retrying on a fresh engine", {pub(first->description())});
    // Any first failure leads here, a file error included. There is just one retry, and its error
    // is the one the caller gets.
    rebuildEngine(inputDeviceUID);
    return beginCapture();
}

std::optional<DictationRecorderError> DictationRecorder::beginCapture()
{
    using Kind = DictationRecorderError::Kind;
    const auto format = usableTapFormat(m_engine->outputFormat(), m_engine->hardwareFormat());
    if (!format)
        return DictationRecorderError{Kind::invalidInputFormat, {}};

    const QString path = AudioTempFolder::newFilePath(u"caf");
    {
        // The file is opened before the tap is installed, so the first buffer already has
        // somewhere to go. The scope ends the lock early because stopDiscardingFile(), on the
        // failure path below, takes it again.
        std::lock_guard guard(m_shared->writeLock);
        QString error;
        if (path.isEmpty() || !m_shared->audioFile.open(path, *format, &error)) {
            // Nothing was created, so nothing is in progress either.
            m_shared->fileURL.reset();
            return DictationRecorderError{Kind::fileError,
                                          path.isEmpty() ? QStringLiteral("Could not create the recording folder.")
                                                         : error};
        }
        m_shared->fileURL = path;
    }

    m_engine->removeTap();
    // The tap holds only a weak reference, so an engine that keeps the tap does not keep the file
    // and callbacks alive, and a late call after the recorder is gone returns at once.
    std::weak_ptr<Shared> weak = m_shared;
    m_engine->installTap(tapBufferFrames, *format, [weak](const AudioBuffer& buffer) {
        const auto shared = weak.lock();
        if (!shared)
            return;
        // The callbacks are copied under the lock and called after it is released, so a callback
        // may itself use the setters or fileURL() without a deadlock, and a slow one does not
        // block them. The price is that a callback replaced meanwhile can still get this one
        // buffer.
        BufferCallback onBuffer;
        LevelCallback onLevel;
        {
            std::lock_guard guard(shared->writeLock);
            onBuffer = shared->onBuffer;
            if (shared->audioFile.isOpen())
                (void)shared->audioFile.append(buffer);   // a lost buffer does not end the capture
            onLevel = shared->onLevel;
        }
        if (onBuffer)
            onBuffer(buffer);
        if (onLevel)
            onLevel(normalizedLevel(buffer));
    });

    if (const auto error = m_engine->start()) {
        stopDiscardingFile();
        return DictationRecorderError{Kind::engineError, *error};
    }
    return std::nullopt;
}

void DictationRecorder::setOnBuffer(BufferCallback callback)
{
    std::lock_guard guard(m_shared->writeLock);
    m_shared->onBuffer = std::move(callback);
}

DictationRecorder::BufferCallback DictationRecorder::onBuffer() const
{
    std::lock_guard guard(m_shared->writeLock);
    return m_shared->onBuffer;
}

void DictationRecorder::setOnLevel(LevelCallback callback)
{
    std::lock_guard guard(m_shared->writeLock);
    m_shared->onLevel = std::move(callback);
}

DictationRecorder::LevelCallback DictationRecorder::onLevel() const
{
    std::lock_guard guard(m_shared->writeLock);
    return m_shared->onLevel;
}

std::optional<QString> DictationRecorder::fileURL() const
{
    std::lock_guard guard(m_shared->writeLock);
    return m_shared->fileURL;
}

void DictationRecorder::stopCapture()
{
    // The tap goes first, before the callbacks are cleared and the engine stops. The file is left
    // open: takeFile() closes it, so each stop path calls both in this order.
    m_engine->removeTap();
    setOnBuffer(nullptr);
    setOnLevel(nullptr);
    m_onInterrupted = nullptr;
    if (m_engine->isRunning())
        m_engine->stop();
}

std::optional<QString> DictationRecorder::takeFile(qint64* frames)
{
    // Waits for an append in progress, so the file is not closed in the middle of a write. The
    // exchange clears the stored path, so a second stop finds no file and does nothing to the
    // first one.
    std::lock_guard guard(m_shared->writeLock);
    *frames = m_shared->audioFile.framesWritten();
    m_shared->audioFile.close();
    return std::exchange(m_shared->fileURL, std::nullopt);
}

std::optional<QString> DictationRecorder::stopAndTakeFileURL()
{
    stopCapture();
    qint64 frames = 0;
    const auto url = takeFile(&frames);
    if (!url)
        return std::nullopt;
    const QFileInfo info(*url);
    if (!info.exists())
        return std::nullopt;   // never created: there is no recording to hand over
    // A file without a single frame holds only its header; callers never get a file without audio.
    if (info.size() == 0 || frames == 0) {
        QFile::remove(*url);
        return std::nullopt;
    }
    return url;
}

void DictationRecorder::stopDiscardingFile()
{
    stopCapture();
    qint64 frames = 0;
    if (const auto url = takeFile(&frames))
        QFile::remove(*url);
}

void DictationRecorder::handleEngineConfigurationChange()
{
    // No path means nothing is being recorded, and a running engine means the capture survived the
    // change. Otherwise only the callback is told: the file stays open until one of the stop
    // methods is called, so the audio so far can still be taken.
    if (!fileURL() || m_engine->isRunning())
        return;
    logger.info(u"audio configuration changed and the capture stopped");
    if (m_onInterrupted)
        m_onInterrupted();
}

// The hardware must report a positive rate and at least one channel, or there is no usable input.
// The engine's output format is taken only when its rate matches: with output at 44100 and
// hardware at 48000 the hardware format is used.
std::optional<AudioFormat> DictationRecorder::usableTapFormat(const AudioFormat& output, const AudioFormat& hardware)
{
    if (!(hardware.sampleRate > 0) || hardware.channelCount <= 0)
        return std::nullopt;
    if (output.sampleRate > 0 && output.channelCount >= 1 && output.sampleRate == hardware.sampleRate)
        return output;
    return hardware;
}

// Maps the loudness of the first channel to 0 to 1, with -50 dB and below as 0 and full scale as
// 1. An RMS of 0.1 is -20 dB, which gives (-20 + 50) / 50 = 0.6.
float DictationRecorder::normalizedLevel(const AudioBuffer& buffer)
{
    const qint64 frames = buffer.frameLength();
    if (frames == 0)
        return 0;
    double sum = 0;
    for (qint64 f = 0; f < frames; ++f) {
        const double s = buffer.sample(f, 0);
        sum += s * s;
    }
    const double rms = std::sqrt(sum / double(frames));
    // The floor of 1e-7 stands for -140 dB and keeps log10 away from zero on pure silence; the
    // clamp below turns it into 0.
    const double dB = 20.0 * std::log10(std::max(rms, 1e-7));
    return float(std::clamp((dB + 50.0) / 50.0, 0.0, 1.0));
}
