// murnavel-transcribe as a second process against the loopback server.

#include "transcriptionfixture.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::Literals::StringLiterals;

namespace {

class TranscribeToolTest : public TranscriptionTest
{
protected:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList& arguments, const QHash<QString, QString>& variables)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A private home: the tool reads the settings, the dictionary and the developer file
        // from there, never the user's.
        const QString home = testplatform::homePath();
        for (const QString& name : {u"HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
            environment.insert(name, home + u'/' + name.toLower());
        environment.insert(u"MURNAVEL_ENV_FILE"_s, home + u"/no-such.env"_s);
        for (const QString& name : environment.keys())
            if (name.endsWith(u"_API_KEY") || (name.startsWith(u"MURNAVEL_") && name.endsWith(u"_KEY")) ||
                name == u"DEEPINFRA_TOKEN" || name == u"MURNAVEL_DICTATION_ENGINE")
                environment.remove(name);
        const QString base = server.baseURL().toString();
        environment.insert(u"MURNAVEL_ELEVENLABS_URL"_s, base + u"/el"_s);
        environment.insert(u"MURNAVEL_ASSEMBLYAI_URL"_s, base + u"/aai"_s);
        environment.insert(u"MURNAVEL_PROXY_BASE_URL"_s, base + u"/proxy"_s);
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MURNAVEL_TRANSCRIBE_PATH), arguments);
        // The server answers on this thread's event loop while the tool runs.
        spinUntil([&] { return process.state() == QProcess::NotRunning; });
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
};

TEST_F(TranscribeToolTest, PrintsTheTranscript)
{
    server.answerAll(200, R"({"text":" Hello from the tool. "})");
    const Run result = run({recording, u"--engine"_s, u"elevenlabs"_s, u"--verbose"_s},
                           {{u"MURNAVEL_ELEVENLABS_KEY"_s, u"tool-secret-key"_s}});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(result.out, "Hello from the tool.\n");
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests().first().path(), u"/el/v1/speech-to-text"_s);
    EXPECT_EQ(server.requests().first().header("xi-api-key"), "tool-secret-key");
    EXPECT_TRUE(result.err.contains("ElevenLabs batch (BYOK key, attempt 1)"));
    EXPECT_FALSE(result.err.contains("tool-secret-key"));
    EXPECT_FALSE(result.err.contains("127.0.0.1"));
}

TEST_F(TranscribeToolTest, ReportsTheClassifiedFailure)
{
    // AssemblyAI chosen by --engine: its refusal is final, nothing falls back to ElevenLabs.
    server.answerAll(400, R"({"error":"audio too short"})");
    const Run result = run({recording, u"--engine"_s, u"AssemblyAI"_s}, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(result.err, "kind: rejectedAudio\ntitle: Recording rejected\ndetail: That recording couldn’t be processed.\n");
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests().first().path(), u"/proxy/v1/transcribe-assemblyai/upload"_s);

    EXPECT_EQ(run({recording, u"--engine"_s, u"whisper"_s}, {}).exitCode, 2);
    EXPECT_EQ(run({u"/no/such/file.wav"_s}, {}).exitCode, 2);
}

} // namespace
