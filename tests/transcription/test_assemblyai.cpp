/*
 * Checks a whole batch transcription against a scripted HTTP server: upload, job creation, status
 * polls and the deletion that follows. A test loads its answers with play() or its own handler,
 * runs transcribe(), and then compares the recorded requests with the expected ones. The deletion
 * runs in the background after the result is out, so tests wait for a request count or for
 * PendingCleanups to reach zero before they look at it. Requests pile up over the cases of a
 * looped test, which is why those loops measure from a count taken beforehand.
 */
#include "transcriptionfixture.h"

#include "transcription/assemblyaibatchtranscriber.h"
#include "transcription/transcriptionerrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// AssemblyAI played step by step: upload, create, status answers in order (the last repeats),
// delete. Paths are told apart by their last component, so the same script serves both routes.
struct Script
{
    HttpResponse upload = json(200, R"({"upload_url":"https://cdn.example/upload/secret-audio"})");
    HttpResponse create = json(200, R"({"id":"job-1"})");
    QList<HttpResponse> status{json(200, R"({"status":"completed","text":" Done. "})")};
    HttpResponse remove = json(200, "{}");
};

class AssemblyAITest : public TranscriptionTest
{
protected:
    // Installs the script as the server's handler and restarts the poll count, so that a looped
    // case begins at its first status answer. The handler holds its own copy of the script, which
    // may therefore be a temporary.
    void play(const Script& script)
    {
        polls = 0;
        server.setHandler([this, script](const HttpRequest& request) -> std::optional<HttpResponse> {
            const QString path = request.path();
            if (path.endsWith(u"/upload"))
                return script.upload;
            if (path.endsWith(u"/create") || (path.endsWith(u"/v2/transcript") && request.method == "POST"))
                return script.create;
            if (path.endsWith(u"/delete") || request.method == "DELETE")
                return script.remove;
            // What matched nothing above counts as a poll. With two answers, polls 0, 1 and 2 get
            // entries 0, 1 and 1. An empty list would give index -1, so a script without status
            // answers must fail before it polls.
            return script.status[std::min<qsizetype>(polls++, script.status.size() - 1)];
        });
    }

    QCoro::Task<QString> transcribe(AssemblyAIBatchTranscriber::Options options = {})
    {
        return AssemblyAIBatchTranscriber::transcribeBatch(recording, std::move(options), {});
    }

    QList<QByteArray> routes() const
    {
        QList<QByteArray> out;
        for (const HttpRequest& request : server.requests())
            out.append(request.method + ' ' + request.target);
        return out;
    }

    int polls = 0;
};

// With a personal key the service is called directly and the signed-in token must stay unused, so
// the authorization header is the bare key with no Bearer prefix.
TEST_F(AssemblyAITest, PersonalKeyGoesToAssemblyAI)
{
    env().set(u"ASSEMBLYAI_API_KEY"_s, u"aai-key"_s);
    signIn(u"never-sent"_s, 3600);
    Script script;
    script.status = {json(200, R"({"status":"queued"})"), json(200, R"({"status":"completed","text":" Done. "})")};
    play(script);
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    // The result comes before the deletion, so wait for the fifth request: upload, create, two
    // polls, delete.
    spinUntil([&] { return server.count() == 5; });
    EXPECT_EQ(routes(), (QList<QByteArray>{"POST /aai/v2/upload", "POST /aai/v2/transcript", "GET /aai/v2/transcript/job-1",
                                           "GET /aai/v2/transcript/job-1", "DELETE /aai/v2/transcript/job-1"}));
    const QList<QSet<QByteArray>> headers{{"authorization", "content-type"}, {"authorization", "content-type"},
                                          {"authorization"}, {"authorization"}, {"authorization"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ownHeaders(server.requests()[i]), headers[i]);
        EXPECT_EQ(server.requests()[i].header("authorization"), "aai-key");
    }
    EXPECT_EQ(server.requests()[0].header("content-type"), "application/octet-stream");
    EXPECT_EQ(server.requests()[0].body, convertedRecording());
    EXPECT_EQ(server.requests()[1].header("content-type"), "application/json");
    EXPECT_TRUE(server.requests()[2].body.isEmpty());
}

// Without a key the job identifier travels in a JSON body instead of the path, and status and
// deletion are POST requests too. The default script completes on the first poll, hence four
// requests.
TEST_F(AssemblyAITest, ProxyRoutesWithoutAKey)
{
    signIn(u"id-token"_s, 600);
    play({});
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    spinUntil([&] { return server.count() == 4; });
    EXPECT_EQ(routes(), (QList<QByteArray>{"POST /proxy/v1/transcribe-assemblyai/upload",
                                           "POST /proxy/v1/transcribe-assemblyai/create",
                                           "POST /proxy/v1/transcribe-assemblyai/status",
                                           "POST /proxy/v1/transcribe-assemblyai/delete"}));
    for (const HttpRequest& request : server.requests()) {
        EXPECT_FALSE(request.header("x-murnavel-install").isEmpty());
        EXPECT_EQ(request.header("authorization"), "Bearer id-token");
    }
    EXPECT_EQ(server.requests()[2].body, R"({"id":"job-1"})");
    EXPECT_EQ(server.requests()[2].header("content-type"), "application/json");
    EXPECT_EQ(server.requests()[3].body, R"({"id":"job-1"})");
}

TEST_F(AssemblyAITest, CreationObjectKeys)
{
    using Options = AssemblyAIBatchTranscriber::Options;
    const QJsonArray models{u"universal-3-pro"_s, u"universal-2"_s};
    // `extra` holds the keys expected on top of the four that are sent in all cases. An empty
    // language adds none. The three terms shrink to two: MURNAVEL repeats Murnavel in another
    // case, and {QCoro} loses its braces.
    const struct
    {
        const char* name;
        Options options;
        QJsonObject extra;
    } cases[] = {
        {"nothing set", Options{}, {}},
        {"empty language", Options{u""_s, {}, false, false}, {}},
        {"everything",
         Options{u"pt"_s, {u"Murnavel"_s, u"MURNAVEL"_s, u"{QCoro}"_s}, true, true},
         {{u"language_code"_s, u"pt"_s}, {u"keyterms_prompt"_s, QJsonArray{u"Murnavel"_s, u"QCoro"_s}},
          {u"redact_pii"_s, true}, {u"disfluencies"_s, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play({});
        const int before = server.count();
        ASSERT_EQ(drive(transcribe(c.options)).value, u"Done."_s);
        QJsonObject expected{{u"audio_url"_s, u"https://cdn.example/upload/secret-audio"_s},
                             {u"punctuate"_s, true},
                             {u"format_text"_s, true},
                             {u"speech_models"_s, models}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            expected.insert(it.key(), it.value());
        // The case's upload is at index `before`, so its creation request is the next one.
        EXPECT_EQ(QJsonDocument::fromJson(server.requests()[before + 1].body).object(), expected);
        // Let the deletion finish here, or it could land in the next case's count and shift the
        // index.
        spinUntil([&] { return PendingCleanups::running() == 0; });
    }
}

TEST_F(AssemblyAITest, PollOutcomesAlwaysDeleteTheJob)
{
    // `text` and `error` exclude each other: a case expects either a value or an error. Text of
    // blanks counts as empty, and a refused status keeps the trimmed response body as its message.
    const struct
    {
        const char* name;
        QList<HttpResponse> status;
        std::optional<QString> text;
        std::optional<AssemblyAIBatchTranscriberError::Kind> error;
        QString message;
    } cases[] = {
        {"completed after waiting", {json(200, R"({"status":"processing"})"), json(200, R"({"status":"completed","text":"hi"})")},
         u"hi"_s, std::nullopt, {}},
        {"completed without text", {json(200, R"({"status":"completed","text":" \n"})")}, std::nullopt,
         AssemblyAIBatchTranscriberError::Kind::emptyResponse, {}},
        {"error without message", {json(200, R"({"status":"error"})")}, std::nullopt,
         AssemblyAIBatchTranscriberError::Kind::transcriptFailed, u"unknown error"_s},
        {"status refused", {json(500, R"(  {"error":"boom"} )")}, std::nullopt,
         AssemblyAIBatchTranscriberError::Kind::httpStatus, u"{\"error\":\"boom\"}"_s},
        {"never finishes", {json(200, R"({"status":"queued"})")}, std::nullopt,
         AssemblyAIBatchTranscriberError::Kind::timedOut, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.status = c.status;
        play(script);
        const int before = server.count();
        const auto started = testplatform::clock().monotonic();
        const auto outcome = drive(transcribe());
        // The deletion must be in before the last request is looked at; failed jobs are deleted
        // too.
        spinUntil([&] { return PendingCleanups::running() == 0; });
        EXPECT_EQ(outcome.value, c.text);
        if (c.error) {
            const auto error = outcome.errorAs<AssemblyAIBatchTranscriberError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), *c.error);
            EXPECT_EQ(error->text(), c.message);
        }
        EXPECT_EQ(server.requests().last().target, "/proxy/v1/transcribe-assemblyai/delete");
        if (c.error == AssemblyAIBatchTranscriberError::Kind::timedOut) {
            // A first request at once, then one every 1.5 s until 60 s have passed.
            EXPECT_GE(testplatform::clock().monotonic() - started, 60s);
            // Polls at 0, 1.5, 3 and so on up to 58.5 s make 60 / 1.5 = 40; the 3 taken off are
            // upload, create and delete.
            EXPECT_EQ(server.count() - before - 3, 40);
        }
    }
}

// Deletion needs a usable job identifier. A failed upload stops after one request, a failed
// creation after two, and so does an identifier with slashes, which would change the path of later
// requests. Status lists stay empty because no case gets as far as polling.
TEST_F(AssemblyAITest, NoDeletionWithoutAJob)
{
    const struct
    {
        const char* name;
        Script script;
        int requests;
    } cases[] = {
        {"upload refused", Script{json(500, ""), {}, {}, {}}, 1},
        {"create refused", Script{Script{}.upload, json(401, "auth_required"), {}, {}}, 2},
        {"create without id", Script{Script{}.upload, json(200, R"({"status":"queued"})"), {}, {}}, 2},
        {"id that is no path segment", Script{Script{}.upload, json(200, R"({"id":"../v2/upload"})"), {}, {}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(c.script);
        const int before = server.count();
        const auto outcome = drive(transcribe());
        EXPECT_TRUE(outcome.error);
        // Checked without waiting: no cleanup may even have been started.
        EXPECT_EQ(PendingCleanups::running(), 0);
        EXPECT_TRUE(leftoverTempFiles().isEmpty());
        EXPECT_EQ(server.count() - before, c.requests);
    }
}

// A recording that can't be converted is sent with its original bytes. In that case the uploaded
// file is the user's own, so it must still exist after the run, unlike a temporary converted copy.
TEST_F(AssemblyAITest, UnconvertibleRecordingIsUploadedAsIs)
{
    recording = testplatform::homePath() + u"/broken.caf"_s;
    testplatform::writeFile(recording, "not audio");
    play({});
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    EXPECT_EQ(server.requests().first().body, "not audio");
    EXPECT_TRUE(QFile::exists(recording));
}

// The identifier is percent-encoded as one segment: the space becomes %20, the percent sign %25
// and the semicolon %3B, for the poll and the deletion alike.
TEST_F(AssemblyAITest, TranscriptIdentifierIsOnePathSegment)
{
    env().set(u"MURNAVEL_ASSEMBLYAI_KEY"_s, u"k"_s);
    Script script;
    script.create = json(200, R"({"id":"a b%;c"})");
    play(script);
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    spinUntil([&] { return server.count() == 4; });
    EXPECT_EQ(server.requests()[2].target, "/aai/v2/transcript/a%20b%25%3Bc");
    EXPECT_EQ(server.requests()[3].target, "/aai/v2/transcript/a%20b%25%3Bc");
}

TEST_F(AssemblyAITest, PollRequestPastItsDeadlineIsAURLTimeOut)
{
    Script script;
    play(script);
    // Replaces the handler from play(): a status request gets no answer and stays held, while the
    // other steps go through.
    server.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.path().endsWith(u"/upload"))
            return Script{}.upload;
        if (request.path().endsWith(u"/create"))
            return Script{}.create;
        if (request.path().endsWith(u"/status"))
            return std::nullopt;
        return json(200, "{}");
    });
    auto outcome = start(transcribe());
    spinUntil([&] { return server.heldCount() == 1; });
    // Move the clock only once the poll is held; the 15 s then run out on that request and not on
    // an earlier step.
    testplatform::clock().advance(15s);
    spinUntil([&] { return outcome->done && PendingCleanups::running() == 0; });
    ASSERT_TRUE(outcome->errorAs<URLError>());
    EXPECT_EQ(outcome->errorAs<URLError>()->code(), URLError::Code::timedOut);
    EXPECT_EQ(server.requests().last().path(), u"/proxy/v1/transcribe-assemblyai/delete"_s);
}

// Quitting grants a running deletion a short wait and then cuts it off. The held delete request
// stands for a server that never answers.
TEST_F(AssemblyAITest, QuittingWaitsForTheDeletionThenAbortsIt)
{
    Script script;
    play(script);
    server.setHandler([](const HttpRequest& request) -> std::optional<HttpResponse> {
        if (request.path().endsWith(u"/delete"))
            return std::nullopt;
        if (request.path().endsWith(u"/upload"))
            return Script{}.upload;
        if (request.path().endsWith(u"/create"))
            return Script{}.create;
        return Script{}.status.first();
    });
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    spinUntil([&] { return server.heldCount() == 1; });
    ASSERT_EQ(PendingCleanups::running(), 1);

    // Half a second passes on the clock while finish() waits: the quit does not wait longer.
    QTimer::singleShot(0, [] { testplatform::clock().advance(500ms); });
    PendingCleanups::finish();
    EXPECT_EQ(PendingCleanups::running(), 0);
    spinUntil([&] { return server.droppedCount() == 1; });

    // After quitting no deletion starts at all.
    play({});
    const int before = server.count();
    EXPECT_EQ(drive(transcribe()).value, u"Done."_s);
    // Upload, create and one poll; the fourth request, the deletion, is missing.
    EXPECT_EQ(server.count() - before, 3);
    EXPECT_EQ(PendingCleanups::running(), 0);
}

} // namespace
