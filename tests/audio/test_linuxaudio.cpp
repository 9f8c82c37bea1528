#include "audiotestsupport.h"

#include "audio/dictationrecorder.h"
#include "audio/systemaudiomuter.h"
#include "platform/linux/pulseaudiooutputdevicecontrol.h"
#include "platform/linux/qtaudioinput.h"
#include "platform/linux/qtkeysoundoutput.h"
#include "platform/service.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// A private PulseAudio server with one null sink, on its own socket, for the length of a test.
class NullSinkServer
{
public:
    bool start(QString* why)
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (binary.isEmpty()) {
            *why = QStringLiteral("pulseaudio is not installed");
            return false;
        }
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(binary);
        m_process.setArguments({QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                                QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm"),
                                QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                                QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=murnavel_test"),
                                QStringLiteral("-L"),
                                QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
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
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    [[nodiscard]] QString server() const { return QStringLiteral("unix:") + m_socket; }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
};

} // namespace

TEST(PulseAudioOutputDeviceControl, AnswersPromptlyWithoutASoundServer)
{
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
    ASSERT_EQ(control->defaultOutputDeviceID(), sink);
    EXPECT_TRUE(control->isDeviceAlive(sink));
    EXPECT_FALSE(control->isDeviceAlive(QStringLiteral("no_such_sink")));
    ASSERT_EQ(control->getDeviceMute(sink), 0u);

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
    DictationRecorder recorder(std::make_shared<QtAudioInputBackend>());
    QElapsedTimer timer;
    timer.start();
    const auto error = recorder.start(QString());
    ASSERT_TRUE(error);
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
    const auto error = output.start({48000, 1}, 6);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("no audio output device"));
    EXPECT_FALSE(output.isRunning());
}
