/*
 * Captures microphone audio on a thread of its own and hands it to a tap in buffers of a fixed
 * number of frames. start() creates the thread and a worker, whose open() sets up the audio source
 * there; incoming bytes are converted to float, gathered and cut into tap buffers. The tap runs on
 * the capture thread, and a mutex guards it because the engine may change it at any moment. stop()
 * closes the source on that thread before ending it. When the device fails or the devices change,
 * the engine signals configurationChanged(), and a capture that was stopped must be started again
 * by the listener.
 */
#include "platform/linux/qtaudioinput.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

#include <mutex>

// Runs on the capture thread: owns the QAudioSource and turns its bytes into tap buffers.
class QtAudioCaptureWorker : public QObject
{
    Q_OBJECT
public:
    // Returns the error's description, or an empty string when capture runs.
    QString open(const QAudioDevice& device, const AudioFormat& tapFormat, int tapFrames)
    {
        QAudioFormat format;
        format.setSampleRate(int(tapFormat.sampleRate));
        format.setChannelCount(tapFormat.channelCount);
        format.setSampleFormat(QAudioFormat::Float);
        // Float is tried first. Otherwise the device's preferred sample type is used at the same
        // rate and channel count, and readAvailable() converts it, so the tap sees no difference.
        if (!device.isFormatSupported(format)) {
            format.setSampleFormat(device.preferredFormat().sampleFormat());
            if (!device.isFormatSupported(format))
                return QStringLiteral("The microphone does not support %1 Hz with %2 channels.")
                    .arg(tapFormat.sampleRate)
                    .arg(tapFormat.channelCount);
        }
        m_format = format;
        m_tapFormat = tapFormat;
        m_tapFrames = tapFrames;
        m_pending.samples.clear();
        m_pending.format = tapFormat;
        // Must be created on the capture thread, as its parent lives there; start() therefore
        // calls open() through the thread's event loop.
        m_source = new QAudioSource(device, format, this);
        connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                Q_EMIT stoppedByError();
        });
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            const QString error = errorText(m_source->error());
            close();
            return error;
        }
        connect(m_io, &QIODevice::readyRead, this, &QtAudioCaptureWorker::readAvailable);
        return {};
    }

    void close()
    {
        if (m_source) {
            // Disconnected before stopping, so that a deliberate stop is not reported as an error.
            m_source->disconnect(this);
            m_source->stop();
            delete m_source;
        }
        m_source = nullptr;
        m_io = nullptr;
    }

    void setTap(AudioInputEngine::Tap tap)
    {
        std::lock_guard guard(m_tapLock);
        m_tap = std::move(tap);
    }

Q_SIGNALS:
    void stoppedByError();

private:
    static QString errorText(QAudio::Error error)
    {
        switch (error) {
        case QAudio::OpenError: return QStringLiteral("The microphone could not be opened.");
        case QAudio::IOError: return QStringLiteral("The microphone stopped delivering audio.");
        case QAudio::FatalError: return QStringLiteral("The audio system is not available.");
        default: return QStringLiteral("The microphone could not be started.");
        }
    }

    void readAvailable()
    {
        if (!m_io)
            return;
        // The size of a chunk is up to the audio system and need not match the tap's buffer, so
        // samples gather in m_pending.
        const QByteArray bytes = m_io->readAll();
        const int bytesPerSample = m_format.bytesPerSample();
        const qsizetype count = bytes.size() / bytesPerSample;
        const char* p = bytes.constData();
        for (qsizetype i = 0; i < count; ++i, p += bytesPerSample)
            m_pending.samples.push_back(m_format.normalizedSampleValue(p));
        // Samples count every channel: 4096 frames in stereo are 8192 samples. With 10000 pending,
        // one buffer goes out and 1808 samples wait for the next chunk.
        const std::size_t tapSamples = std::size_t(m_tapFrames) * std::size_t(m_tapFormat.channelCount);
        while (m_pending.samples.size() >= tapSamples) {
            AudioBuffer buffer;
            buffer.format = m_tapFormat;
            buffer.samples.assign(m_pending.samples.begin(), m_pending.samples.begin() + qsizetype(tapSamples));
            m_pending.samples.erase(m_pending.samples.begin(), m_pending.samples.begin() + qsizetype(tapSamples));
            AudioInputEngine::Tap tap;
            {
                // The tap is copied under the lock and called outside it, so a slow tap does not
                // hold up setTap(). One call of the old tap may therefore still be running when
                // setTap() returns.
                std::lock_guard guard(m_tapLock);
                tap = m_tap;
            }
            if (tap)
                tap(buffer);
        }
    }

    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    QAudioFormat m_format;
    AudioFormat m_tapFormat;
    int m_tapFrames = 4096;
    AudioBuffer m_pending;
    std::mutex m_tapLock;
    AudioInputEngine::Tap m_tap;
};

QtAudioInputEngine::QtAudioInputEngine(QObject* parent)
    : AudioInputEngine(parent), m_devices(new QMediaDevices(this))
{
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &QtAudioInputEngine::handleDevicesChanged);
}

QtAudioInputEngine::~QtAudioInputEngine()
{
    stop();
}

// A chosen device that is not connected falls back to the system's default input; the result is
// null only when there is no input at all.
QAudioDevice QtAudioInputEngine::device() const
{
    if (!m_deviceID.isEmpty()) {
        const QByteArray id = m_deviceID.toUtf8();
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            if (d.id() == id)
                return d;
    }
    return QMediaDevices::defaultAudioInput();
}

AudioFormat QtAudioInputEngine::hardwareFormat() const
{
    const QAudioDevice d = device();
    if (d.isNull())
        return {};
    const QAudioFormat f = d.preferredFormat();
    return {double(f.sampleRate()), f.channelCount()};
}

AudioFormat QtAudioInputEngine::outputFormat() const
{
    // Delivered at the device's own rate and channel count, converted to float.
    return hardwareFormat();
}

// The frame count must be positive, since readAvailable() cuts buffers of that size. A new tap
// takes effect at once during capture, but a new size or format only at the next start(), because
// the worker has its own copies.
void QtAudioInputEngine::installTap(int bufferFrames, const AudioFormat& format, Tap tap)
{
    m_tapFrames = bufferFrames;
    m_tapFormat = format;
    if (m_worker)
        m_worker->setTap(tap);
    m_pendingTap = std::move(tap);
}

void QtAudioInputEngine::removeTap()
{
    m_pendingTap = nullptr;
    if (m_worker)
        m_worker->setTap(nullptr);
}

std::optional<QString> QtAudioInputEngine::start()
{
    // Starting again replaces a running capture. Like stop(), this must not be called from the
    // tap: a blocking call to the capture thread from that same thread would never return.
    stop();
    const QAudioDevice d = device();
    if (d.isNull())
        return QStringLiteral("No microphone is connected.");
    if (!m_tapFormat.isUsable())
        return QStringLiteral("No usable microphone format.");
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("microphone"));
    m_worker = new QtAudioCaptureWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued so that the handler runs on the engine's thread. It calls stop(), which waits for the
    // capture thread and so cannot run on it.
    connect(m_worker, &QtAudioCaptureWorker::stoppedByError, this, &QtAudioInputEngine::handleCaptureStopped,
            Qt::QueuedConnection);
    m_worker->setTap(m_pendingTap);
    m_thread->start();
    QString error;
    const AudioFormat format = m_tapFormat;
    const int frames = m_tapFrames;
    // Blocks until the device is open or has failed, which is what lets the lambda use local
    // variables by reference and the error be returned directly.
    QMetaObject::invokeMethod(
        m_worker, [&] { error = m_worker->open(d, format, frames); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        stop();
        return error;
    }
    // The device actually opened is remembered, even when it was only the default, so that
    // handleDevicesChanged() can tell whether it left or the default moved.
    m_capturingID = d.id();
    m_running = true;
    return std::nullopt;
}

void QtAudioInputEngine::stop()
{
    // Cleared first, so that a stop report still waiting in the queue is ignored by
    // handleCaptureStopped(). Calling this without a running thread does nothing more.
    m_running = false;
    if (!m_thread)
        return;
    // The source is closed on the thread it lives on, while the event loop there still runs; only
    // then may the thread quit.
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_worker = nullptr;   // deleted by the thread's finished signal
}

void QtAudioInputEngine::handleCaptureStopped()
{
    if (!m_running)
        return;
    // Stopped before the signal, so that a listener may call start() straight away.
    stop();
    Q_EMIT configurationChanged();
}

void QtAudioInputEngine::handleDevicesChanged()
{
    if (m_running) {
        bool present = false;
        for (const QAudioDevice& d : QMediaDevices::audioInputs())
            present = present || d.id() == m_capturingID;
        // The device we record from went away, or the default moved while we follow it.
        const bool defaultMoved = m_deviceID.isEmpty() && QMediaDevices::defaultAudioInput().id() != m_capturingID;
        // The default matters only when no device was chosen. Recording from default A with B
        // becoming the default stops the capture; with A chosen by its ID it goes on.
        if (!present || defaultMoved)
            stop();
    }
    // Sent even when nothing was recording, since the available devices and the hardware format
    // may have changed.
    Q_EMIT configurationChanged();
}

std::unique_ptr<AudioInputEngine> QtAudioInputBackend::createEngine()
{
    return std::make_unique<QtAudioInputEngine>();
}

QList<AudioInputDevice> QtAudioInputBackend::inputDevices() const
{
    QList<AudioInputDevice> devices;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        const QString id = QString::fromUtf8(d.id());
        // PulseAudio names the source that records a sink's own output this way; it is not a
        // microphone.
        if (id.endsWith(QStringLiteral(".monitor")))
            continue;
        devices.append({id, d.description()});
    }
    return devices;
}

// The stored identifier and the device ID are the same text here, so this only checks that the
// device is connected now.
std::optional<QString> QtAudioInputBackend::deviceID(const QString& uid) const
{
    const QByteArray id = uid.toUtf8();
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        if (d.id() == id)
            return uid;
    return std::nullopt;
}

#include "qtaudioinput.moc"
