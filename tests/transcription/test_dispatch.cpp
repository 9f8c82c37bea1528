/*
 * Checks which engine ends up transcribing a recording, and what is left behind when none does.
 * DispatchTest sends a request through TranscriptionDispatch, collects the engines it reports in
 * enginesUsed, and tells the services apart by request path. RetryTest goes one layer up: it
 * stores a failed history record with archived audio, runs the retry service on it and looks at
 * what was written back. The environment and the defaults tell whether an engine was chosen by
 * hand, and for a retry also which one, so a test sets them before it starts.
 */
#include "transcriptionfixture.h"

#include "history/transcriptionhistorystore.h"
#include "settings/userpreferences.h"
#include "transcription/transcriptiondispatch.h"
#include "transcription/transcriptionerrors.h"
#include "transcription/transcriptionretryservice.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {

const Log dispatchLog(u"dictation-path");

class DispatchTest : public TranscriptionTest
{
protected:
    // AssemblyAI answers `assembly` to every request, ElevenLabs `eleven`.
    void answer(const HttpResponse& assembly, const HttpResponse& eleven)
    {
        server.setHandler([assembly, eleven](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (request.path().contains(u"assemblyai") || request.path().startsWith(u"/aai"))
                return assembly;
            return eleven;
        });
    }

    // Runs one transcription of the fixture's recording. The callback appends to enginesUsed
    // through `this`, so the task must end before the fixture does.
    QCoro::Task<QString> dispatch(DictationEngine engine, ElevenLabsSTTRequestOptions options = {}, CancelToken cancel = {})
    {
        TranscriptionDispatch::Request request;
        request.recording = recording;
        request.elevenLabsOptions = std::move(options);
        request.engine = engine;
        request.log = dispatchLog;
        request.onEngineUsed = [this](DictationEngine used) { enginesUsed.append(used); };
        request.cancel = cancel;
        return TranscriptionDispatch::transcribeBatch(std::move(request));
    }

    // The proxy path is compared whole, because the AssemblyAI proxy paths begin with the same
    // text: /proxy/v1/transcribe-assemblyai/upload must not count.
    int elevenLabsRequests() const
    {
        return int(std::count_if(server.requests().begin(), server.requests().end(), [](const HttpRequest& r) {
            return r.path().startsWith(u"/el") || r.path() == u"/proxy/v1/transcribe";
        }));
    }

    QList<DictationEngine> enginesUsed;
};

TEST_F(DispatchTest, FallsBackToElevenLabsOnlyForTheBuiltInDefault)
{
    // Nothing is set yet, so AssemblyAI is the built-in default here. Its 503 leads to ElevenLabs,
    // and enginesUsed names the engine that delivered, not the one that failed.
    answer(json(503, "down"), json(200, R"({"text":"from ElevenLabs"})"));
    const auto fallback = drive(dispatch(DictationEngine::assemblyAI));
    EXPECT_EQ(fallback.value, u"from ElevenLabs"_s);
    EXPECT_EQ(enginesUsed, QList<DictationEngine>{DictationEngine::elevenLabs});
    EXPECT_EQ(elevenLabsRequests(), 1);

    // Chosen by hand, AssemblyAI's failure is the answer.
    for (const bool viaDefaults : {true, false}) {
        // The setting is tried first and cleared at the end of its pass. The environment variable
        // stays set, so in the other order it would take part in both passes.
        SCOPED_TRACE(viaDefaults);
        enginesUsed.clear();
        if (viaDefaults)
            testplatform::defaults().setValue(u"murnavel.dictation.engine"_s, u"assemblyai"_s);
        else
            env().set(u"MURNAVEL_DICTATION_ENGINE"_s, u"assemblyai"_s);
        const int before = elevenLabsRequests();
        const auto chosen = drive(dispatch(DictationEngine::assemblyAI));
        ASSERT_TRUE(chosen.errorAs<AssemblyAIBatchTranscriberError>());
        EXPECT_EQ(chosen.errorAs<AssemblyAIBatchTranscriberError>()->code(), 503);
        EXPECT_EQ(elevenLabsRequests(), before);
        EXPECT_TRUE(enginesUsed.isEmpty());
        testplatform::defaults().clear();
    }
}

// When the fallback fails too, the caller gets the first engine's error, here 400 and not 500, and
// no engine is reported as used. The ElevenLabs failure shows in the log instead.
TEST_F(DispatchTest, BothFailingGiveTheAssemblyAIError)
{
    answer(json(400, "bad audio"), json(500, "eleven down"));
    const auto outcome = drive(dispatch(DictationEngine::assemblyAI));
    const auto error = outcome.errorAs<AssemblyAIBatchTranscriberError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 400);
    EXPECT_TRUE(enginesUsed.isEmpty());
    QStringList lines;
    for (const LogEntry& entry : LogStore::shared().recent())
        lines.append(entry.message);
    EXPECT_TRUE(lines.contains(u"AssemblyAI (default) batch failed — falling back to ElevenLabs: AssemblyAI batch failed (400): bad audio"_s));
    EXPECT_TRUE(lines.contains(u"ElevenLabs batch (cloud proxy, attempt 2) FAILED: ElevenLabs speech-to-text failed (500): eleven down"_s));
    EXPECT_TRUE(lines.contains(u"ElevenLabs fallback also failed: ElevenLabs speech-to-text failed (500): eleven down"_s));
}

// A cancellation ends the first engine with an error but must not start the second. The handler
// answers nothing, so the request is still open when the token is cancelled, and the count of one
// shows that no further request followed.
TEST_F(DispatchTest, ACancelledDictationNeverFallsBack)
{
    server.setHandler([](const HttpRequest&) { return std::nullopt; });
    CancelToken cancel;
    auto outcome = start(dispatch(DictationEngine::assemblyAI, {}, cancel));
    spinUntil([&] { return server.heldCount() == 1; });
    cancel.cancel();
    spinUntil([&] { return outcome->done; });
    ASSERT_TRUE(outcome->errorAs<URLError>());
    EXPECT_EQ(outcome->errorAs<URLError>()->code(), URLError::Code::cancelled);
    EXPECT_EQ(server.count(), 1);
    EXPECT_EQ(elevenLabsRequests(), 0);
}

// A missing key gives a 401 error made on this side: no request reaches the server. A key set to
// an empty string counts as missing, while DEEPINFRA_TOKEN alone is enough for the deepinfra
// engine.
TEST_F(DispatchTest, WhisperEnginesWithoutKeyFailAtOnce)
{
    const auto outcome = drive(dispatch(DictationEngine::groq));
    ASSERT_TRUE(outcome.errorAs<OpenAISpeechTranscriberError>());
    EXPECT_EQ(outcome.errorAs<OpenAISpeechTranscriberError>()->code(), 401);
    EXPECT_EQ(server.count(), 0);
    EXPECT_FALSE(TranscriptionDispatch::usingPersonalKey(DictationEngine::groq));
    env().set(u"MURNAVEL_GROQ_KEY"_s, u""_s);
    EXPECT_FALSE(TranscriptionDispatch::usingPersonalKey(DictationEngine::groq));
    env().set(u"DEEPINFRA_TOKEN"_s, u"t"_s);
    EXPECT_TRUE(TranscriptionDispatch::usingPersonalKey(DictationEngine::deepinfra));
}

// One language code, pt_BR, goes to three engines: ElevenLabs gets it unchanged, Groq and
// AssemblyAI get pt. The handler serves all three, with the last answer left for the two that take
// a single request.
TEST_F(DispatchTest, EachEngineGetsTheLanguageInItsOwnCodes)
{
    env().set(u"MURNAVEL_GROQ_KEY"_s, u"g"_s);
    server.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.path().endsWith(u"/upload"))
            return json(200, R"({"upload_url":"u"})");
        if (request.path().endsWith(u"/create"))
            return json(200, R"({"id":"j"})");
        if (request.path().endsWith(u"/status"))
            return json(200, R"({"status":"completed","text":"t"})");
        return json(200, R"({"text":"t"})");
    });
    ElevenLabsSTTRequestOptions options;
    options.languageCode = u"pt_BR"_s;
    options.downsampleUpload16kMono = false;
    for (const DictationEngine engine : {DictationEngine::elevenLabs, DictationEngine::groq, DictationEngine::assemblyAI})
        ASSERT_EQ(drive(dispatch(engine, options)).value, u"t"_s);
    // Finds the first request whose path ends this way. The AssemblyAI steps end in /upload,
    // /create and so on, so /v1/transcribe picks out ElevenLabs. With no match the empty body
    // makes the checks below fail.
    const auto body = [&](QStringView path) {
        for (const HttpRequest& request : server.requests())
            if (request.path().endsWith(path))
                return request.body;
        return QByteArray();
    };
    EXPECT_TRUE(body(u"/v1/transcribe").contains("name=\"language_code\"\r\n\r\npt_BR\r\n"));
    EXPECT_TRUE(body(u"/audio/transcriptions").contains("name=\"language\"\r\n\r\npt\r\n"));
    // Whisper always gets 16 kHz mono, whatever the ElevenLabs options say.
    EXPECT_TRUE(body(u"/audio/transcriptions").contains(convertedRecording()));
    EXPECT_EQ(QJsonDocument::fromJson(body(u"/create")).object().value(u"language_code"), u"pt"_s);
    EXPECT_EQ(enginesUsed, (QList<DictationEngine>{DictationEngine::elevenLabs, DictationEngine::groq,
                                                   DictationEngine::assemblyAI}));
}

// Makes both engines fail after they have used their secrets: AssemblyAI gets past upload and
// creation, fails at the poll and then at the deletion; ElevenLabs is refused with its key and
// again at the proxy. Whatever these steps log is then searched.
TEST_F(DispatchTest, NoKeyTokenOrAddressReachesTheLog)
{
    env().set(u"MURNAVEL_ELEVENLABS_KEY"_s, u"sk-eleven-secret"_s);
    env().set(u"MURNAVEL_ASSEMBLYAI_KEY"_s, u"aai-secret"_s);
    signIn(u"id-token-secret"_s, 3600);
    server.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.path().endsWith(u"/upload"))
            return json(200, R"({"upload_url":"https://cdn.example/upload-secret"})");
        if (request.method == "POST" && request.path().endsWith(u"/transcript"))
            return json(200, R"({"id":"job-7"})");
        if (request.method == "GET")
            return json(200, R"({"status":"error","error":"file unreadable"})");
        if (request.method == "DELETE")
            return json(404, "{}");
        return json(401, "nope");   // ElevenLabs key, then the proxy
    });
    for (const DictationEngine engine : {DictationEngine::assemblyAI, DictationEngine::elevenLabs})
        EXPECT_TRUE(drive(dispatch(engine)).error);
    // The deletion outlives the result, and its 404 may still be logged; wait so that those lines
    // are searched too.
    spinUntil([] { return PendingCleanups::running() == 0; });
    const QList<LogEntry> entries = LogStore::shared().recent();
    // An empty log would let the loop pass without checking a thing.
    ASSERT_FALSE(entries.isEmpty());
    for (const LogEntry& entry : entries) {
        for (const QString secret : {u"sk-eleven-secret"_s, u"aai-secret"_s, u"id-token-secret"_s, u"upload-secret"_s,
                                     u"127.0.0.1"_s, u"Bearer"_s})
            EXPECT_FALSE(entry.message.contains(secret)) << entry.message.toStdString();
    }
}

// Starts from a record that failed before, with its audio archived under the same id. The old
// texts and failure reason differ from what a retry yields, so both a change and the lack of one
// can be seen.
class RetryTest : public TranscriptionTest
{
protected:
    void SetUp() override
    {
        TranscriptionTest::SetUp();
        testplatform::defaults().setValue(u"dictationAudioRetention"_s, u"forever"_s);
        history = std::make_unique<TranscriptionHistoryStore>();
        vocabulary = std::make_unique<VocabularyStore>();
        inserts = std::make_unique<InsertsStore>();
        audioFile = history->archiveAudio(recording, id).value_or(QString());
        TranscriptionRecord record;
        record.id = id;
        record.createdAt = testplatform::clock().now();
        record.rawText = u"old raw"_s;
        record.finalText = u"old final"_s;
        record.audioFilename = audioFile;
        record.source = TranscriptionSource::assemblyAI;
        record.failureReason = u"failed before"_s;
        history->setRecords({record});
    }

    // Builds the preferences anew on each call, so a default changed just before counts. The
    // stores are lent as plain pointers and must outlive the call, which drive() sees through to
    // its end.
    Outcome<Nothing> retry(QUuid which)
    {
        const UserPreferences preferences;
        return drive(TranscriptionRetryService::retryTranscript(which, preferences,
                                                                {history.get(), vocabulary.get(), inserts.get()}));
    }

    QUuid id = QUuid::createUuid();
    QString audioFile;
    std::unique_ptr<TranscriptionHistoryStore> history;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<InsertsStore> inserts;
};

// The reply is trimmed into rawText; finalText then gets the replacement rule and the insert:
// murna vel becomes Murnavel and sig becomes Best, Ann. The old failure reason is cleared, but
// source keeps assemblyAI even though ElevenLabs did the work.
TEST_F(RetryTest, WritesTheNewTextsWithTheCurrentEngine)
{
    ASSERT_FALSE(audioFile.isEmpty());
    env().set(u"MURNAVEL_DICTATION_ENGINE"_s, u"elevenlabs"_s);
    ASSERT_FALSE(vocabulary->addReplacementRule(u"murna vel"_s, u"Murnavel"_s, false, VocabularyList::dictation));
    ASSERT_FALSE(inserts->add(u"sig"_s, u"Best, Ann"_s, InsertsStore::Scope::dictation));
    server.answerAll(200, R"({"text":"  murna vel works sig \n"})");
    const auto outcome = retry(id);
    ASSERT_FALSE(outcome.error);
    const TranscriptionRecord& record = history->records().first();
    EXPECT_EQ(record.rawText, u"murna vel works sig"_s);
    EXPECT_EQ(record.finalText, u"Murnavel works Best, Ann"_s);
    EXPECT_FALSE(record.failureReason);
    EXPECT_EQ(record.source, TranscriptionSource::assemblyAI);
    EXPECT_EQ(server.requests().first().path(), u"/proxy/v1/transcribe"_s);
}

// Three failures in turn: an unknown id, which sends no request, a service that is down, and a
// missing audio file. The file is removed last because the second case still needs it. The final
// comparison covers all three.
TEST_F(RetryTest, FailuresLeaveTheRecordUntouched)
{
    using Kind = TranscriptionRetryError::Kind;
    const TranscriptionRecord before = history->records().first();
    env().set(u"MURNAVEL_DICTATION_ENGINE"_s, u"elevenlabs"_s);

    server.answerAll(200, R"({"text":" "})");
    auto outcome = retry(QUuid::createUuid());
    ASSERT_TRUE(outcome.errorAs<TranscriptionRetryError>());
    EXPECT_EQ(outcome.errorAs<TranscriptionRetryError>()->kind(), Kind::missingRecord);
    EXPECT_EQ(outcome.errorAs<TranscriptionRetryError>()->description(), u"This transcript could not be found."_s);
    EXPECT_EQ(server.count(), 0);

    server.answerAll(503, "down");
    outcome = retry(id);
    const auto failed = outcome.errorAs<TranscriptionRetryError>();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), Kind::transcription);
    EXPECT_EQ(failed->failure().kind, DictationFailureKind::serviceUnavailable);
    EXPECT_EQ(failed->description(), u"The transcription service couldn’t be reached just now."_s);

    QFile::remove(*history->audioPath(before));
    outcome = retry(id);
    ASSERT_TRUE(outcome.errorAs<TranscriptionRetryError>());
    EXPECT_EQ(outcome.errorAs<TranscriptionRetryError>()->description(), u"No saved audio for this transcript."_s);
    EXPECT_EQ(history->records().first(), before);
}

// Disfluencies are requested when polishing is off, and at light the key is left out entirely, not
// sent as false. With no engine set, the retry goes through AssemblyAI, whose second request
// carries the options.
TEST_F(RetryTest, NoPolishKeepsFillerWords)
{
    for (const bool none : {true, false}) {
        SCOPED_TRACE(none);
        testplatform::defaults().setValue(u"polishIntensity"_s, none ? u"none"_s : u"light"_s);
        server.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
            if (request.path().endsWith(u"/upload"))
                return json(200, R"({"upload_url":"u"})");
            if (request.path().endsWith(u"/create"))
                return json(200, R"({"id":"j"})");
            if (request.path().endsWith(u"/status"))
                return json(200, R"({"status":"completed","text":"um yes"})");
            return json(200, "{}");
        });
        const int before = server.count();
        ASSERT_FALSE(retry(id).error);
        const QJsonObject created = QJsonDocument::fromJson(server.requests()[before + 1].body).object();
        EXPECT_EQ(created.contains(u"disfluencies"), none);
        // Otherwise the deletion could arrive during the next pass and shift the index `before +
        // 1`.
        spinUntil([] { return PendingCleanups::running() == 0; });
    }
}

} // namespace
