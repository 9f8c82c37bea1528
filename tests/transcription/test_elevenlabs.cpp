/*
 * Runs batch transcriptions against a scripted test server and checks the bytes sent, the routes
 * tried and the error that comes out. The transcribe helper passes two callbacks that write into
 * one shared list, so a test can compare the order of attempts and failures as well as their
 * number. Answers and keys have to be in place before a transcription starts. Tests about time
 * hold the request open, move the test clock, and then release an answer or let the 45 s deadline
 * pass.
 */
#include "transcriptionfixture.h"

#include "transcription/elevenlabsspeechtranscriber.h"
#include "transcription/transcriptionerrors.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// One callback from the transcriber: an attempt begun (failed is false) or the same attempt
// reported as failed. The defaulted comparison lets whole lists be checked with EXPECT_EQ.
struct Step
{
    BatchRoute route;
    int attempt;
    bool failed;
    friend bool operator==(const Step&, const Step&) = default;
};

class ElevenLabsTest : public TranscriptionTest
{
protected:
    // Both callbacks capture this and append to steps, so the returned task must finish before the
    // fixture goes away. A failed first attempt leaves two entries, {route, 1, false} and then
    // {route, 1, true}.
    QCoro::Task<QString> transcribe(ElevenLabsSTTRequestOptions options = {}, CancelToken cancel = {})
    {
        return ElevenLabsSpeechTranscriber::transcribeBatch(
            recording, std::move(options), [this](BatchRoute r, int a) { steps.append({r, a, false}); },
            [this](BatchRoute r, int a, const std::exception_ptr&) { steps.append({r, a, true}); }, cancel);
    }

    // Grows over all calls within one test; a test that loops over cases has to clear it before
    // each run.
    QList<Step> steps;
};

TEST_F(ElevenLabsTest, PersonalKeyFormIsByteExact)
{
    env().set(u"ELEVENLABS_API_KEY"_s, u"el-personal-key"_s);
    server.answerAll(200, R"({"text":"  Hello there.\n"})");
    ElevenLabsSTTRequestOptions options;
    options.languageCode = u"pt_BR"_s;
    // Four terms become two form fields: the second differs from the first only in case, the
    // brackets are stripped from the third, and nothing remains of the fourth once its brackets
    // are gone.
    options.keyterms = {u"Murnavel"_s, u"murnavel"_s, u"[QCoro]"_s, u"<>"_s};
    options.entityDetection = u""_s;
    options.timestampsGranularity = u"word"_s;
    // This option travels in the query string, not as a form field, so it shows up in the target
    // below and is absent from the expected form.
    options.enableLogging = false;

    const auto outcome = drive(transcribe(options));
    ASSERT_EQ(outcome.value, u"Hello there."_s);
    // The upload uses a converted copy of the recording; that copy must be gone by the time the
    // result is delivered.
    EXPECT_TRUE(leftoverTempFiles().isEmpty());
    ASSERT_EQ(server.count(), 1);
    const HttpRequest& request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/el/v1/speech-to-text?enable_logging=false");
    EXPECT_EQ(ownHeaders(request), (QSet<QByteArray>{"xi-api-key", "content-type"}));
    EXPECT_EQ(request.header("xi-api-key"), "el-personal-key");
    // The boundary differs from request to request, so it is read back from the request before the
    // expected body is built around it.
    const QByteArray boundary = boundaryOf(request);
    EXPECT_EQ(request.body, form(boundary,
                                 {{"model_id", "scribe_v2"}, {"tag_audio_events", "false"}, {"language_code", "pt_BR"},
                                  {"diarize", "false"}, {"timestamps_granularity", "word"},
                                  {"keyterms", "Murnavel"}, {"keyterms", "QCoro"}},
                                 "dictation.wav", "audio/wav", convertedRecording()));
    EXPECT_EQ(steps, (QList<Step>{{BatchRoute::personalKey, 1, false}}));
}

TEST_F(ElevenLabsTest, ProxyCarriesInstallHeaderAndOnlyALongLivedToken)
{
    server.answerAll(200, R"({"text":"ok"})");
    ElevenLabsSTTRequestOptions options;
    options.enableLogging = false;
    // A token with 61 seconds left is sent, one with 60 is not: the limit is strictly more than a
    // minute. The second request still goes out, just without the authorization header.
    for (const int secondsLeft : {61, 60}) {
        SCOPED_TRACE(secondsLeft);
        signIn(u"id-token-1"_s, secondsLeft);
        ASSERT_EQ(drive(transcribe(options)).value, u"ok"_s);
    }
    ASSERT_EQ(server.count(), 2);
    for (const HttpRequest& request : server.requests()) {
        EXPECT_EQ(request.target, "/proxy/v1/transcribe?enable_logging=false");
        EXPECT_FALSE(request.header("x-murnavel-install").isEmpty());
        EXPECT_FALSE(request.hasHeader("xi-api-key"));
        // No language and no key terms: those fields are left out; diarize always goes.
        EXPECT_EQ(request.body, form(boundaryOf(request), {{"model_id", "scribe_v2"}, {"tag_audio_events", "false"},
                                                            {"diarize", "false"}},
                                     "dictation.wav", "audio/wav", convertedRecording()));
    }
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer id-token-1");
    EXPECT_FALSE(server.requests()[1].hasHeader("authorization"));
    EXPECT_NE(boundaryOf(server.requests()[0]), boundaryOf(server.requests()[1]));
}

TEST_F(ElevenLabsTest, RouteAndRetrySequences)
{
    using R = BatchRoute;
    struct Case
    {
        const char* name;
        bool key;
        QList<HttpResponse> answers;   // in order; the last repeats
        QList<Step> steps;
        // Empty when the case is expected to end in an error; errorStatus is looked at only then.
        std::optional<QString> text;
        int errorStatus;               // of the thrown httpStatus, 0 for emptyResponse
    };
    const Case cases[] = {
        {"rejected key moves to the proxy", true, {json(401, "invalid key"), json(200, R"({"text":"via proxy"})")},
         {{R::personalKey, 1, false}, {R::personalKey, 1, true}, {R::proxy, 1, false}}, u"via proxy"_s, 0},
        // The user's key is what they can mend: its refusal, not the proxy's answer, is the cause.
        {"rejected key and a failing proxy report the key", true, {json(401, "invalid key"), json(404, "Not Found")},
         {{R::personalKey, 1, false}, {R::personalKey, 1, true}, {R::proxy, 1, false}, {R::proxy, 1, true},
          {R::proxy, 2, false}, {R::proxy, 2, true}},
         std::nullopt, 401},
        {"outage retries once and never tries the proxy", true, {json(500, "down")},
         {{R::personalKey, 1, false}, {R::personalKey, 1, true}, {R::personalKey, 2, false}, {R::personalKey, 2, true}},
         std::nullopt, 500},
        {"no key: the proxy alone, out of credits at once", false, {json(402, "")},
         {{R::proxy, 1, false}, {R::proxy, 1, true}}, std::nullopt, 402},
        {"blank text is no speech, not retried", false, {json(200, R"({"text":"  "})")},
         {{R::proxy, 1, false}, {R::proxy, 1, true}}, std::nullopt, 0},
        {"transcripts are joined", false,
         {json(200, R"({"transcripts":[{"text":"one"},{"speaker":1},{"text":"two"}]})")},
         {{R::proxy, 1, false}}, u"one two"_s, 0},
        {"a body that is not JSON is retried", false, {json(200, "<html>"), json(200, R"({"text":"fine"})")},
         {{R::proxy, 1, false}, {R::proxy, 1, true}, {R::proxy, 2, false}}, u"fine"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        int served = 0;
        const auto answers = c.answers;
        // The index stops at the last answer: with two answers, requests one, two and three get
        // entries 0, 1 and 1. That is how the single 404 serves both proxy attempts. The handler
        // holds its own copy of the list but refers to the counter of this loop pass.
        server.setHandler([&served, answers](const HttpRequest&) {
            return answers[std::min<qsizetype>(served++, answers.size() - 1)];
        });
        // The environment outlives a loop pass, so a case without a key has to remove the one an
        // earlier case set, or it would start on the personal route.
        if (c.key)
            env().set(u"MURNAVEL_ELEVENLABS_KEY"_s, u"k"_s);
        else
            env().unset(u"MURNAVEL_ELEVENLABS_KEY"_s);
        const auto started = testplatform::clock().monotonic();
        const auto outcome = drive(transcribe());
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(outcome.value, c.text);
        if (!c.text) {
            const auto error = outcome.errorAs<ElevenLabsSpeechTranscriberError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->status(), c.errorStatus);
        }
        // Attempt 2 means the same route was tried again, which costs the 600 ms pause. Moving
        // from the key to the proxy starts at attempt 1 and is not held to that minimum.
        const bool retried = std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) { return s.attempt == 2; });
        if (retried)
            EXPECT_GE(testplatform::clock().monotonic() - started, 600ms);
    }
}

TEST_F(ElevenLabsTest, NoRetryWhenTheDeadlineIsTooClose)
{
    // A first attempt that fails after 44 s leaves under 1 s once the 600 ms pause is over;
    // after 43 s the retry still starts.
    const struct
    {
        std::chrono::milliseconds failsAfter;
        int requests;
    } cases[] = {{44s, 1}, {43s, 2}};
    // The budget is 45 s. After 44 s plus the 0.6 s pause 0.4 s remain, too little for another
    // request; after 43 s plus the pause 1.4 s remain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failsAfter.count());
        // Returning no response makes the server hold the request open until it is released.
        server.setHandler([](const HttpRequest&) { return std::nullopt; });
        const int before = server.count();
        auto outcome = start(transcribe());
        // The request must have reached the server before the clock moves, or the time would not
        // be spent inside the first attempt.
        spinUntil([&] { return server.heldCount() == 1; });
        testplatform::clock().advance(c.failsAfter);
        // Set before the held request is released, so that a retry finds an answer waiting and is
        // not held as well.
        server.answerAll(500, "late");
        server.release(json(500, "late"));
        driveUntil([&] { return outcome->done; }, 100ms);
        ASSERT_TRUE(outcome->errorAs<ElevenLabsSpeechTranscriberError>());
        EXPECT_EQ(outcome->errorAs<ElevenLabsSpeechTranscriberError>()->status(), 500);
        EXPECT_EQ(server.count() - before, c.requests);
    }
}

TEST_F(ElevenLabsTest, TheDeadlineClosesTheRequestInFlight)
{
    server.setHandler([](const HttpRequest&) { return std::nullopt; });
    auto outcome = start(transcribe());
    spinUntil([&] { return server.heldCount() == 1; });
    testplatform::clock().advance(45s);
    // The time-out is retryable, but no time is left after the pause.
    driveUntil([&] { return outcome->done && server.droppedCount() == 1; }, 100ms);
    // No HTTP answer arrived, so the error is the transport's own type and carries no status.
    const auto error = outcome->errorAs<URLError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), URLError::Code::timedOut);
    EXPECT_EQ(server.count(), 1);
}

TEST_F(ElevenLabsTest, CancelAbortsWithoutRetry)
{
    server.setHandler([](const HttpRequest&) { return std::nullopt; });
    CancelToken cancel;
    auto outcome = start(transcribe({}, cancel));
    spinUntil([&] { return server.heldCount() == 1; });
    cancel.cancel();
    spinUntil([&] { return outcome->done && server.droppedCount() == 1; });
    ASSERT_TRUE(outcome->errorAs<URLError>());
    EXPECT_EQ(outcome->errorAs<URLError>()->code(), URLError::Code::cancelled);
    // The cancelled attempt is still reported as failed, once, and no second attempt follows. With
    // no key set, the route is the proxy.
    EXPECT_EQ(steps, (QList<Step>{{BatchRoute::proxy, 1, false}, {BatchRoute::proxy, 1, true}}));
}

TEST_F(ElevenLabsTest, UnconvertibleRecordingIsSentAsIs)
{
    const QString caf = testplatform::homePath() + u"/broken.caf"_s;
    testplatform::writeFile(caf, "not audio at all");
    recording = caf;
    server.answerAll(200, R"({"text":"ok"})");
    ASSERT_EQ(drive(transcribe()).value, u"ok"_s);
    const HttpRequest& request = server.requests().first();
    // When conversion fails the original bytes are uploaded, with the file's own extension and a
    // generic content type in place of the WAV ones.
    EXPECT_EQ(request.body, form(boundaryOf(request), {{"model_id", "scribe_v2"}, {"tag_audio_events", "false"},
                                                        {"diarize", "false"}},
                                 "dictation.caf", "application/octet-stream", "not audio at all"));
    // Here the uploaded file is the user's recording itself and not a temporary copy, so cleaning
    // up must leave it alone.
    EXPECT_TRUE(QFile::exists(caf));
}

TEST_F(ElevenLabsTest, ErrorBodyKeepsItsFirst400Characters)
{
    // White space is trimmed before the cut. Cutting first would spend two of the 400 characters
    // on the leading spaces and leave 398 letters.
    server.answerAll(403, "  " + QByteArray(1000, 'e') + "\n");
    const auto outcome = drive(transcribe());
    ASSERT_TRUE(outcome.errorAs<ElevenLabsSpeechTranscriberError>());
    EXPECT_EQ(outcome.errorAs<ElevenLabsSpeechTranscriberError>()->body(), QString(400, u'e'));
}

} // namespace
