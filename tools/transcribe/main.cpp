// murnavel-transcribe: transcribes one recording with the dictation engine's batch upload, the
// way a dictation does when it ends, and prints the transcript.
//
//   murnavel-transcribe FILE.wav [--engine assemblyai|elevenlabs|groq|deepinfra] [--verbose]
//   murnavel-transcribe FILE.wav --realtime [--token TOKEN] [--engine assemblyai|elevenlabs]
//
// --realtime feeds the recording in microphone-sized buffers, at real time, through the realtime
// stream of the engine (with the personal key, or --token) and prints its outcome: the
// transcript on standard output, or the outcome's kind and reason on standard error (exit 1).
//
// The transcript goes to standard output. A failure goes to standard error as its kind, title
// and detail, with exit status 1; a usage error exits with 2. --engine sets
// MURNAVEL_DICTATION_ENGINE for the run, so the built-in default's fallback to ElevenLabs does
// not apply. --verbose echoes the log lines (keys, tokens and URLs never appear in them).
// Keys, base URLs and the language and vocabulary come from the same places as in the
// application: the environment, the developer file, the settings and the dictionary.

#include "audio/dictationrecorder.h"
#include "platform/audiofilereader.h"
#include "platform/clock.h"
#include "platform/linux/jsondefaultsstore.h"
#include "platform/linux/processenvironment.h"
#include "platform/linux/systemclock.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/userpreferences.h"
#include "transcription/dictationfailure.h"
#include "transcription/pendingcleanups.h"
#include "transcription/realtimedictationstream.h"
#include "settings/devenvfile.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/transcriptiondispatch.h"
#include "vocabulary/vocabularystore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int usageError(const QString& message)
{
    std::fprintf(stderr, "murnavel-transcribe: %s\n", qPrintable(message));
    return 2;
}

struct Result
{
    bool done = false;
    QString transcript;
    std::exception_ptr error;
};

QCoro::Task<> runBatch(TranscriptionDispatch::Request request, Result* result)
{
    try {
        result->transcript = co_await TranscriptionDispatch::transcribeBatch(std::move(request));
    } catch (...) {
        result->error = std::current_exception();
    }
    result->done = true;
    QCoreApplication::quit();
}

struct RealtimeResult
{
    bool done = false;
    RealtimeOutcome outcome;
};

QCoro::Task<> runRealtime(RealtimeDictationStream stream, AudioFileReader* input, RealtimeResult* result)
{
    // One capture-sized buffer per tick, at the pace a microphone would give them.
    const AudioFormat format = input->format();
    const auto interval = std::chrono::milliseconds(qint64(1000.0 * DictationRecorder::tapBufferFrames / format.sampleRate));
    QObject context;
    auto timer = platform::service<Clock>().createTimer(&context);
    QEventLoop loop;
    QObject::connect(timer.get(), &Timer::timeout, &context, [&] {
        const auto buffer = input->read(DictationRecorder::tapBufferFrames);
        if (!buffer || buffer->samples.empty()) {
            timer->stop();
            loop.quit();
            return;
        }
        stream.appendBuffer(*buffer);
    });
    timer->start(interval);
    loop.exec();
    result->outcome = co_await stream.finish(10);
    result->done = true;
    QCoreApplication::quit();
}

int runRealtimeStream(const QString& recording, DictationEngine engine, const std::optional<QString>& token)
{
    AudioFileReader input;
    if (!input.open(recording) || !input.format().isUsable())
        return usageError(QStringLiteral("cannot read the audio of ") + recording);
    const std::optional<QString> key = DevEnvFile::resolve(DictationEngines::personalKeyNames(engine));
    if (!key && !token)
        return usageError(QStringLiteral("--realtime needs a personal key or --token"));
    const UserPreferences preferences;
    std::optional<RealtimeDictationStream> stream;
    const ElevenLabsSTTRequestOptions options =
        preferences.elevenLabsSTTRequestOptions([](int limit) { return VocabularyStore::shared().biasedDictationTerms(limit); });
    if (engine == DictationEngine::assemblyAI) {
        auto transcriber = AssemblyAIRealtimeTranscriber::make();
        transcriber->connect(key ? AssemblyAIRealtimeTranscriber::Auth(AssemblyAIRealtimeTranscriber::ApiKey{*key})
                                 : AssemblyAIRealtimeTranscriber::Token{*token},
                             AssemblyAIRealtimeTranscriber::keytermsPrompt(options.keyterms), preferences.assemblyAIVoiceFocus(),
                             preferences.assemblyAIVoiceFocusThreshold(), preferences.assemblyAIRedactPII());
        stream = RealtimeDictationStream::assemblyAI(transcriber);
    } else if (engine == DictationEngine::elevenLabs) {
        auto transcriber = ElevenLabsRealtimeTranscriber::make();
        transcriber->connect(key ? ElevenLabsRealtimeTranscriber::Auth(ElevenLabsRealtimeTranscriber::ApiKey{*key})
                                 : ElevenLabsRealtimeTranscriber::Token{*token},
                             options);
        stream = RealtimeDictationStream::elevenLabs(transcriber);
    } else {
        return usageError(QStringLiteral("only assemblyai and elevenlabs stream in realtime"));
    }
    RealtimeResult result;
    runRealtime(*stream, &input, &result);
    if (!result.done)
        QCoreApplication::exec();
    if (result.outcome.kind == RealtimeOutcome::Kind::transcript) {
        std::fprintf(stdout, "%s\n", result.outcome.text.toUtf8().constData());
        return 0;
    }
    static const char* const kinds[] = {"transcript", "deferToBatch", "failed", "relayRejected"};
    std::fprintf(stderr, "outcome: %s\nreason: %s\n", kinds[int(result.outcome.kind)],
                 result.outcome.text.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Murnavel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("murnavel.com"));
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Transcribes a recording with the dictation engine's batch upload."));
    parser.addHelpOption();
    const QCommandLineOption engineOption(QStringLiteral("engine"),
                                          QStringLiteral("assemblyai, elevenlabs, groq or deepinfra."),
                                          QStringLiteral("engine"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Echo the log lines to standard error."));
    const QCommandLineOption realtimeOption(QStringLiteral("realtime"),
                                            QStringLiteral("Stream the recording through the realtime transcriber."));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("A single-use realtime token."),
                                         QStringLiteral("token"));
    parser.addOptions({engineOption, verboseOption, realtimeOption, tokenOption});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The recording (WAV or CAF)."));
    parser.process(app);

    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usageError(QStringLiteral("give exactly one recording"));
    const QString recording = files.first();
    if (!QFileInfo(recording).isFile() || !QFileInfo(recording).isReadable())
        return usageError(QStringLiteral("cannot read ") + recording);
    if (parser.isSet(engineOption)) {
        const QString engine = parser.value(engineOption).toLower();
        if (!fromRaw<DictationEngine>(engine))
            return usageError(QStringLiteral("unknown engine: ") + parser.value(engineOption));
        qputenv("MURNAVEL_DICTATION_ENGINE", engine.toUtf8());
    }

    LogStore::shared().setEchoLevel(parser.isSet(verboseOption) ? std::optional(LogLevel::Debug) : std::nullopt);
    platform::install<Clock>(std::make_shared<SystemClock>());
    platform::install<Environment>(std::make_shared<ProcessEnvironment>());
    // The tool only reads the settings: whatever it changes stays in this process.
    platform::install<DefaultsStore>(
        std::make_shared<JsonDefaultsStore>(JsonDefaultsStore::standardPath(), JsonDefaultsStore::Access::readOnly));

    static const Log log(u"dictation-path");
    DictationEngines::logActive(log);
    if (parser.isSet(realtimeOption))
        return runRealtimeStream(recording, DictationEngines::current(),
                                 parser.isSet(tokenOption) ? std::optional(parser.value(tokenOption)) : std::nullopt);

    const UserPreferences preferences;
    TranscriptionDispatch::Request request;
    request.recording = recording;
    request.engine = DictationEngines::current();
    request.elevenLabsOptions = preferences.elevenLabsSTTRequestOptions(
        [](int limit) { return VocabularyStore::shared().biasedDictationTerms(limit); });
    request.assemblyAIRedactPII = preferences.assemblyAIRedactPII();
    request.assemblyAIKeepFillerWords = preferences.polishIntensity() == PolishIntensity::none;
    request.log = log;
    request.onEngineUsed = [](DictationEngine engine) {
        log.notice(u"transcribed by %1", {pub(DictationEngines::label(engine))});
    };
    const DictationEngine engine = request.engine;

    Result result;
    runBatch(std::move(request), &result);
    if (!result.done)
        QCoreApplication::exec();
    // The job deletion of AssemblyAI runs detached: let it end before the process does.
    PendingCleanups::finish();

    if (!result.error) {
        std::fprintf(stdout, "%s\n", result.transcript.toUtf8().constData());
        return 0;
    }
    const DictationFailure failure(DictationFailure::classify(result.error), false,
                                   TranscriptionDispatch::usingPersonalKey(engine), engine);
    std::fprintf(stderr, "kind: %s\ntitle: %s\ndetail: %s\n", toRaw(failure.kind).toUtf8().constData(),
                 failure.title.toUtf8().constData(), failure.detail.toUtf8().constData());
    if (parser.isSet(verboseOption))
        std::fprintf(stderr, "error: %s\n", describeTranscriptionError(result.error).toUtf8().constData());
    return 1;
}
