// murnavel-transcribe as a second process against the loopback server.

#include "streamserver.h"
#include "transcriptionfixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the transcription tool with a chosen command line and environment, then checks its exit
// code, its two output streams and what the servers received. A test sets the server's answers
// first, because run() comes back only once the process is no longer running. run() builds the
// environment in layers, from the inherited variables to those of the test, and a later layer
// replaces an earlier one. The realtime test adds a StreamServer to the fixture's HTTP server.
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
        // The folder is the variable's name in lower case under the home: XDG_CONFIG_HOME ends in
        // /xdg_config_home, where the settings test puts its file. A change here must be made
        // there too.
        for (const QString& name : {u"HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
            environment.insert(name, home + u'/' + name.toLower());
        environment.insert(u"MURNAVEL_ENV_FILE"_s, home + u"/no-such.env"_s);
        // keys() returns a list of its own, so removing entries inside the loop does not disturb
        // it. Keys inherited from the shell could otherwise change the route a request takes; a
        // test's own keys go in further down and stay.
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
    // The spaces around the text are there to be trimmed: stdout must hold the bare words and one
    // line break.
    server.answerAll(200, R"({"text":" Hello from the tool. "})");
    const Run result = run({recording, u"--engine"_s, u"elevenlabs"_s, u"--verbose"_s},
                           {{u"MURNAVEL_ELEVENLABS_KEY"_s, u"tool-secret-key"_s}});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_EQ(result.out, "Hello from the tool.\n");
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests().first().path(), u"/el/v1/speech-to-text"_s);
    EXPECT_EQ(server.requests().first().header("xi-api-key"), "tool-secret-key");
    // With --verbose, stderr names the service, the kind of key and the attempt, but neither the
    // key itself nor the server's address may appear there.
    EXPECT_TRUE(result.err.contains("ElevenLabs batch (BYOK key, attempt 1)"));
    EXPECT_FALSE(result.err.contains("tool-secret-key"));
    EXPECT_FALSE(result.err.contains("127.0.0.1"));
}

// The tool reads the settings and never writes them: a settings file with an entry it cannot
// read stays as it was, with no copy beside it.
TEST_F(TranscribeToolTest, LeavesTheSettingsFileAsItFoundIt)
{
    server.answerAll(200, R"({"text":"Hello."})");
    const QString folder = testplatform::homePath() + u"/xdg_config_home/Murnavel"_s;
    const QString path = folder + u"/defaults.json"_s;
    // The number 3 inside a stringArray is the entry that cannot be read; the rest is well-formed
    // JSON.
    const QByteArray original = R"({"version": 1, "values": {"murnavel.recentWords": {"type": "stringArray", "value": ["hello", 3]}}})";
    testplatform::writeFile(path, original);
    const Run result = run({recording, u"--engine"_s, u"elevenlabs"_s}, {{u"MURNAVEL_ELEVENLABS_KEY"_s, u"k"_s}});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{u"defaults.json"_s});
}

TEST_F(TranscribeToolTest, ReportsTheClassifiedFailure)
{
    // AssemblyAI chosen by --engine: its refusal is final, nothing falls back to ElevenLabs.
    server.answerAll(400, R"({"error":"audio too short"})");
    // With no key given, and inherited ones removed by run(), the upload takes the proxy route.
    // The engine name is accepted with capitals here and in lower case in the realtime test.
    const Run result = run({recording, u"--engine"_s, u"AssemblyAI"_s}, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(result.err, "kind: rejectedAudio\ntitle: Recording rejected\ndetail: That recording couldn’t be processed.\n");
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.requests().first().path(), u"/proxy/v1/transcribe-assemblyai/upload"_s);

    // Exit code 2 stands for a request the tool turns down itself, here an unknown engine or a
    // missing file; 1 is the failure the service reported above.
    EXPECT_EQ(run({recording, u"--engine"_s, u"whisper"_s}, {}).exitCode, 2);
    EXPECT_EQ(run({u"/no/such/file.wav"_s}, {}).exitCode, 2);
}

// Each run also proves the tool ends cleanly: the last reference to a transcriber can drop on its
// socket thread after the application object is gone.
TEST_F(TranscribeToolTest, StreamsTheRecordingInRealtime)
{
    StreamServer stream;
    const QString base = stream.baseURL().toString();
    struct Case
    {
        QString engine;
        QStringList extra;
        QHash<QString, QString> variables;
        QByteArray greeting;
    };
    const QList<Case> cases{
        {u"assemblyai"_s, {}, {{u"MURNAVEL_ASSEMBLYAI_KEY"_s, u"aai-tool-key"_s}}, R"({"type":"Begin"})"},
        {u"elevenlabs"_s, {u"--token"_s, u"sut_tool"_s}, {}, R"({"message_type":"session_started"})"},
    };
    // One handler serves both protocols and answers only the message that ends the audio, so a
    // tool that never sends it gets no transcript. A missing "commit" reads as false, so other
    // messages get no reply.
    stream.setReply([](StreamServer::Connection& c, const StreamServer::Frame& frame) {
        if (frame.binary)
            return;
        const QJsonObject message = QJsonDocument::fromJson(frame.payload).object();
        if (message.value(u"type"_s) == u"ForceEndpoint"_s)
            c.send(R"({"type":"Turn","turn_order":0,"end_of_turn":true,"turn_is_formatted":true,"transcript":"Streamed words."})");
        if (message.value(u"commit"_s).toBool())
            c.send(R"({"message_type":"committed_transcript","text":"Streamed words."})");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine.toStdString());
        stream.setGreeting(c.greeting);
        QHash<QString, QString> variables = c.variables;
        variables.insert(u"MURNAVEL_ASSEMBLYAI_REALTIME_URL"_s, base + u"/aai"_s);
        variables.insert(u"MURNAVEL_ELEVENLABS_REALTIME_URL"_s, base + u"/el"_s);
        const Run result = run(QStringList{recording, u"--realtime"_s, u"--engine"_s, c.engine} + c.extra, variables);
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        EXPECT_EQ(result.out, "Streamed words.\n");
        const auto& connection = stream.last();
        // The credential travels in a header for AssemblyAI and at the end of the request target
        // for ElevenLabs; only the first must send binary frames.
        if (c.engine == u"assemblyai") {
            EXPECT_EQ(connection.headers.value("authorization"), "aai-tool-key");
            EXPECT_FALSE(connection.binaries().isEmpty());
        } else {
            EXPECT_TRUE(connection.target.endsWith("&token=sut_tool")) << connection.target.constData();
            EXPECT_GE(connection.texts().size(), 2);
        }
    }
    // A key is supplied, so the refusal comes from pairing groq with --realtime and not from a
    // missing key.
    EXPECT_EQ(run({recording, u"--realtime"_s, u"--engine"_s, u"groq"_s}, {{u"MURNAVEL_GROQ_KEY"_s, u"k"_s}}).exitCode, 2);
}

} // namespace
