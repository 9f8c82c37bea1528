/*
 * Runs a dictation session from key press to transcript with scripted streams, tokens and uploads.
 * SetUp fills a services struct whose lambdas read the fixture's fields when they are called, and
 * session() builds the session from it on first use, which leaves a test room to change services
 * before that. dictate() then performs the two presses and settleFinish() waits for the
 * asynchronous end, after which the test looks at the recorded streams, routes, requests and
 * insertions.
 */
#include "dictationsessionfixture.h"

#include "platform/defaultsstore.h"
#include "platform/log.h"
#include "platform/service.h"
#include "typing/controllerdictationinsert.h"
#include "support/loopbackserver.h"

#include <cmath>
#include <cstdio>

namespace {

// A 440 Hz sine at 0.3 of full scale. The sample count is truncated to a whole number: 0.5 s gives
// 48000 * 0.5 = 24000 samples.
AudioBuffer tone(double seconds)
{
    AudioBuffer buffer{{48000, 1}, {}};
    const int frames = int(48000 * seconds);
    buffer.samples.resize(std::size_t(frames));
    for (int i = 0; i < frames; ++i)
        buffer.samples[std::size_t(i)] = 0.3F * float(std::sin(2 * M_PI * 440 * i / 48000.0));
    return buffer;
}

// The token is copied when the fetch starts, so changing the fixture's token while a fetch is held
// does not change that fetch's answer. The routes list is reached by pointer and must outlive the
// wait.
QCoro::Task<std::optional<QString>> answerToken(QStringList* routes, std::optional<ResumeOnce<bool>> gate,
                                                std::optional<QString> token, QString route)
{
    // Recorded ahead of the gate, so a test can see that a fetch has started while it is still
    // held.
    routes->append(route);
    if (gate) {
        const bool released = co_await *gate;
        (void)released;
    }
    co_return token;
}

QCoro::Task<std::optional<QString>> answerIDToken(std::optional<QString> token)
{
    co_return token;
}

// Unlike the token, the answer and the error are read after the hold, so a test may set them while
// the upload waits. With no error set, answer must hold a value, because it is dereferenced.
QCoro::Task<QString> answerBatch(std::shared_ptr<FakeBatch> batch, TranscriptionDispatch::Request request)
{
    batch->requests.append(request);
    if (batch->hold) {
        const bool released = co_await batch->release;
        (void)released;
    }
    // Checked after the hold, so a cancellation made while the upload waited wins over both the
    // scripted error and the answer.
    request.cancel.throwIfCancelled();
    if (batch->error)
        std::rethrow_exception(batch->error);
    // Reported only on the way to an answer; a cancelled or failing upload names no engine.
    if (request.onEngineUsed)
        request.onEngineUsed(request.engine);
    const QString answer = *batch->answer;   // a copy: co_return would move from the member
    co_return answer;
}

} // namespace

// Nothing is awaited here, so the count and the timeout are already recorded when the call
// returns.
QCoro::Task<RealtimeOutcome> FakeDictationStream::finish(double timeoutSeconds)
{
    ++finishes;
    finishTimeout = timeoutSeconds;
    co_return outcome;
}

void DictationSessionTest::SetUp()
{
    TypingTest::SetUp();
    desktop = std::make_shared<FakeDesktop>(100);
    // One desktop serves both interfaces, so the focus set below is what the reader sees through
    // either.
    platform::install<Accessibility>(desktop);
    platform::install<Workspace>(desktop);
    const auto editor = desktop->addApplication(200, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    editorField = desktop->addTextField(desktop->addWindow(editor, QStringLiteral("Notes")), {}, QStringLiteral("Dear "));
    desktop->focus(editorField);
    reader = std::make_unique<FocusedAppReader>();
    backend->setMicrophone(tone(0.5));
    history = std::make_unique<TranscriptionHistoryStore>();

    services.reader = reader.get();
    services.recorder = std::make_shared<DictationRecorder>(backend);
    services.makeStream = [this](DictationEngine engine) -> std::shared_ptr<DictationStream> {
        // An engine without a realtime stream gets null and adds nothing to streams, so
        // lastStream() stays at the previous one.
        if (!DictationEngines::hasRealtimeStream(engine))
            return nullptr;
        auto stream = std::make_shared<FakeDictationStream>(engine == DictationEngine::assemblyAI
                                                                ? DictationStream::Kind::assemblyAI
                                                                : DictationStream::Kind::elevenLabs);
        streams.append(stream);
        return stream;
    };
    services.fetchToken = [this](QString route) {
        std::optional<ResumeOnce<bool>> gate;
        // Read once per fetch: clearing holdTokens later does not release fetches that already
        // wait. Those are released through their entry in tokenGates.
        if (holdTokens) {
            gate = ResumeOnce<bool>();
            tokenGates.append(*gate);
        }
        return answerToken(&tokenRoutes, gate, token, std::move(route));
    };
    services.signedIn = [this] { return signedIn; };
    services.validIDToken = [this] { return answerIDToken(idToken); };
    services.transcribeBatch = [this](TranscriptionDispatch::Request request) {
        return answerBatch(batch, std::move(request));
    };
    services.recordFunnelStep = [this](SignInFunnel::Step step) { steps.append(step); };
    services.microphoneStatus = [] { return 3; };
    services.vocabulary = vocabulary.get();
    services.announce = [this](const QString& text) { announcements.append(text); };
    services.applyDictationTranscript = [this](const DictationTranscriptInsertion& insertion) {
        insertions.append(insertion);
    };
    services.forgetLearnedWord = [this](const QString& word) { forgotten.append(word); };
}

void DictationSessionTest::TearDown()
{
    // A failed test prints the dictation entries found among the 60 latest log entries, before the
    // base class tears down.
    if (HasFailure()) {
        for (const LogEntry& entry : LogStore::shared().recent(60))
            if (entry.category.startsWith(u"dictation"))
                std::fprintf(stderr, "log %s: %s\n", qPrintable(entry.category), qPrintable(entry.message));
    }
    // The session was built on the controller, so it goes before the base class cleans up.
    m_session.reset();
    TypingTest::TearDown();
}

DictationSession& DictationSessionTest::session()
{
    // A recorder that a test put into services is replaced here; other changes to services made
    // before this point are kept.
    if (!m_session) {
        // A fresh microphone per session: the fake plays its audio once.
        services.recorder = std::make_shared<DictationRecorder>(backend);
        // The history records go through the insertion side's writer, named as the app names them.
        MurnavelController::DictationServices& insertion = controller().dictationServices();
        insertion.history = history.get();
        insertion.transcriptTargetName = &DictationSession::transcriptTargetName;
        m_session = std::make_unique<DictationSession>(controller(), services);
    }
    return *m_session;
}

// The microphone's audio is delivered in one go before the clock moves, so `speaking` sets how
// long the dictation lasts and not how much audio it has. A failed ASSERT_TRUE leaves only this
// helper; the calling test goes on.
void DictationSessionTest::dictate(std::chrono::milliseconds speaking)
{
    session().dictationToggle();
    ASSERT_TRUE(session().elevenLabsDictationRecording());
    backend->lastEngine()->deliverAll();
    advance(speaking);
    session().dictationToggle();
}

void DictationSessionTest::settleFinish()
{
    spinUntil([this] { return !session().finishRunning(); });
}

void DictationSessionTest::setEngine(QStringView raw)
{
    // The string is stored unchecked, so a test can also set a value that names no engine.
    platform::service<DefaultsStore>().setValue(DictationEngines::defaultsKey.toString(), raw.toString());
}
