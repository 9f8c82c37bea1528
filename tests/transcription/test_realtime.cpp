// The realtime transcribers against a loopback WebSocket server: what goes out, frame by frame,
// and the outcome of finish for the service's answers.

#include "streamserver.h"
#include "transcriptionfixture.h"

#include "audio/streamingresampler.h"
#include "settings/installid.h"
#include "transcription/realtimedictationstream.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Qt::Literals::StringLiterals;

// Lets the test library print an outcome in failure messages. It is found through the argument's
// namespace, so it has to stay outside the unnamed namespace below.
inline void PrintTo(const RealtimeOutcome& o, std::ostream* os)
{
    *os << "{kind " << int(o.kind) << ", \"" << o.text.toStdString() << "\", failure " << int(o.failureKind) << "}";
}

namespace {

// Makes an interleaved sine with the same value in all channels of a frame. The offset is the
// frame at which the buffer starts within the wave, so consecutive buffers join without a jump in
// phase: the first sample at offset 4096 continues where a buffer of 4096 frames from offset 0
// ended.
AudioBuffer tone(double rate, int channels, int frames, double frequency, float amplitude, int offset = 0)
{
    AudioBuffer buffer;
    buffer.format = {rate, channels};
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            buffer.samples.push_back(amplitude * float(std::sin(2 * M_PI * frequency * (f + offset) / rate)));
    return buffer;
}

QByteArray turn(int order, const QString& text, bool endOfTurn, bool formatted)
{
    return QJsonDocument(QJsonObject{{u"type"_s, u"Turn"_s},
                                     {u"turn_order"_s, order},
                                     {u"transcript"_s, text},
                                     {u"end_of_turn"_s, endOfTurn},
                                     {u"turn_is_formatted"_s, formatted}})
        .toJson(QJsonDocument::Compact);
}

// A null text leaves the member out altogether, while an empty but non-null one would be written.
// The error and session messages rely on the first.
QByteArray elevenLabs(const QString& type, const QString& text = {})
{
    QJsonObject object{{u"message_type"_s, type}};
    if (!text.isNull())
        object.insert(u"text"_s, text);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A frame that is not a JSON object gives an empty object, so looking up a member in it is
// harmless and yields the default.
QJsonObject parsed(const QByteArray& frame) { return QJsonDocument::fromJson(frame).object(); }

class RealtimeTest : public TranscriptionTest
{
protected:
    void SetUp() override
    {
        TranscriptionTest::SetUp();
        const QString base = stream.baseURL().toString();
        env().set(u"MURNAVEL_ASSEMBLYAI_REALTIME_URL"_s, base + u"/aai"_s);
        env().set(u"MURNAVEL_ELEVENLABS_REALTIME_URL"_s, base + u"/el"_s);
    }

    // Returns a connected transcriber. With begin set to false the socket is open but the service
    // has not started the session, which is the state for tests of early closes.
    std::shared_ptr<AssemblyAIRealtimeTranscriber> assemblyAI(AssemblyAIRealtimeTranscriber::Auth auth =
                                                                   AssemblyAIRealtimeTranscriber::ApiKey{u"aai-key"_s},
                                                               bool begin = true)
    {
        auto t = AssemblyAIRealtimeTranscriber::make();
        // Connections from earlier in the test stay counted, so the wait is for one more than
        // before; stream.last() is then sure to be this transcriber's connection.
        const int before = stream.count();
        t->connect(auth, std::nullopt, AssemblyAIVoiceFocusMode::off, 0.5, false);
        EXPECT_TRUE(spinUntil([&] { return stream.count() == before + 1; }));
        if (begin) {
            stream.last().send(R"({"type":"Begin","id":"s1"})");
            EXPECT_TRUE(spinUntil([&] { return t->sessionStarted(); }));
        }
        return t;
    }

    // The same steps for the other service, whose session begins with a session_started message.
    // Without it, audio handed to the transcriber is queued.
    std::shared_ptr<ElevenLabsRealtimeTranscriber> elevenLabsStream(bool begin = true)
    {
        auto t = ElevenLabsRealtimeTranscriber::make();
        const int before = stream.count();
        t->connect(ElevenLabsRealtimeTranscriber::ApiKey{u"el-key"_s}, {});
        EXPECT_TRUE(spinUntil([&] { return stream.count() == before + 1; }));
        if (begin) {
            stream.last().send(elevenLabs(u"session_started"_s));
            EXPECT_TRUE(spinUntil([&] { return t->sessionStarted(); }));
        }
        return t;
    }

    // Sends a message and waits until the transcriber has handled it.
    template <class T>
    void sendAndWait(const std::shared_ptr<T>& t, const QByteArray& message, const std::function<bool()>& handled)
    {
        // Sending is asynchronous, so the caller supplies a condition that shows the effect. A
        // condition that is already true returns at once and proves nothing about the message.
        stream.last().send(message);
        EXPECT_TRUE(spinUntil(handled)) << message.constData();
    }

    // Moves the test clock and lets due timers run. The second pass picks up events that were
    // posted during the first.
    void advance(std::chrono::milliseconds by)
    {
        testplatform::clock().advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Call this between finish and advance: a timer armed after the clock has moved would count
    // from the new time and not fire when the test expects. The count is exact, so a finish with a
    // settle window running needs 2.
    static void waitForTimers(int count)
    {
        EXPECT_TRUE(spinUntil([&] { return testplatform::clock().activeTimerCount() == count; }));
    }

    StreamServer stream;
};

// --- Conversion and joining ---------------------------------------------------------------

TEST(RealtimeConversionTest, BuffersBecome16kMonoPCM)
{
    // A buffer without frames and a rate of zero or below have nothing that could be resampled,
    // and convert returns no value for them.
    RealtimeAudioConverter converter;
    EXPECT_FALSE(converter.convert(tone(48000, 2, 0, 440, 0.5f)));
    EXPECT_FALSE(converter.convert(tone(0, 1, 256, 440, 0.5f)));
    AudioBuffer badRate = tone(48000, 1, 256, 440, 0.5f);
    badRate.format.sampleRate = -1;
    EXPECT_FALSE(converter.convert(badRate));

    // Channels that sum above full scale are scaled so the loudest sample is exactly 1.
    const auto loud = StreamingResampler::monoMix(tone(48000, 2, 480, 100, 0.8f));
    // Two channels of 0.8 sum to 1.6 at the crest, and the whole mix is scaled down by that peak
    // instead of being clipped.
    float peak = 0;
    for (float s : loud)
        peak = std::max(peak, std::fabs(s));
    EXPECT_FLOAT_EQ(peak, 1.0f);
    const auto quiet = StreamingResampler::monoMix(tone(48000, 2, 480, 100, 0.2f));
    // 480 frames at 48 kHz hold one cycle of 100 Hz, so the crest is at a quarter of it, frame
    // 120. There 0.2 + 0.2 gives 0.4, which is below full scale.
    EXPECT_FLOAT_EQ(quiet[120], 0.4f);   // the sine's crest, summed and left alone

    // One second of a 440 Hz sine at 48 kHz in capture-sized buffers keeps its pitch.
    QByteArray out;
    // Eleven buffers of 4096 frames and a last one of 2944 make up the 48000. A refused buffer
    // would add a single "?" byte and upset the sample count.
    for (int offset = 0; offset < 48000; offset += 4096)
        out += converter.convert(tone(48000, 1, std::min(4096, 48000 - offset), 440, 0.5f, offset)).value_or("?");
    // The resampler holds back samples between calls; without the flush the end of the second
    // would be missing.
    out += converter.flush();
    const int samples = int(out.size() / 2);
    EXPECT_NEAR(samples, 16000, 2);
    const auto* pcm = reinterpret_cast<const qint16*>(out.constData());
    // A sine changes sign twice in a cycle, so 440 Hz over one second gives about 880 changes. A
    // jump at a buffer border or a wrong rate would alter the number.
    int crossings = 0;
    for (int i = 1; i < samples; ++i)
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            ++crossings;
    EXPECT_NEAR(crossings, 880, 3);
    qint16 maxSample = 0;
    // The first and last 100 samples are left out, as the filter has no full signal around it
    // there. In between, an amplitude of 0.5 is half of the 16-bit range, about 16384.
    for (int i = 100; i < samples - 100; ++i)
        maxSample = std::max(maxSample, pcm[i]);
    EXPECT_NEAR(maxSample, 16384, 200);
}

TEST(RealtimeJoinTest, JoinsPieces)
{
    struct Case
    {
        QStringList pieces;
        // Entry i tells whether piece i runs on into piece i + 1; a missing entry counts as false.
        // Running on removes the sentence end of the earlier piece, be it a full stop, an ellipsis
        // or "?!", but leaves a comma.
        QList<bool> merge;
        QString assemblyAI;
        QString elevenLabs;
    };
    const QList<Case> cases{
        {{u"Hello there."_s, u"How are you."_s}, {true, false}, u"Hello there how are you."_s, u"Hello there How are you."_s},
        {{u"Hello there."_s, u"How are you."_s}, {false, false}, u"Hello there. How are you."_s, u"Hello there. How are you."_s},
        {{u"Wait…"_s, u"Really?!"_s, u"Yes."_s}, {true, true}, u"Wait really yes."_s, u"Wait Really Yes."_s},
        {{u"So,"_s, u"I think so."_s}, {true}, u"So, I think so."_s, u"So, I think so."_s},
        {{u"Well."_s, u"I'm here."_s}, {true}, u"Well I'm here."_s, u"Well I'm here."_s},
        {{u"Well."_s, u"Iceland."_s}, {true}, u"Well iceland."_s, u"Well Iceland."_s},
        {{u"One."_s, u""_s, u" Two. "_s}, {}, u"One.   Two."_s, u"One.   Two."_s},
    };
    // In the last case the pieces are joined by single spaces and only the whole is trimmed: the
    // empty piece and the leading space of " Two. " account for the three spaces in the middle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces.join(u'|').toStdString());
        EXPECT_EQ(RealtimeJoin::join(c.pieces, c.merge, true), c.assemblyAI);
        EXPECT_EQ(RealtimeJoin::join(c.pieces, c.merge, false), c.elevenLabs);
    }
    EXPECT_EQ(RealtimeJoin::lowercasingLeadingWordIfSafe(u"NASA rocks"_s), u"nASA rocks"_s);
    EXPECT_EQ(RealtimeJoin::lowercasingLeadingWordIfSafe(u"I"_s), u"I"_s);
}

TEST(RealtimeSettingsTest, SettleWindowAndTimeOut)
{
    const QString key = u"murnavel.dictation.committedSettleWindow"_s;
    EXPECT_EQ(realtimeSettleWindow(), 200ms);
    // Values above 0 and up to 10 seconds are accepted. Anything else falls back to the default:
    // 11 gives 200 ms and is not cut down to 10 s.
    for (const auto& [stored, expected] : QList<std::pair<double, std::chrono::milliseconds>>{
             {0, 200ms}, {-1, 200ms}, {std::nan(""), 200ms}, {11, 200ms}, {0.5, 500ms}, {10, 10000ms}}) {
        testplatform::defaults().setValue(key, stored);
        EXPECT_EQ(realtimeSettleWindow(), expected) << stored;
    }
    // Unlike the settle window, the finish time-out is clamped: not-a-number and negative values
    // become 0, and a huge value becomes ten minutes.
    EXPECT_EQ(realtimeFinishTimeout(std::nan("")), 0ms);
    EXPECT_EQ(realtimeFinishTimeout(-3), 0ms);
    EXPECT_EQ(realtimeFinishTimeout(2.5), 2500ms);
    EXPECT_EQ(realtimeFinishTimeout(1e9), 600000ms);
}

// A waiting finish may be resumed from several threads, but its coroutine must continue exactly
// once. Twenty rounds raise the chance of meeting an unlucky interleaving.
TEST_F(RealtimeTest, FinishIsResumedOnceByRacingThreads)
{
    for (int round = 0; round < 20; ++round) {
        auto t = elevenLabsStream();
        auto outcome = start(t->finish(5));
        ASSERT_FALSE(outcome->done);
        std::atomic<bool> go = false;
        // Both threads spin on the flag so that they start as nearly together as possible, and
        // then make 100 calls between them for a single pending finish.
        auto racer = [&] {
            while (!go) {
            }
            for (int i = 0; i < 50; ++i)
                t->resumeFinalIfPending();
        };
        std::thread a(racer), b(racer);
        go = true;
        // The threads use the transcriber and the flag of this round by reference, so they have to
        // end before anything here goes out of scope.
        a.join();
        b.join();
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::deferToBatch(u"timeout, no committed transcript"_s));
        t->resumeFinalIfPending();   // after the resumption: nothing
        EXPECT_TRUE(t->isCancelled());
    }
}

// --- AssemblyAI ---------------------------------------------------------------------------

TEST_F(RealtimeTest, AssemblyAIQueryAndHeadersPerCredential)
{
    const QString base = stream.baseURL().toString();
    // The proxy address is given as http, yet the relay connection arrives at the WebSocket
    // server, so the transcriber changes the scheme itself.
    env().set(u"MURNAVEL_PROXY_BASE_URL"_s, QString(base).replace(u"ws://"_s, u"http://"_s) + u"/proxy"_s);
    // Key terms travel as one compact JSON array, with quotes inside a term escaped.
    const QString terms = uR"(["C++ & \"Qt\"","Zoë"])"_s;
    EXPECT_EQ(AssemblyAIRealtimeTranscriber::keytermsPrompt({u"C++ & \"Qt\""_s, u"Zoë"_s}), terms);
    EXPECT_EQ(AssemblyAIRealtimeTranscriber::keytermsPrompt({}), std::nullopt);
    const QByteArray common = "sample_rate=16000&encoding=pcm_s16le&format_turns=true&end_of_turn_confidence_threshold=0.7"
                              "&min_turn_silence=560&min_end_of_turn_silence_when_confident=560&max_turn_silence=2000";
    // The same array percent-encoded: a space is %20, a plus %2B so that it cannot be read as a
    // space, and the ë is its two UTF-8 bytes, %C3%AB.
    const QByteArray termsQuery = "&keyterms_prompt=%5B%22C%2B%2B%20%26%20%5C%22Qt%5C%22%22%2C%22Zo%C3%AB%22%5D";
    struct Case
    {
        AssemblyAIRealtimeTranscriber::Auth auth;
        QByteArray target;
        // Holds just the headers a credential brings along. A header not listed is compared as an
        // empty value, which also proves its absence for the token, whose credential goes in the
        // query.
        QHash<QByteArray, QByteArray> headers;
    };
    const QList<Case> cases{
        {AssemblyAIRealtimeTranscriber::ApiKey{u"aai-key"_s}, "/aai/v3/ws?" + common + termsQuery + "&voice_focus=near-field&voice_focus_threshold=1.0&redact_pii=true",
         {{"authorization", "aai-key"}}},
        {AssemblyAIRealtimeTranscriber::Token{u"t+k&n"_s}, "/aai/v3/ws?" + common + termsQuery + "&voice_focus=near-field&voice_focus_threshold=1.0&redact_pii=true&token=t%2Bk%26n",
         {}},
        {AssemblyAIRealtimeTranscriber::CloudRelay{u"id-token"_s},
         "/proxy/v1/realtime/assemblyai?" + common + termsQuery + "&voice_focus=near-field&voice_focus_threshold=1.0&redact_pii=true",
         {{"authorization", "Bearer id-token"}, {"x-murnavel-install", InstallID::value().toUtf8()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.constData());
        auto t = AssemblyAIRealtimeTranscriber::make();
        const int before = stream.count();
        t->connect(c.auth, terms, AssemblyAIVoiceFocusMode::nearField, 1.0, true);
        ASSERT_TRUE(spinUntil([&] { return stream.count() == before + 1; }));
        EXPECT_EQ(stream.last().target, c.target);
        for (const QByteArray& name : {QByteArray("authorization"), QByteArray("x-murnavel-install")})
            EXPECT_EQ(stream.last().headers.value(name), c.headers.value(name)) << name.constData();
        t->cancel();
    }
    // Neither a credential nor the server's address may show up in the log, whichever way of
    // signing in was used.
    for (const LogEntry& entry : LogStore::shared().recent())
        EXPECT_FALSE(entry.message.contains(u"aai-key") || entry.message.contains(u"id-token") ||
                     entry.message.contains(u"t+k&n") || entry.message.contains(u"127.0.0.1"))
            << entry.message.toStdString();
}

TEST_F(RealtimeTest, AssemblyAISendsFramesOf100msThenForceEndpointAndTerminate)
{
    auto t = assemblyAI();
    // The final turn is sent in reply to ForceEndpoint and not earlier, so finish really has to
    // wait for it. The terminating message gets no reply.
    stream.setReply([](StreamServer::Connection& c, const StreamServer::Frame& frame) {
        if (!frame.binary && frame.payload.contains("ForceEndpoint"))
            c.send(turn(0, u"Hello there."_s, true, true));
    });
    // A second converter fed with the same buffers gives the expected bytes. It keeps state
    // between calls, so it must see them in the same order and be flushed at the end as well.
    RealtimeAudioConverter reference;
    QByteArray expected;
    // Nine buffers of 4096 frames last 0.768 s, about 12288 samples or 24576 bytes after
    // conversion: seven frames of 3200 bytes and a rest of about 2176.
    for (int i = 0; i < 9; ++i) {
        const AudioBuffer buffer = tone(48000, 2, 4096, 300, 0.3f, i * 4096);
        t->appendBuffer(buffer);
        expected += reference.convert(buffer).value_or(QByteArray());
    }
    expected += reference.flush();
    const int rest = int(expected.size() % AssemblyAIRealtimeTranscriber::frameBytes);
    // Mirrors what is sent at the end: a rest shorter than the minimum frame is filled up with
    // silence, a longer one goes out as it is.
    if (rest > 0 && rest < AssemblyAIRealtimeTranscriber::minimumFrameBytes)
        expected.append(QByteArray(AssemblyAIRealtimeTranscriber::minimumFrameBytes - rest, '\0'));

    const auto outcome = start(t->finish(5));
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Hello there."_s));
    ASSERT_TRUE(spinUntil([&] { return stream.last().closed; }));
    // 1001 is the WebSocket code for an endpoint that is going away.
    EXPECT_EQ(stream.last().closeCode, 1001);

    const auto& frames = stream.last().frames;
    QByteArray sent;
    // The last two frames are the text messages, so the loop covers the audio. Of that, the final
    // frame may be shorter or longer than 100 ms and is exempt from the exact size of 3200 bytes.
    for (int i = 0; i < frames.size() - 2; ++i) {
        ASSERT_TRUE(frames[i].binary) << i;
        const auto size = frames[i].payload.size();
        EXPECT_TRUE(size >= 1600 && size <= 32000) << size;
        if (i < frames.size() - 3)
            EXPECT_EQ(size, 3200);
        sent += frames[i].payload;
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(stream.last().texts(), (QList<QByteArray>{R"({"type":"ForceEndpoint"})", R"({"type":"Terminate"})"}));
}

TEST_F(RealtimeTest, AssemblyAIMergesTurnsThatFollowWithin1500ms)
{
    struct Case
    {
        // Time on the test clock between the end of the first turn and the start of the second.
        // Below 1500 ms the two are one sentence, above it the full stop and the capital stay.
        std::chrono::milliseconds gap;
        bool unformattedFirst;   // the service's unformatted end of turn, then the formatted one
        QString second;
        QString joined;
    };
    const QList<Case> cases{
        {1200ms, false, u"How are you?"_s, u"Hello there how are you?"_s},
        {1200ms, true, u"How are you?"_s, u"Hello there how are you?"_s},
        {1200ms, false, u"I think so."_s, u"Hello there I think so."_s},
        {1600ms, false, u"How are you?"_s, u"Hello there. How are you?"_s},
        {1600ms, true, u"How are you?"_s, u"Hello there. How are you?"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.toStdString());
        auto t = assemblyAI();
        // Counts callbacks so that the test can wait for messages which leave the committed text
        // unchanged. After the open turn it stands at 2, or at 3 if an unformatted end of turn
        // came first.
        std::atomic<int> partials = 0;
        t->setOnPartial([&](const QString&) { ++partials; });
        // Ends a turn, first in the raw form if the case asks for it: "Hello there." is then
        // preceded by "hello there". Both forms carry the same turn number, so the second replaces
        // the first.
        auto commit = [&](int order, const QString& text) {
            if (c.unformattedFirst) {
                sendAndWait(t, turn(order, text.toLower().chopped(1), true, false), [&] { return t->joinedTranscript().contains(text.toLower().chopped(1)); });
            }
            sendAndWait(t, turn(order, text, true, true), [&] { return t->joinedTranscript().contains(text.chopped(1)); });
        };
        commit(0, u"Hello there."_s);
        advance(c.gap);
        // With format_turns the open turn comes formatted too; it commits nothing.
        sendAndWait(t, turn(1, c.second.left(3), false, true), [&] { return partials >= (c.unformattedFirst ? 3 : 2); });
        // Words of a turn that is still open may reach the partial callback but must not enter the
        // committed transcript.
        EXPECT_FALSE(t->joinedTranscript().contains(c.second.left(3), Qt::CaseInsensitive));
        const int before = partials;
        stream.last().send(turn(1, c.second, true, true));
        ASSERT_TRUE(spinUntil([&] { return partials > before; }));
        EXPECT_EQ(t->joinedTranscript(), c.joined);
        // A late unformatted end of turn never replaces the formatted text.
        stream.last().send(turn(1, u"something else"_s, true, false));
        // The late message still triggers the callback, which shows that it was handled before the
        // text is compared again.
        ASSERT_TRUE(spinUntil([&] { return partials > before + 1; }));
        EXPECT_EQ(t->joinedTranscript(), c.joined);
        t->cancel();
    }
}

TEST_F(RealtimeTest, AssemblyAIOutcomes)
{
    {
        SCOPED_TRACE("the open turn is only the fallback");
        auto t = assemblyAI();
        std::atomic<bool> seen = false;
        t->setOnPartial([&](const QString&) { seen = true; });
        const auto outcome = start(t->finish(2));
        sendAndWait(t, turn(0, u"Partial words"_s, false, true), [&] { return seen.load(); });
        // The single timer is the time-out of finish; it has to be running before the two seconds
        // pass.
        waitForTimers(1);
        advance(2000ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        // Nothing was committed, so the words of the open turn are better than no transcript at
        // all.
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Partial words"_s));
    }
    {
        SCOPED_TRACE("an open turn is never joined to the committed ones");
        auto t = assemblyAI();
        sendAndWait(t, turn(0, u"Hello."_s, true, true), [&] { return !t->joinedTranscript().isEmpty(); });
        // Longer than the 1500 ms merge window, so the next turn counts as a sentence of its own.
        advance(2000ms);
        std::atomic<bool> seen = false;
        t->setOnPartial([&](const QString&) { seen = true; });
        sendAndWait(t, turn(1, u"and more"_s, false, true), [&] { return seen.load(); });
        const auto outcome = start(t->finish(2));
        waitForTimers(1);
        advance(2000ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        // As soon as there is committed text, the time-out returns that alone; "and more" is
        // dropped.
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Hello."_s));
    }
    {
        SCOPED_TRACE("the latest turn already ended: finish resumes at once");
        auto t = assemblyAI();
        sendAndWait(t, turn(0, u"Done."_s, true, true), [&] { return !t->joinedTranscript().isEmpty(); });
        // The clock is not moved here, so an outcome within a 30 s time-out shows that finish did
        // not wait.
        const auto outcome = start(t->finish(30));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Done."_s));
    }
    {
        SCOPED_TRACE("error frame");
        auto t = assemblyAI();
        sendAndWait(t, R"({"type":"Error","error":"Audio duration is too short"})", [&] { return t->failureMessage().has_value(); });
        const auto outcome = start(t->finish(30));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::failed(u"Audio duration is too short"_s));
    }
    {
        // The speech after the cut never reached the service: the committed start is no
        // transcript, the recording must be uploaded.
        SCOPED_TRACE("a connection dropped while speaking fails, whatever was committed");
        // Both states before the cut are tried, because an ended turn would otherwise let finish
        // resume with the text "Hello." as if it were complete.
        for (const bool latestTurnEnded : {true, false}) {
            SCOPED_TRACE(latestTurnEnded);
            auto t = assemblyAI();
            std::atomic<int> seen = 0;
            t->setOnPartial([&](const QString&) { ++seen; });
            sendAndWait(t, turn(0, u"Hello."_s, true, true), [&] { return seen == 1; });
            if (!latestTurnEnded)
                sendAndWait(t, turn(1, u"and then"_s, false, true), [&] { return seen == 2; });
            // The drop comes before finish and so counts as a failure. After finish, with the
            // final turn received, it would not.
            stream.drop();
            ASSERT_TRUE(spinUntil([&] { return t->failureMessage().has_value(); }));
            const auto outcome = start(t->finish(30));
            ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
            EXPECT_EQ(outcome->value->kind, RealtimeOutcome::Kind::failed);
            // A lost connection is not a usage limit and must not be reported as one.
            EXPECT_FALSE(t->limitKind());
        }
    }
    {
        SCOPED_TRACE("a connection dropped after the final turn keeps the text");
        auto t = assemblyAI();
        sendAndWait(t, turn(0, u"Kept."_s, true, true), [&] { return !t->joinedTranscript().isEmpty(); });
        advance(2000ms);
        std::atomic<bool> seen = false;
        t->setOnPartial([&](const QString&) { seen = true; });
        sendAndWait(t, turn(1, u"and all"_s, false, true), [&] { return seen.load(); });
        const auto outcome = start(t->finish(30));
        // Waiting for ForceEndpoint proves that finish is already pending when the last turn and
        // the drop arrive.
        ASSERT_TRUE(spinUntil([&] { return stream.last().texts().contains(R"({"type":"ForceEndpoint"})"); }));
        // The turn goes out ahead of the drop on the same connection, so the transcriber sees the
        // final text first and the outcome is complete.
        stream.last().send(turn(1, u"And all."_s, true, true));
        stream.drop();
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Kept. And all."_s));
    }
    {
        SCOPED_TRACE("no socket");
        // The transcriber is never connected; finish then fails without waiting and also leaves
        // the object cancelled.
        auto t = AssemblyAIRealtimeTranscriber::make();
        const auto outcome = settle(t->finish(5));
        EXPECT_EQ(*outcome.value, RealtimeOutcome::failed(u"realtime socket unavailable at finish"_s));
        EXPECT_TRUE(t->isCancelled());
    }
}

TEST_F(RealtimeTest, AssemblyAIRefusedHandshakes)
{
    // A plain HTTP server answers the upgrade with 401, as the relay does for a lost sign-in.
    server.answerAll(401, R"({"error":"auth_required"})");
    // Replaces the addresses from SetUp, so the handshakes go to the HTTP server and not to the
    // stream server.
    const QString http = server.baseURL().toString();
    env().set(u"MURNAVEL_PROXY_BASE_URL"_s, http + u"/proxy"_s);
    env().set(u"MURNAVEL_ASSEMBLYAI_REALTIME_URL"_s, QString(http).replace(u"http://"_s, u"ws://"_s) + u"/aai"_s);
    struct Case
    {
        AssemblyAIRealtimeTranscriber::Auth auth;
        QString path;
        RealtimeOutcome::Kind kind;
    };
    const QList<Case> cases{
        {AssemblyAIRealtimeTranscriber::CloudRelay{u"old-token"_s}, u"/proxy/v1/realtime/assemblyai"_s, RealtimeOutcome::Kind::relayRejected},
        {AssemblyAIRealtimeTranscriber::ApiKey{u"bad-key"_s}, u"/aai/v3/ws"_s, RealtimeOutcome::Kind::failed},
        {AssemblyAIRealtimeTranscriber::Token{u"used-token"_s}, u"/aai/v3/ws"_s, RealtimeOutcome::Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const int before = server.count();
        auto t = AssemblyAIRealtimeTranscriber::make();
        t->connect(c.auth, std::nullopt, AssemblyAIVoiceFocusMode::off, 0.5, false);
        ASSERT_TRUE(spinUntil([&] { return t->failureMessage().has_value(); }));
        // One request per case: a refused handshake is not repeated.
        ASSERT_EQ(server.count(), before + 1);
        EXPECT_EQ(server.requests().last().path(), c.path);
        // The status is recovered from the text of the failure message, so the wording of that
        // message and this parser have to change together.
        EXPECT_EQ(RealtimeSocket::handshakeStatus(*t->failureMessage()), 401) << t->failureMessage()->toStdString();
        const auto outcome = start(t->finish(30));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->value->kind, c.kind);
        // All three get the same 401, but only for the relay does it mean that the sign-in was
        // lost. A refused key or token stays an ordinary failure.
        if (c.kind == RealtimeOutcome::Kind::relayRejected)
            EXPECT_EQ(*outcome->value, RealtimeOutcome::relayRejected(DictationFailureKind::authRequired, {}));
    }
}

// A close without a reason is told in words of what happened, never as a plain "code 1000".
TEST_F(RealtimeTest, ClosesWithoutAReasonSayWhatHappened)
{
    struct Case
    {
        const char* name;
        // Decides which of the two sentences applies: a service that never answered has refused
        // the stream, one that had begun broke it off.
        bool begin;   // the service answered before closing
        QWebSocketProtocol::CloseCode code;
        QString failure;
    };
    const QList<Case> cases{
        {"closed before any answer", false, QWebSocketProtocol::CloseCodeNormal,
         u"The speech service refused the stream: it closed the connection without answering."_s},
        {"closed mid-stream", true, QWebSocketProtocol::CloseCodePolicyViolated,
         u"The speech service closed the connection before the dictation was finished (code 1008)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = assemblyAI(AssemblyAIRealtimeTranscriber::ApiKey{u"aai-key"_s}, c.begin);
        // Audio arrives only once the client holds the connection as open.
        t->appendBuffer(tone(16000, 1, 3200, 440, 0.3F));
        ASSERT_TRUE(spinUntil([&] { return !stream.last().binaries().isEmpty(); }));
        // Closed from the server's side and with a code alone. The normal code 1000 is left out of
        // the first message, whereas 1008 is named in the second.
        stream.last().socket->close(c.code);
        ASSERT_TRUE(spinUntil([&] { return t->failureMessage().has_value(); }));
        EXPECT_EQ(*t->failureMessage(), c.failure);
        t->cancel();
    }
}

TEST_F(RealtimeTest, AssemblyAIRawMessagesOnlyWithPilotDebugAndPrivate)
{
    // The run without the variable has to come first, since it is not removed again once set.
    for (const bool debug : {false, true}) {
        LogStore::shared().clear();
        if (debug)
            env().set(u"AAI_PILOT_DEBUG"_s, u"1"_s);
        auto t = assemblyAI();
        sendAndWait(t, turn(0, u"Secret words."_s, true, true), [&] { return !t->joinedTranscript().isEmpty(); });
        t->cancel();
        int raw = 0;
        for (const LogEntry& entry : LogStore::shared().recent()) {
            // Holds in the debug run too: the raw entry exists, but its message text does not
            // reveal what was said.
            EXPECT_FALSE(entry.message.contains(u"Secret")) << entry.message.toStdString();
            if (entry.category == u"dictation-realtime-pilot-aai-raw") {
                ++raw;
                EXPECT_EQ(entry.level, LogLevel::Debug);
            }
        }
        // Two messages came in, the Begin from the helper and the turn, and each gives one raw
        // entry when debugging is on.
        EXPECT_EQ(raw, debug ? 2 : 0);
    }
}

// --- ElevenLabs -----------------------------------------------------------------------------

TEST_F(RealtimeTest, ElevenLabsQueryKeytermsAndHeaders)
{
    ElevenLabsSTTRequestOptions options;
    options.languageCode = u"de"_s;
    options.enableLogging = false;
    // The limit is 20 characters: the first term has exactly 20 and is kept, the second has 21 and
    // is left out, not shortened.
    options.keyterms = {u"exactly twenty chars"_s, u"twenty-one characters"_s, u"C++ & \"Qt\""_s};
    for (int i = 0; i < 60; ++i)
        options.keyterms.append(u"term%1"_s.arg(i));
    QByteArray keyterms = "&keyterms=exactly%20twenty%20chars&keyterms=C%2B%2B%20%26%20%22Qt%22";
    // At most 50 terms are sent. Two of the first three pass the length check, so 48 of the 60
    // numbered ones fit, term0 to term47.
    for (int i = 0; i < 48; ++i)
        keyterms += "&keyterms=term" + QByteArray::number(i);
    const QByteArray common = "model_id=scribe_v2_realtime&audio_format=pcm_16000&commit_strategy=vad"
                              "&vad_silence_threshold_secs=0.35&min_silence_duration_ms=250&min_speech_duration_ms=100"
                              "&language_code=de&enable_logging=false";
    for (const bool withKey : {true, false}) {
        auto t = ElevenLabsRealtimeTranscriber::make();
        const int before = stream.count();
        if (withKey)
            t->connect(ElevenLabsRealtimeTranscriber::ApiKey{u"el-key"_s}, options);
        else
            t->connect(ElevenLabsRealtimeTranscriber::Token{u"sut_1+2"_s}, options);
        ASSERT_TRUE(spinUntil([&] { return stream.count() == before + 1; }));
        EXPECT_EQ(stream.last().target, "/el/v1/speech-to-text/realtime?" + common + keyterms + (withKey ? "" : "&token=sut_1%2B2"));
        // The key goes in a header and the token at the end of the query; with a token the header
        // has to be missing, which reads as an empty value.
        EXPECT_EQ(stream.last().headers.value("xi-api-key"), withKey ? "el-key" : "");
        t->cancel();
    }
}

TEST_F(RealtimeTest, ElevenLabsQueuesAudioUntilTheSessionStarts)
{
    auto t = elevenLabsStream(false);
    // Answers the commit message and nothing else, so the transcript cannot arrive before all the
    // queued audio has been sent.
    stream.setReply([](StreamServer::Connection& c, const StreamServer::Frame& frame) {
        if (parsed(frame.payload).value(u"commit").toBool())
            c.send(elevenLabs(u"committed_transcript"_s, u"Queued words."_s));
    });
    RealtimeAudioConverter reference;
    QList<QByteArray> chunks;
    // Buffers of 10 ms, about 15 s in all, handed over while the session has not started. That is
    // meant to exceed the queue's limit, so the oldest chunks are lost.
    for (int i = 0; i < 1502; ++i) {
        const AudioBuffer buffer = tone(48000, 1, 480, 300, 0.3f, i * 480);
        t->appendBuffer(buffer);
        const QByteArray bytes = reference.convert(buffer).value_or(QByteArray());
        // A conversion may yield no bytes yet while the resampler gathers input; such a buffer
        // makes no chunk and takes no place in the queue.
        if (!bytes.isEmpty())
            chunks.append(bytes.toBase64());
    }
    const QByteArray rest = reference.flush();
    if (!rest.isEmpty())
        chunks.append(rest.toBase64());
    while (chunks.size() > ElevenLabsRealtimeTranscriber::maxPendingChunks)
        chunks.removeFirst();   // the oldest give way

    // Finish is called while the session is still not open, so the commit has to wait behind the
    // queued audio. The session starts only after the timer shows that finish is waiting.
    const auto outcome = start(t->finish(5));
    waitForTimers(1);
    stream.last().send(elevenLabs(u"session_started"_s));
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"Queued words."_s));

    const QList<QByteArray> texts = stream.last().texts();
    // One message more than there are chunks: the commit, which comes last.
    ASSERT_EQ(texts.size(), chunks.size() + 1);
    for (int i = 0; i < chunks.size(); ++i) {
        const QJsonObject chunk = parsed(texts[i]);
        ASSERT_EQ(chunk, (QJsonObject{{u"message_type"_s, u"input_audio_chunk"_s},
                                      {u"audio_base_64"_s, QString::fromLatin1(chunks[i])},
                                      {u"commit"_s, false},
                                      {u"sample_rate"_s, 16000}}))
            << i;
    }
    EXPECT_EQ(parsed(texts.last()), (QJsonObject{{u"message_type"_s, u"input_audio_chunk"_s},
                                                 {u"audio_base_64"_s, u""_s},
                                                 {u"commit"_s, true},
                                                 {u"sample_rate"_s, 16000}}));
    // This service takes audio as base64 inside JSON, so no binary frame may appear.
    EXPECT_TRUE(stream.last().binaries().isEmpty());
}

TEST_F(RealtimeTest, ElevenLabsFinishDecisions)
{
    const QString partial100 = QString(100, u'w');
    {
        SCOPED_TRACE("85 of 100 characters cover the utterance: at once");
        auto t = elevenLabsStream();
        // The condition is already true, so this does not wait. The order on the socket still
        // brings the partial text in before the committed one sent below.
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, partial100), [] { return true; });
        const auto outcome = start(t->finish(5));
        // At 85 percent of the longest partial text the commit counts as the whole utterance, and
        // finish returns with the clock standing still.
        stream.last().send(elevenLabs(u"committed_transcript"_s, QString(85, u'x')));
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->value->kind, RealtimeOutcome::Kind::transcript);
    }
    {
        SCOPED_TRACE("84 do not: one settle window later");
        auto t = elevenLabsStream();
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, partial100), [] { return true; });
        const auto outcome = start(t->finish(5));
        stream.last().send(elevenLabs(u"committed_transcript"_s, QString(84, u'x')));
        // Two timers: the time-out of finish and the settle window that the short commit has
        // opened for a possible further segment.
        waitForTimers(2);
        EXPECT_FALSE(outcome->done);
        advance(200ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(QString(84, u'x')));
    }
    {
        SCOPED_TRACE("the trailing phrase is committed on release");
        auto t = elevenLabsStream();
        sendAndWait(t, elevenLabs(u"committed_transcript"_s, u"First part."_s), [&] { return !t->joinedTranscript().isEmpty(); });
        // Beyond the 1500 ms merge window, so the first segment keeps its full stop in the joined
        // text.
        advance(2000ms);
        std::atomic<bool> seen = false;
        t->setOnPartial([&](const QString&) { seen = true; });
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, u"Second"_s), [&] { return seen.load(); });
        const auto outcome = start(t->finish(5));
        stream.last().send(elevenLabs(u"committed_transcript"_s, u"Second part."_s));
        waitForTimers(2);
        advance(200ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::transcript(u"First part. Second part."_s));
    }
    {
        SCOPED_TRACE("the trailing phrase never comes");
        auto t = elevenLabsStream();
        sendAndWait(t, elevenLabs(u"committed_transcript"_s, u"First part."_s), [&] { return !t->joinedTranscript().isEmpty(); });
        std::atomic<bool> seen = false;
        t->setOnPartial([&](const QString&) { seen = true; });
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, u"Second"_s), [&] { return seen.load(); });
        const auto outcome = start(t->finish(5));
        // One timer, the time-out alone: no segment was committed after the release, so no settle
        // window is running.
        waitForTimers(1);
        advance(5000ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        // "First part." is known to be incomplete, because a partial text followed it. It is
        // therefore not handed out, and the recording goes to the batch transcriber instead.
        EXPECT_EQ(*outcome->value, RealtimeOutcome::deferToBatch(u"trailing phrase never committed"_s));
    }
    {
        SCOPED_TRACE("never started: at most 3 s");
        auto t = elevenLabsStream(false);
        const auto outcome = start(t->finish(5));
        waitForTimers(1);
        // The caller allows 5 s, but a session that has not started is given up after 3 s: still
        // waiting at 2.9 s, over at 3.0 s.
        advance(2900ms);
        EXPECT_FALSE(outcome->done);
        advance(100ms);
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::deferToBatch(u"timeout, no committed transcript"_s));
    }
}

TEST_F(RealtimeTest, ElevenLabsMergesSegmentsAndKeepsTheCapital)
{
    for (const auto& [gap, joined] : QList<std::pair<std::chrono::milliseconds, QString>>{
             {1200ms, u"Hello there How are you?"_s}, {1600ms, u"Hello there. How are you?"_s}}) {
        auto t = elevenLabsStream();
        sendAndWait(t, elevenLabs(u"committed_transcript"_s, u"Hello there."_s), [&] { return !t->joinedTranscript().isEmpty(); });
        // The gap runs to the first partial text of the next segment, not to its commit. In the
        // first case the commit comes 2200 ms after the previous one, yet the segments still merge
        // because speech resumed after 1200 ms.
        advance(gap);
        std::atomic<int> partials = 0;
        t->setOnPartial([&](const QString&) { ++partials; });
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, u"How"_s), [&] { return partials == 1; });
        advance(1000ms);
        sendAndWait(t, elevenLabs(u"partial_transcript"_s, u"How are"_s), [&] { return partials == 2; });
        // "Hello there." has 12 characters, so a length above 14 means that the second segment has
        // been added.
        sendAndWait(t, elevenLabs(u"committed_transcript"_s, u"How are you?"_s), [&] { return t->joinedTranscript().size() > 14; });
        EXPECT_EQ(t->joinedTranscript(), joined);
        t->cancel();
    }
}

TEST_F(RealtimeTest, ElevenLabsFailures)
{
    {
        SCOPED_TRACE("rate_limited without an error member");
        auto t = elevenLabsStream();
        sendAndWait(t, elevenLabs(u"rate_limited"_s), [&] { return t->failureMessage().has_value(); });
        const auto outcome = settle(t->finish(5));
        // With no error text in the message, its type serves as the reason.
        EXPECT_EQ(*outcome.value, RealtimeOutcome::failed(u"rate_limited"_s));
    }
    {
        SCOPED_TRACE("an error during the wait");
        auto t = elevenLabsStream();
        // Finish is already waiting here, so the error has to end the wait by itself; the clock is
        // not moved.
        const auto outcome = start(t->finish(5));
        stream.last().send(R"({"message_type":"auth_error","error":"invalid key"})");
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(*outcome->value, RealtimeOutcome::failed(u"invalid key"_s));
    }
    {
        SCOPED_TRACE("a dropped connection");
        auto t = elevenLabsStream();
        const auto outcome = start(t->finish(5));
        stream.drop();
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        EXPECT_EQ(outcome->value->kind, RealtimeOutcome::Kind::failed);
    }
    {
        SCOPED_TRACE("cancel before connect opens nothing");
        auto t = ElevenLabsRealtimeTranscriber::make();
        // Cancelling twice must do no harm, and it must also bar a later connect from opening a
        // socket. The reason given by finish then says that there never was one.
        t->cancel();
        t->cancel();
        t->connect(ElevenLabsRealtimeTranscriber::ApiKey{u"el-key"_s}, {});
        const auto outcome = settle(t->finish(5));
        EXPECT_EQ(*outcome.value, RealtimeOutcome::failed(u"no socket (connect never ran)"_s));
    }
}

} // namespace
