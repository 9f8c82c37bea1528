/*
 * Exercises the real Linux audio classes instead of fakes: output mute and volume over PulseAudio,
 * and capture and clicks through Qt Multimedia. NullSinkServer supplies a private sound server
 * where a test needs one; its sink's monitor feeds a virtual microphone, so played sound can be
 * recorded back. Tests skip themselves when the machine lacks the server program or has hardware
 * that would defeat the check. The remaining tests look at how quickly calls give up when there is
 * no server or no device.
 */
#include "audiotestsupport.h"

#include "audio/dictationrecorder.h"
#include "audio/systemaudiomuter.h"
#include "platform/audiofilereader.h"
#include "platform/linux/pulseaudiooutputdevicecontrol.h"
#include "platform/linux/qtaudioinput.h"
#include "platform/linux/qtkeysoundoutput.h"
#include "platform/service.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A private PulseAudio server with one null sink, and a microphone "murnavel_mic" that hears
// what the sink plays, on its own socket, for the length of a test.
class NullSinkServer
{
public:
    // On failure this returns false with the reason in why, which callers use as the skip message,
    // so a machine without PulseAudio skips the test instead of failing it.
    bool start(QString* why)
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (binary.isEmpty()) {
            *why = QStringLiteral("pulseaudio is not installed");
            return false;
        }
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, configuration, runtime and state all point into the temporary directory, which
        // keeps the server away from the user's own PulseAudio files.
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(binary);
        // With -n no default script is loaded, so only the modules given by -L exist. Their order
        // matters: the remapped source names the sink's monitor as its master, so the sink must
        // come first. Staying in the foreground keeps the server a child that the destructor can
        // stop, and an idle time of -1 stops it from exiting while no client is connected.
        m_process.setArguments({QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm"),
                                QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                                QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=murnavel_test"),
                                QStringLiteral("-L"),
                                QStringLiteral("module-remap-source master=murnavel_test.monitor source_name=murnavel_mic"),
                                QStringLiteral("-L"),
                                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        // Error output is merged in so that the failure message below can quote it.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            *why = QStringLiteral("pulseaudio did not start");
            return false;
        }
        // Ready once it answers on its socket.
        PulseAudioOutputDeviceControl probe(server(), 200ms);
        QElapsedTimer waited;
        waited.start();
        // Tries for up to ten seconds, but gives up at once if the server has exited. The 50 ms
        // wait is both the pause between tries and the call that lets QProcess notice the exit,
        // since no event loop runs here.
        while (waited.elapsed() < 10000) {
            if (probe.defaultOutputDeviceID())
                return true;
            if (m_process.state() != QProcess::Running)
                break;
            m_process.waitForFinished(50);
        }
        *why = QStringLiteral("pulseaudio did not come up: ") + QString::fromLocal8Bit(m_process.readAll());
        return false;
    }

    ~NullSinkServer()
    {
        if (m_process.state() == QProcess::Running) {
            // Asks politely first and kills only after five seconds. The last wait collects the
            // killed process; if the server has already ended, it returns straight away.
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    [[nodiscard]] QString server() const { return QStringLiteral("unix:") + m_socket; }

private:
    // Declared before the process, so it is destroyed after it: the directory with the socket is
    // removed once the server has gone.
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

} // namespace

TEST(PulseAudioOutputDeviceControl, AnswersPromptlyWithoutASoundServer)
{
    // The socket does not exist, so each query must come back empty, and the whole series must
    // stay under a second. A call that waited for a server would hold up the start of a dictation.
    PulseAudioOutputDeviceControl control(QStringLiteral("unix:/nonexistent/murnavel/native"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(control.defaultOutputDeviceID(), std::nullopt);
    EXPECT_EQ(control.getDeviceMute(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(control.getMainVolume(QStringLiteral("x")), std::nullopt);
    EXPECT_FALSE(control.isDeviceAlive(QStringLiteral("x")));
    control.setDeviceMute(QStringLiteral("x"), 1);
    EXPECT_LT(timer.elapsed(), 1000);

    SystemAudioMuter muter(std::make_shared<PulseAudioOutputDeviceControl>(control));
    muter.muteForDictation();
    // Nothing could be muted, so there must be nothing left to restore either.
    EXPECT_FALSE(muter.pending());
}

TEST(PulseAudioOutputDeviceControl, MutesAndRestoresANullSink)
{
    NullSinkServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << why.toStdString();
    auto control = std::make_shared<PulseAudioOutputDeviceControl>(server.server());
    const QString sink = QStringLiteral("murnavel_test");
    // The null sink is the server's only one, which makes it the default.
    ASSERT_EQ(control->defaultOutputDeviceID(), sink);
    EXPECT_TRUE(control->isDeviceAlive(sink));
    EXPECT_FALSE(control->isDeviceAlive(QStringLiteral("no_such_sink")));
    // Starts from an unmuted sink; otherwise the restore at the end would have no change to undo.
    ASSERT_EQ(control->getDeviceMute(sink), 0u);

    // A volume between the extremes makes it visible if muting works by turning the volume down.
    control->setMainVolume(sink, 0.5f);
    EXPECT_NEAR(*control->getMainVolume(sink), 0.5f, 0.01f);

    SystemAudioMuter muter(control);
    muter.muteForDictation();
    EXPECT_EQ(control->getDeviceMute(sink), 1u);
    EXPECT_NEAR(*control->getMainVolume(sink), 0.5f, 0.01f);   // the switch, not the volume
    muter.restoreAfterDictation();
    EXPECT_EQ(control->getDeviceMute(sink), 0u);
}

// Without a microphone (CI machines have none) the real paths fail at once; where one exists the
// check does not apply.
TEST(QtAudioInput, WithoutAMicrophoneStartFailsPromptly)
{
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has a microphone";
    // The backend is handed over directly, so this test does not depend on an installed platform
    // service.
    DictationRecorder recorder(std::make_shared<QtAudioInputBackend>());
    QElapsedTimer timer;
    timer.start();
    const auto error = recorder.start(QString());
    ASSERT_TRUE(error);
    // Without a device there is no usable format, so the failure is the same kind as for hardware
    // that reports no rate. The time limit below covers the retry too.
    EXPECT_EQ(error->kind, DictationRecorderError::Kind::invalidInputFormat);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(recorder.stopAndTakeFileURL(), std::nullopt);
    EXPECT_TRUE(QtAudioInputBackend().inputDevices().isEmpty());
}

TEST(QtKeySoundOutput, WithoutAnOutputDeviceStartFailsPromptly)
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has an audio output";
    QtKeySoundOutput output;
    // An empty result would mean success; the text is the reason that KeySoundPlayer puts into its
    // own load error.
    const auto error = output.start({48000, 1}, 6);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("no audio output device"));
    EXPECT_FALSE(output.isRunning());
}

// The real capture and click paths against the private server: clicks played on the null sink
// are captured back from its monitor, on the capture thread, into the recording.
TEST(QtAudioInput, RecordsFromAPulseAudioSourceOnItsOwnThread)
{
    NullSinkServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << why.toStdString();
    // Qt Multimedia connects once per process, to the server named here.
    qputenv("PULSE_SERVER", server.server().toUtf8());
    QElapsedTimer listed;
    listed.start();
    // Qt's device lists are filled as events are handled, so the wait has to pump the event loop;
    // plain sleeping could leave them empty.
    while ((QMediaDevices::audioInputs().isEmpty() || QMediaDevices::audioOutputs().isEmpty())
           && listed.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (QMediaDevices::audioInputs().isEmpty() || QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "Qt Multimedia sees no devices of the private server";

    DictationRecorder recorder(std::make_shared<QtAudioInputBackend>());
    ASSERT_FALSE(recorder.start(QStringLiteral("murnavel_mic")));
    std::atomic<int> buffers{0};
    // Starts true and stays false after one callback on the main thread. It would also hold if no
    // callback came, so it counts only together with the buffer check before it.
    std::atomic<bool> offMainThread{true};
    const auto mainThread = std::this_thread::get_id();
    recorder.setOnBuffer([&](const AudioBuffer& b) {
        offMainThread = offMainThread && std::this_thread::get_id() != mainThread;
        // Adds 1 for a buffer of exactly the tap size and 0 for any other, so the device's own
        // chunk sizes must have been regrouped.
        buffers += b.frameLength() == DictationRecorder::tapBufferFrames;
    });

    QtKeySoundOutput output;
    ASSERT_FALSE(output.start({48000, 1}, 6));
    // Capture is already running at this point, so the one-second tone falls inside the recording.
    output.schedule(0, audiotest::sine(48000, 1, 1000, 1.0), 1.0);

    QElapsedTimer waited;
    waited.start();
    // Waits for ten buffers, but three are enough to pass, which leaves room for slow machines.
    // Events are pumped because Qt's playback may depend on them.
    while (buffers < 10 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(buffers, 3);
    EXPECT_TRUE(offMainThread);
    const auto url = recorder.stopAndTakeFileURL();
    ASSERT_TRUE(url);
    AudioFileReader reader;
    ASSERT_TRUE(reader.open(*url));
    // The file must hold at least the three full buffers counted above.
    EXPECT_GE(reader.frameCount(), 3 * DictationRecorder::tapBufferFrames);
    const auto recorded = reader.readAll();
    ASSERT_TRUE(recorded);
    float peak = 0;
    for (float s : recorded->samples)
        peak = std::max(peak, std::fabs(s));
    // An idle null sink yields silence, so a peak above 0.1 shows that the tone itself went from
    // the output through the server into the file.
    EXPECT_GT(peak, 0.1f);   // the click came through
    output.stop();
}
