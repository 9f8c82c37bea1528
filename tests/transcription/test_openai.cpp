/*
 * Checks the batch transcriber for OpenAI-style services: the exact form sent to two providers,
 * which failures are retried, and how long a retry waits. A provider object is passed with each
 * call, and the key comes from the environment, so tests set the variable before they start a
 * transcription. The helper records the attempt numbers while the server counts the requests,
 * which lets a test tell a request that was made from one that was merely announced. Pauses and
 * deadlines are measured on the test clock.
 */
#include "transcriptionfixture.h"

#include "transcription/openaispeechtranscriber.h"
#include "transcription/transcriptionerrors.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class OpenAITest : public TranscriptionTest
{
protected:
    // The callback's route is ignored and just the attempt number is kept. No failure callback is
    // passed, so failures are judged from the outcome alone.
    QCoro::Task<QString> transcribe(OpenAISTTProvider provider, OpenAISTTRequestOptions options = {})
    {
        return OpenAISpeechTranscriber::transcribeBatch(recording, std::move(provider), std::move(options),
                                                        [this](BatchRoute, int attempt) { attempts.append(attempt); });
    }

    // Collects over the whole test; clear it between cases where its size is compared.
    QList<int> attempts;
};

TEST_F(OpenAITest, ProvidersFormsAreByteExact)
{
    const struct
    {
        const char* name;
        // A factory rather than a finished provider, so that the object is made inside the loop
        // after the key has been set.
        OpenAISTTProvider (*provider)();
        const char* keyName;
        QByteArray target;
        QByteArray model;
    } cases[] = {
        {"groq", &OpenAISTTProvider::groq, "GROQ_API_KEY", "/groq/openai/v1/audio/transcriptions", "whisper-large-v3-turbo"},
        {"deepinfra", &OpenAISTTProvider::deepInfra, "DEEPINFRA_TOKEN", "/di/v1/openai/audio/transcriptions",
         "openai/whisper-large-v3-turbo"},
    };
    // Without a top-level text the segments are put together: " Hello" and " world" are joined as
    // they are, the entry without text is skipped, and the leading space is trimmed off.
    server.answerAll(200, R"({"segments":[{"text":" Hello"},{"id":2},{"text":" world"}]})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env().set(QString::fromLatin1(c.keyName), u"whisper-key"_s);
        OpenAISTTRequestOptions options;
        options.languageCode = u"en"_s;
        options.keyterms = {u"QCoro"_s};
        const auto outcome = drive(transcribe(c.provider(), options));
        EXPECT_EQ(outcome.value, u"Hello world"_s);
        // The server keeps the requests of earlier cases too, so the newest one is the one to
        // examine.
        const HttpRequest& request = server.requests().last();
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(ownHeaders(request), (QSet<QByteArray>{"authorization", "content-type"}));
        EXPECT_EQ(request.header("authorization"), "Bearer whisper-key");
        EXPECT_EQ(request.body,
                  form(boundaryOf(request),
                       {{"model", c.model}, {"response_format", "json"}, {"temperature", "0"}, {"language", "en"},
                        {"prompt", "The user is dictating. Words that may appear include QCoro."}},
                       "dictation.wav", "audio/wav", convertedRecording()));
    }
}

TEST_F(OpenAITest, NoKeyMeansNoRequest)
{
    const auto outcome = drive(transcribe(OpenAISTTProvider::groq()));
    const auto error = outcome.errorAs<OpenAISpeechTranscriberError>();
    ASSERT_TRUE(error);
    // This 401 is made up locally: the missing key is noticed before anything is sent, which the
    // request count of 0 and the empty attempt list confirm.
    EXPECT_EQ(error->code(), 401);
    EXPECT_EQ(error->body(), u"No API key configured and no proxy route for this provider."_s);
    EXPECT_EQ(error->description(),
              u"Groq speech-to-text failed (401): No API key configured and no proxy route for this provider."_s);
    EXPECT_EQ(server.count(), 0);
    EXPECT_TRUE(attempts.isEmpty());
}

TEST_F(OpenAITest, RetriesOnceThenStops)
{
    env().set(u"MURNAVEL_GROQ_KEY"_s, u"k"_s);
    const struct
    {
        int status;
        int requests;
    } cases[] = {{500, 2}, {401, 1}, {429, 2}};
    // A server error and a rate limit may pass, so they get a second request; a refused key would
    // be refused again and stops after the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The request count runs on across cases, hence the difference below.
        const int before = server.count();
        server.answerAll(c.status, "");
        const auto outcome = drive(transcribe(OpenAISTTProvider::groq(), {u""_s, {}, false}));
        ASSERT_TRUE(outcome.errorAs<OpenAISpeechTranscriberError>());
        EXPECT_EQ(outcome.errorAs<OpenAISpeechTranscriberError>()->code(), c.status);
        EXPECT_EQ(server.count() - before, c.requests);
        // No language field; the prompt always goes.
        EXPECT_FALSE(server.requests().last().body.contains("name=\"language\""));
        EXPECT_TRUE(server.requests().last().body.contains("name=\"prompt\"\r\n\r\nThe user is dictating.\r\n"));
    }
}

TEST_F(OpenAITest, A429IsRetriedNoSoonerThanItsRetryAfter)
{
    env().set(u"MURNAVEL_GROQ_KEY"_s, u"k"_s);
    // An HTTP date three seconds after the answer.
    const QByteArray date = "date";
    const struct
    {
        const char* name;
        // The value of the date case is a mere marker, which the handler replaces by a real date
        // while answering.
        QByteArray retryAfter;
        int requests;
        std::chrono::milliseconds atLeast;   // from the first answer to the second request
    } cases[] = {
        {"seconds", "2", 2, 2000ms},
        {"an HTTP date", date, 2, 2000ms},
        {"shorter than the usual pause", "0", 2, 600ms},
        {"unreadable", "soon", 2, 600ms},
        {"longer than anyone waits", "30", 1, 0ms},
        // Seconds whose milliseconds overflow: still the longest wait, not a negative one.
        {"too long for milliseconds", "9223372036854775", 1, 0ms},
        {"too long for 64 bits", "92233720368547758070", 1, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::chrono::nanoseconds> arrivals;
        server.setHandler([&](const HttpRequest&) {
            // Arrival times come from the test clock, the same one the expected pauses are
            // measured on.
            arrivals.append(testplatform::clock().monotonic());
            // The date is built at answer time and has whole seconds, so up to a second is lost:
            // three seconds after 12:00:00.9 is written as 12:00:03, 2.1 s away. That is why the
            // case demands at least 2 s and not 3.
            const QByteArray value = c.retryAfter != date ? c.retryAfter
                : testplatform::clock().now().addSecs(3).toUTC().toString(u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
            return HttpResponse{429, R"({"error":"slow down"})", "application/json", {{"Retry-After", value}}};
        });
        const auto outcome = drive(transcribe(OpenAISTTProvider::groq()));
        ASSERT_TRUE(outcome.errorAs<OpenAISpeechTranscriberError>());
        EXPECT_EQ(outcome.errorAs<OpenAISpeechTranscriberError>()->code(), 429);
        // Must stop the test on a mismatch, because arrivals[1] is read next.
        ASSERT_EQ(arrivals.size(), c.requests);
        if (c.requests == 2)
            EXPECT_GE(arrivals[1] - arrivals[0], c.atLeast);
    }
}

TEST_F(OpenAITest, NoRetryWithUnderOnePointSixSecondsLeft)
{
    env().set(u"MURNAVEL_GROQ_KEY"_s, u"k"_s);
    const struct
    {
        std::chrono::milliseconds failsAfter;   // of the 45 s
        int requests;
    } cases[] = {{43500ms, 1}, {43300ms, 2}};   // 1.5 s left: no retry; 1.7 s left: a retry
    // A retry needs the 600 ms pause and then at least a second for the request, 1.6 s together.
    // With 1.5 s left 0.9 s would remain after the pause, with 1.7 s left 1.1 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failsAfter.count());
        attempts.clear();
        server.setHandler([](const HttpRequest&) { return std::nullopt; });
        const int before = server.count();
        auto outcome = start(transcribe(OpenAISTTProvider::groq()));
        spinUntil([&] { return server.heldCount() == 1; });
        testplatform::clock().advance(c.failsAfter);
        // The answer for a possible retry is in place before the held first request is let go.
        server.answerAll(503, "");
        server.release(json(503, ""));
        driveUntil([&] { return outcome->done; }, 100ms);
        ASSERT_TRUE(outcome->errorAs<OpenAISpeechTranscriberError>());
        EXPECT_EQ(server.count() - before, c.requests);
        // A retry given up for lack of time must not be announced through the callback either.
        EXPECT_EQ(attempts.size(), c.requests);
    }
}

TEST_F(OpenAITest, AnswersWithoutText)
{
    env().set(u"MURNAVEL_GROQ_KEY"_s, u"k"_s);
    // Two well-formed answers with status 200: text that is blank once trimmed, and JSON that is
    // an array instead of an object. Both count as an empty response and not as an HTTP failure.
    for (const QByteArray body : {QByteArray(R"({"text":" \n "})"), QByteArray("[1,2]")}) {
        SCOPED_TRACE(body.constData());
        server.answerAll(200, body);
        const auto outcome = drive(transcribe(OpenAISTTProvider::groq()));
        ASSERT_TRUE(outcome.errorAs<OpenAISpeechTranscriberError>());
        EXPECT_EQ(outcome.errorAs<OpenAISpeechTranscriberError>()->kind(), OpenAISpeechTranscriberError::Kind::emptyResponse);
    }
}

} // namespace
