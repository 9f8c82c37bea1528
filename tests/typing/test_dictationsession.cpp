/*
 * Runs a dictation session against the fixture's fakes and checks what presses, timeouts and
 * failures leave behind. A typical test picks an engine, presses the toggle, has the fake recorder
 * deliver audio, moves time with advance, presses again, and lets settleFinish end the finish
 * before it reads insertions, batch requests and history records. Where an answer must still be on
 * its way, the test holds the upload or the token and releases it by hand, so a late answer lands
 * at a chosen moment. Table-driven tests mostly reset m_session for each row, so that session()
 * builds a new one under that row's settings, and clear the lists that outlive a session.
 */
#include "dictationsessionfixture.h"

#include "ai/dictationpolishservice.h"
#include "ai/speculativepolishcache.h"
#include "platform/audiotempfolder.h"
#include "platform/defaultsstore.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "settings/userpreferences.h"
#include "support/loopbackserver.h"
#include "transcription/transcriptionerrors.h"
#include "typing/controllerdictationinsert.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using Type = DictationStream::Credential::Type;

namespace {

// Gives the audio path of the newest upload, or an empty string when there was none, because
// last() must not be called on an empty list.
QString recordingOf(const QList<TranscriptionDispatch::Request>& requests)
{
    return requests.isEmpty() ? QString() : requests.last().recording;
}

// The blocking polish insertion falls back on: records each call and answers with a fixed text.
class CountingPolish : public DictationPolishService
{
public:
    // One entry per call, so the size tells how often the blocking polish ran.
    QStringList texts;
    // There is no co_await inside, so the task is complete by the time the caller awaits it and
    // the test needs no release step for it.
    QCoro::Task<std::optional<QString>> polish(QString transcript, double, QStringList, VibeTone, PolishIntensity,
                                               CancellationRef) override
    {
        texts << transcript;
        co_return QStringLiteral("blocking result");
    }
};

} // namespace

// --- The state table through the toggle ----------------------------------------------------------

TEST_F(DictationSessionTest, TogglesThroughRecordingTranscribingStallAndCancel)
{
    // Groq opens no stream, so the finish has to go through the batch upload, which the next line
    // can hold back.
    setEngine(u"groq");
    // The upload stays pending until release is resumed, which keeps the session in the
    // transcribing state for the checks below.
    batch->hold = true;
    dictate(2s);
    EXPECT_FALSE(session().elevenLabsDictationRecording());
    EXPECT_TRUE(session().dictationTranscribing());
    ASSERT_EQ(batch->requests.size(), 1);
    // The path is noted now, while the file exists, so that its deletion can be checked after the
    // finish has ended.
    const QString recording = recordingOf(batch->requests);
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_EQ(batch->requests.last().engine, DictationEngine::groq);

    // Not yet stalled: a press changes nothing.
    advance(7999ms);
    // The 2 s of speaking do not count: the stall clock starts at the second press, and 7999 ms is
    // one short of 8000 ms.
    EXPECT_FALSE(session().dictationTranscribingStalled());
    session().dictationToggle();
    EXPECT_TRUE(session().dictationTranscribing());
    EXPECT_EQ(batch->requests.size(), 1);

    // Stalled 8 s after the press ended: a press abandons, archiving the recording.
    advance(1ms);
    EXPECT_TRUE(session().dictationTranscribingStalled());
    session().dictationToggle();
    EXPECT_FALSE(session().dictationTranscribing());
    EXPECT_FALSE(session().dictationTranscribingStalled());
    // A cancel by the user shows no failure pill, although the history record below does carry a
    // failure reason.
    EXPECT_FALSE(session().dictationFailure());
    ASSERT_EQ(history->records().size(), 1);
    const TranscriptionRecord record = history->records().first();
    EXPECT_EQ(record.failureReason, QStringLiteral("Cancelled"));
    EXPECT_EQ(record.source, TranscriptionSource::groq);
    EXPECT_EQ(record.appDisplayName, QStringLiteral("Editor"));
    ASSERT_TRUE(history->audioPath(record));
    EXPECT_TRUE(QFile::exists(*history->audioPath(record)));

    // The upload's late answer inserts nothing; the finish still deletes its recording.
    batch->release.resume(true);
    // Abandoning does not end the finish, which is still waiting for the upload. It has to run out
    // here before the insertions and the recording can be judged.
    settleFinish();
    EXPECT_TRUE(insertions.isEmpty());
    EXPECT_FALSE(QFile::exists(recording));
    // The history's audio is a file apart from the recording, so deleting the recording leaves it
    // in place.
    EXPECT_TRUE(QFile::exists(*history->audioPath(record)));
}

TEST_F(DictationSessionTest, AbandonsATranscriptionAfter120SecondsWithTheRecordingKept)
{
    setEngine(u"groq");
    batch->hold = true;
    dictate(1s);
    // Counted from the second press, not from the start of speaking: 119999 ms still transcribes,
    // and 1 ms more makes the 120 s at which the session gives up by itself.
    advance(119999ms);
    EXPECT_TRUE(session().dictationTranscribing());
    advance(1ms);
    EXPECT_FALSE(session().dictationTranscribing());
    // Unlike the press that abandons a stalled transcription, running out of time does show a
    // pill, and it reports the audio as saved.
    ASSERT_TRUE(session().dictationFailure());
    EXPECT_EQ(session().dictationFailure()->kind, DictationFailureKind::serviceUnavailable);
    EXPECT_TRUE(session().dictationFailure()->audioSaved);
    ASSERT_EQ(history->records().size(), 1);
    // The expected title is built from the same kind and engine, so a change of wording does not
    // break the test.
    EXPECT_EQ(history->records().first().failureReason,
              DictationFailure(DictationFailureKind::serviceUnavailable, false, false, DictationEngine::groq).title);
    EXPECT_TRUE(history->audioPath(history->records().first()));

    // The upload answers after the session gave up: it must neither insert its text nor add a
    // second record.
    batch->release.resume(true);
    settleFinish();
    EXPECT_TRUE(insertions.isEmpty());
    EXPECT_EQ(history->records().size(), 1);
}

TEST_F(DictationSessionTest, RefusesToBeginWithoutTrustInPasswordFieldsAndWithoutATarget)
{
    const auto keyboard = desktop->addApplication(100, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    const auto ownField = desktop->addTextField(desktop->addWindow(keyboard, QStringLiteral("Keyboard")));
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        // A refusal is reported either on the controller's error line or as a pill. Each row fills
        // one of the two and expects the other to stay empty.
        std::optional<QString> lastError;
        std::optional<DictationFailureKind> pill;
    };
    const QList<Case> cases{
        {"no accessibility trust", [this] { target->trusted = false; },
         MurnavelController::accessibilityWaitingMessage.toString(), std::nullopt},
        {"password field", [this] { target->secure = true; }, std::nullopt, DictationFailureKind::passwordField},
        {"focus in our own window, nothing cached", [this, ownField] { desktop->focus(ownField); },
         DictationSession::noTargetMessage.toString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session per row drops any pin an earlier row cached. The last row needs this,
        // since a cached field would serve as its target.
        m_session.reset();
        target->trusted = true;
        target->secure = false;
        desktop->focus(editorField);
        // The controller outlives the session, so its error line has to be cleared by hand between
        // rows.
        controller().setLastError(std::nullopt);
        // Must come after the resets above, which would otherwise undo the row's condition.
        c.arrange();
        session().dictationToggle();
        EXPECT_FALSE(session().isActive());
        EXPECT_EQ(controller().lastError(), c.lastError);
        // Turns the pill into an optional kind, so that "no pill" compares equal to a row without
        // one.
        EXPECT_EQ(session().dictationFailure() ? std::optional(session().dictationFailure()->kind) : std::nullopt, c.pill);
        // The refusal comes before a stream is opened and leaves no history record either.
        EXPECT_TRUE(streams.isEmpty());
        EXPECT_TRUE(history->records().isEmpty());
    }
    // A refused press leaves nothing half-started: the next press begins normally.
    desktop->focus(editorField);
    // Uses the very session that refused in the last row, not a new one.
    session().dictationToggle();
    EXPECT_TRUE(session().elevenLabsDictationRecording());
}

TEST_F(DictationSessionTest, PinsTheFieldTheDictationGoesTo)
{
    // From the keyboard panel: the field of the application last activated.
    const auto keyboard = desktop->addApplication(100, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    desktop->focus(editorField);
    // Process 200 is the editor. With the keyboard window in front, this is what leads the session
    // back to the editor's field.
    reader->lastActivatedNonHostAppPID = 200;
    desktop->focus(desktop->addTextField(desktop->addWindow(keyboard, QStringLiteral("Keyboard"))));
    dictate(1s);
    settleFinish();
    ASSERT_EQ(insertions.size(), 1);
    ASSERT_TRUE(insertions.last().preferredPin);
    EXPECT_EQ(insertions.last().preferredPin->element->processID(), 200);
    // The pin carries the field's text as well as the element, so insertion knows what stood there
    // when the dictation began.
    EXPECT_EQ(insertions.last().preferredPin->context.fullText, QStringLiteral("Dear "));
    EXPECT_FALSE(insertions.last().pinWasUnavailableAtStart);

    // In one of our own windows with a text widget focused: that widget, no external pin.
    QObject ownWidget;
    // Replaced before the reset below, so that the next session is built with this service in
    // place.
    services.ownTextTarget = [&ownWidget] { return &ownWidget; };
    m_session.reset();
    dictate(1s);
    settleFinish();
    fprintf(stderr, "DBG fail=%s err=%s streams=%d\n", session().dictationFailure() ? qPrintable(session().dictationFailure()->title) : "-", qPrintable(controller().lastError().value_or(QStringLiteral("-"))), int(streams.size()));
    // The list was not cleared, so this counts the insertion above together with the one into the
    // widget.
    ASSERT_EQ(insertions.size(), 2);
    EXPECT_EQ(insertions.last().ownTextTarget.data(), &ownWidget);
    EXPECT_FALSE(insertions.last().preferredPin);
}

// From one of our windows the last application's field is the target; when that field is a
// password field it refuses, and the field dictated into earlier does not stand in for it.
TEST_F(DictationSessionTest, TheLastApplicationsPasswordFieldRefusesFromOurWindow)
{
    const auto keyboard = desktop->addApplication(100, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    const auto ownField = desktop->addTextField(desktop->addWindow(keyboard, QStringLiteral("Hub")));
    const auto signIn = desktop->addWindow(desktop->application(200), QStringLiteral("Sign in"));
    FakeElement::FieldOptions secure;
    secure.secure = true;
    reader->lastActivatedNonHostAppPID = 200;
    // The editor's field, dictated into earlier, is the cached pin.
    const auto earlier = reader->readTypingContextPair(200);
    ASSERT_TRUE(std::holds_alternative<TypingContextPair>(earlier));
    struct Case
    {
        const char* name;
        FakeElementRef focus;   // in the editor, before our window comes to the front
        bool refused;
    };
    const QList<Case> cases{
        {"a password field", desktop->addTextField(signIn, secure), true},
        {"a focus that is merely unreadable", desktop->addGroup(signIn), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session.reset();
        // A new session remembers no field, so the pin is put back for each row. Without it the
        // password row could not show that an older field is passed over.
        session().rememberExternalPin(std::get<TypingContextPair>(earlier));
        // The order matters: the first call sets which element of the editor is focused, the
        // second brings our window to the front.
        desktop->focus(c.focus);
        desktop->focus(ownField);
        session().dictationToggle();
        // A password field refuses outright, while a focus that cannot be read falls back on the
        // remembered pin and records.
        EXPECT_EQ(session().elevenLabsDictationRecording(), !c.refused);
        EXPECT_EQ(session().dictationFailure() ? std::optional(session().dictationFailure()->kind) : std::nullopt,
                  c.refused ? std::optional(DictationFailureKind::passwordField) : std::nullopt);
        // Only the accepted row has a recording to end; the refused one never started.
        if (!c.refused) {
            session().dictationToggle();
            settleFinish();
        }
    }
    // Streams are not cleared between rows, so a single one shows that the refused row opened
    // none.
    EXPECT_EQ(streams.size(), 1);
}

// The predictions' reads keep the last field of another application: from the keyboard, with
// that application's focus now unreadable, the dictation goes there.
TEST_F(DictationSessionTest, TheFieldThePredictionsLastReadIsThePinFromOurWindow)
{
    const auto keyboard = desktop->addApplication(100, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    const auto ownField = desktop->addTextField(desktop->addWindow(keyboard, QStringLiteral("Keyboard")));
    // Makes the fixture build its session, so that there is one to release on the next line.
    session();
    // Ownership moves from the fixture to this pointer. From here on the test must use installed,
    // because session() would no longer reach this object.
    const std::shared_ptr<DictationSession> installed(m_session.release());
    controller().installDictationSession(installed);
    // Describes the field that the prediction refresh is going to read, both its text and its
    // element.
    target->setField(QStringLiteral("Dear "));
    target->element = editorField;
    controller().refreshPredictionsNow();
    // Lets queued work of the refresh run before the pin is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(installed->lastExternalPin());
    EXPECT_EQ(installed->lastExternalPin()->element, editorField);

    reader->lastActivatedNonHostAppPID = 200;
    // A group is not a text field, so reading the editor's focus at the press yields no target and
    // the pin remembered from the predictions has to serve.
    desktop->focus(desktop->addGroup(desktop->addWindow(desktop->application(200), QStringLiteral("Find"))));
    desktop->focus(ownField);
    installed->dictationToggle();
    // Checked ahead of the assertion below, so that a lost pin shows up as the missing target it
    // is.
    EXPECT_NE(controller().lastError(), DictationSession::noTargetMessage.toString());
    ASSERT_TRUE(installed->elevenLabsDictationRecording());
    // Gives the recorder its audio; without a delivery it would have no file and the finish would
    // have nothing to upload.
    backend->lastEngine()->deliverAll();
    advance(1s);
    installed->dictationToggle();
    // Waits on the installed session itself, since the fixture no longer holds it.
    spinUntil([&installed] { return !installed->finishRunning(); });
    ASSERT_EQ(insertions.size(), 1);
    ASSERT_TRUE(insertions.last().preferredPin);
    EXPECT_EQ(insertions.last().preferredPin->element, editorField);
    EXPECT_EQ(insertions.last().preferredPin->context.fullText, QStringLiteral("Dear "));
}

TEST_F(DictationSessionTest, APressDuringTheMicrophonePromptTranscribesNothing)
{
    int status = 0;
    // Read through a reference at each call. With this status a press asks for access and leaves
    // the session armed but not yet recording.
    services.microphoneStatus = [&status] { return status; };
    // Keeps the callback of the latest request, so the test decides when the prompt is answered
    // and with what.
    std::function<void(bool)> answer;
    services.requestMicrophoneAccess = [&answer](std::function<void(bool)> callback) { answer = std::move(callback); };
    session().dictationToggle();
    EXPECT_TRUE(session().dictationSessionArmed());
    EXPECT_FALSE(session().elevenLabsDictationRecording());
    // A second press while the prompt is open drops the armed session; the prompt itself stays
    // unanswered.
    session().dictationToggle();
    EXPECT_FALSE(session().isActive());
    ASSERT_TRUE(answer);
    // The permission arrives for a session that is gone, so it may only leave a message and must
    // not start a recording.
    answer(true);
    EXPECT_EQ(controller().lastError(), DictationSession::micGrantedLaterMessage.toString());
    EXPECT_FALSE(session().isActive());
    EXPECT_TRUE(batch->requests.isEmpty());

    // Denied while still pressed: the session is dropped with the reason.
    session().dictationToggle();
    answer(false);
    EXPECT_FALSE(session().isActive());
    EXPECT_EQ(controller().lastError(), DictationSession::micDeniedMessage.toString());
}

TEST_F(DictationSessionTest, SmoothsTheMicrophoneLevelOnlyWhileRecording)
{
    // Samples that arrive outside a recording are ignored, so the level stays at 0.
    session().updateDictationAudioLevel(1);
    EXPECT_EQ(session().dictationAudioLevel(), 0);
    session().dictationToggle();
    // A rising level moves half of the way: 0 to 0.5, then 0.5 to 0.75. A falling one moves only
    // 15% of the way: 0.75 to 0.6375.
    for (const auto& [sample, expected] : {std::pair{1.0F, 0.5F}, {1.0F, 0.75F}, {0.0F, 0.6375F}}) {
        session().updateDictationAudioLevel(sample);
        EXPECT_FLOAT_EQ(session().dictationAudioLevel(), expected);
    }
    session().dictationToggle();
    // The end of the recording sets the level back to zero instead of letting it fade.
    EXPECT_EQ(session().dictationAudioLevel(), 0);
}

TEST_F(DictationSessionTest, SalvagesCommittedTextWhenTheRecordingIsEmpty)
{
    // The committed text is trimmed before use: "  word \n" inserts "word", while text of nothing
    // but white space inserts nothing.
    for (const auto& [committed, expected] :
         {std::pair{QStringLiteral("  word \n"), std::optional<QString>(QStringLiteral("word"))},
          {QStringLiteral(" \n "), std::optional<QString>()}}) {
        SCOPED_TRACE(committed.toStdString());
        insertions.clear();
        session().dictationToggle();   // nothing delivered: the recorder has no file
        // Has to be set before the second press, because the finish takes the stream's committed
        // text in place of a transcript.
        lastStream()->committed = committed;
        session().dictationToggle();
        settleFinish();
        EXPECT_FALSE(session().dictationTranscribing());
        EXPECT_EQ(insertions.isEmpty() ? std::nullopt : std::optional(insertions.last().text), expected);
        if (!insertions.isEmpty()) {
            // There was no recording, so the insertion must not name one.
            EXPECT_FALSE(insertions.last().audioFileURL);
            // No engine was set, so the text counts as coming from the built-in default.
            EXPECT_EQ(insertions.last().source, TranscriptionSource::assemblyAI);
        }
    }
}

// --- The finish's routes ----------------------------------------------------------------------------

TEST_F(DictationSessionTest, ChoosesBetweenTheRealtimeResultAndTheBatchUpload)
{
    // Each row names the setting, how long the user speaks and how the stream ends, then what
    // follows: the batch engine used, if any, and the source reported with the text.
    struct Case
    {
        const char* name;
        std::optional<QString> engineSetting;   // none: the built-in default (AssemblyAI)
        std::chrono::milliseconds speaking;
        RealtimeOutcome outcome;
        std::optional<DictationEngine> batchEngine;   // none: the realtime text is used
        TranscriptionSource source;
    };
    const auto transcript = RealtimeOutcome::transcript(QStringLiteral("realtime words"));
    // Both limits belong to realtime: 100 ms and 120000 ms keep the stream's text, 50 ms and
    // 120001 ms upload. After a failed stream, a chosen AssemblyAI uploads to AssemblyAI, whereas
    // the built-in default moves to ElevenLabs.
    const QList<Case> cases{
        {"exactly 120 s uses realtime", QStringLiteral("elevenlabs"), 120000ms, transcript, std::nullopt,
         TranscriptionSource::elevenLabs},
        {"longer than 120 s uploads", QStringLiteral("elevenlabs"), 120001ms, transcript, DictationEngine::elevenLabs,
         TranscriptionSource::elevenLabs},
        {"shorter than the minimum uploads", QStringLiteral("assemblyai"), 50ms, transcript, DictationEngine::assemblyAI,
         TranscriptionSource::assemblyAI},
        {"exactly the minimum uses realtime", QStringLiteral("assemblyai"), 100ms, transcript, std::nullopt,
         TranscriptionSource::assemblyAI},
        {"deferred: same engine", QStringLiteral("assemblyai"), 3s, RealtimeOutcome::deferToBatch(QStringLiteral("x")),
         DictationEngine::assemblyAI, TranscriptionSource::assemblyAI},
        {"failed on a chosen AssemblyAI: same engine", QStringLiteral("assemblyai"), 3s,
         RealtimeOutcome::failed(QStringLiteral("x")), DictationEngine::assemblyAI, TranscriptionSource::assemblyAI},
        {"failed on the built-in default: ElevenLabs", std::nullopt, 3s, RealtimeOutcome::failed(QStringLiteral("x")),
         DictationEngine::elevenLabs, TranscriptionSource::elevenLabs},
        {"Groq never streams", QStringLiteral("groq"), 3s, transcript, DictationEngine::groq, TranscriptionSource::groq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session.reset();
        streams.clear();
        batch->requests.clear();
        insertions.clear();
        // The key is removed rather than set to AssemblyAI, because a chosen engine and the same
        // engine by default behave differently once the stream has failed.
        if (c.engineSetting)
            setEngine(*c.engineSetting);
        else
            platform::service<DefaultsStore>().remove(DictationEngines::defaultsKey.toString());
        session().dictationToggle();
        // Groq opens no stream, so there may be none to give an outcome to.
        if (lastStream())
            lastStream()->outcome = c.outcome;
        // Must happen before the second press, so that the finish has a file it can upload.
        backend->lastEngine()->deliverAll();
        advance(c.speaking);
        session().dictationToggle();
        settleFinish();

        ASSERT_EQ(insertions.size(), 1);
        EXPECT_EQ(insertions.last().source, c.source);
        EXPECT_FALSE(session().dictationTranscribing());
        if (c.batchEngine) {
            ASSERT_EQ(batch->requests.size(), 1);
            EXPECT_EQ(batch->requests.last().engine, *c.batchEngine);
            EXPECT_EQ(insertions.last().rawText, QStringLiteral("batch words"));
        } else {
            // When the realtime text is used, no upload may be made beside it.
            EXPECT_TRUE(batch->requests.isEmpty());
            EXPECT_EQ(insertions.last().rawText, QStringLiteral("realtime words"));
        }
        // The recording goes with the text to the history writer, and is then deleted.
        ASSERT_TRUE(insertions.last().audioFileURL);
        EXPECT_FALSE(QFile::exists(*insertions.last().audioFileURL));
    }
}

TEST_F(DictationSessionTest, TextPrimedWhileSpeakingIsTheOnePolishInsertionTakes)
{
    // The session's insertion side as the application wires it: the controller's polish.
    services.polishedTranscriptIfEnabled = [this](QString raw, VibeTone tone, PolishIntensity intensity) {
        return controller().polishedTranscriptIfEnabled(std::move(raw), tone, intensity);
    };
    controller().preferences().setPolishIntensity(PolishIntensity::light);
    QStringList primed;
    auto blocking = std::make_shared<CountingPolish>();
    // Taken by reference: the two replacements below have to reach the controller's own services,
    // not a copy.
    auto& insertion = controller().dictationServices();
    insertion.dictationPolish = blocking;
    // The cache calls this function to polish ahead of time. Its answer differs from the blocking
    // one, so the inserted text tells which of the two was used.
    insertion.speculativePolish = std::make_shared<SpeculativePolishCache>(
        [&primed](QString text, double, QStringList, VibeTone, PolishIntensity,
                  CancellationRef) -> QCoro::Task<std::optional<QString>> {
            primed << text;
            co_return QStringLiteral("primed result");
        });
    const QString spoken = QStringLiteral("so this is what I said while speaking");
    setEngine(u"assemblyai");

    // The rows differ only in the final transcript; the text primed during speaking is the same in
    // both.
    struct Case
    {
        const char* name;
        QString final;
        QString inserted;
        int blockingCalls;
    };
    // A trailing space still matches the primed text, so no blocking call is made. The extra word
    // "too" makes it a different text, so the primed result is passed over and the blocking polish
    // runs once.
    for (const Case& c : {Case{"the final text is the primed one", spoken + QStringLiteral(" "), QStringLiteral("primed result"), 0},
                          Case{"one more word after the prime", spoken + QStringLiteral(" too"), QStringLiteral("blocking result"), 1}}) {
        SCOPED_TRACE(c.name);
        m_session.reset();
        // The services outlive the session, so their logs are emptied for each row.
        primed.clear();
        blocking->texts.clear();
        insertions.clear();
        session().dictationToggle();
        ASSERT_TRUE(lastStream());
        backend->lastEngine()->deliverAll();
        // The stream commits while the user still speaks, from its socket's thread.
        lastStream()->committed = spoken;
        lastStream()->onCommitted(spoken);
        // The commit may be handled only once the event loop turns; the prime has to be under way
        // before the second press ends the dictation.
        spinUntil([&] { return !primed.isEmpty(); });
        lastStream()->outcome = RealtimeOutcome::transcript(c.final);
        advance(3s);
        session().dictationToggle();
        settleFinish();

        // Exactly one prime per dictation: the finish does not prime again, even with a final text
        // that differs.
        EXPECT_EQ(primed, QStringList{spoken});
        ASSERT_EQ(insertions.size(), 1);
        EXPECT_EQ(insertions.last().text, c.inserted);
        EXPECT_EQ(blocking->texts.size(), c.blockingCalls);
    }
}

TEST_F(DictationSessionTest, ARelayRefusalInsertsWhatArrivedThenShowsThePill)
{
    // Signed in and without a key of their own, the user is connected through the relay, which is
    // what can refuse here.
    signedIn = true;
    // The first row has text that arrived before the refusal, the second has none, and only the
    // second leaves a failed record.
    for (const QString& received : {QStringLiteral("half a sentence"), QString()}) {
        SCOPED_TRACE(received.toStdString());
        m_session.reset();
        insertions.clear();
        session().dictationToggle();
        lastStream()->outcome = RealtimeOutcome::relayRejected(DictationFailureKind::authRequired, received);
        backend->lastEngine()->deliverAll();
        advance(2s);
        session().dictationToggle();
        settleFinish();
        // A refusal by the relay does not fall back on the upload, unlike a stream that failed or
        // deferred.
        EXPECT_TRUE(batch->requests.isEmpty());
        ASSERT_TRUE(session().dictationFailure());
        EXPECT_EQ(session().dictationFailure()->kind, DictationFailureKind::authRequired);
        // The pill keeps no transcript: what arrived has been inserted already, or there was
        // nothing.
        EXPECT_FALSE(session().dictationFailureTranscript());
        if (!received.isEmpty()) {
            ASSERT_EQ(insertions.size(), 1);
            EXPECT_EQ(insertions.last().rawText, received);
            EXPECT_TRUE(history->records().isEmpty());
        } else {
            EXPECT_TRUE(insertions.isEmpty());
            // The history is not cleared between rows, so this single record also shows that the
            // first row added none.
            ASSERT_EQ(history->records().size(), 1);
            EXPECT_EQ(history->records().first().source, TranscriptionSource::assemblyAI);
        }
    }
}

TEST_F(DictationSessionTest, ABatchFailureIsArchivedUnderTheEngineReallyUsed)
{
    setEngine(u"groq");
    // Stored as an exception pointer so that the fake upload can fail with it; a timeout is
    // reported as the service being unavailable.
    batch->error = std::make_exception_ptr(URLError(URLError::Code::timedOut));
    dictate(2s);
    settleFinish();
    ASSERT_TRUE(session().dictationFailure());
    EXPECT_EQ(session().dictationFailure()->kind, DictationFailureKind::serviceUnavailable);
    EXPECT_TRUE(session().dictationFailure()->audioSaved);
    // The error line shows the failure's detail, while the history record below keeps its title.
    EXPECT_EQ(controller().lastError(), session().dictationFailure()->detail);
    ASSERT_EQ(history->records().size(), 1);
    EXPECT_EQ(history->records().first().source, TranscriptionSource::groq);
    EXPECT_EQ(history->records().first().failureReason,
              DictationFailure(DictationFailureKind::serviceUnavailable, false, false, DictationEngine::groq).title);
    EXPECT_TRUE(steps.contains(SignInFunnel::Step::dictationFailed));
    EXPECT_FALSE(session().dictationTranscribing());
}

// A dictation cut off by the end of the process leaves its recording behind: the next launch
// puts it into the history as a failure, by the retention setting.
TEST_F(DictationSessionTest, RecordingsLeftByAnEarlierRunBecomeFailedRecords)
{
    using namespace Qt::Literals::StringLiterals;
    // The dividing line between runs: a recording last modified before this moment is a leftover,
    // one modified after it belongs to the running process.
    const QDateTime launchedAt = QDateTime::currentDateTimeUtc();
    const QString folder = AudioTempFolder::path();
    ASSERT_FALSE(folder.isEmpty());
    // Writes a file into the recordings folder and dates it, since the recovery goes by the
    // modification time.
    const auto leave = [&](const QString& name, const QByteArray& bytes, const QDateTime& modified) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();   // a write left for the close would date the file anew
        EXPECT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        return file.fileName();
    };
    struct Row
    {
        const char* name;
        std::optional<QString> retention;   // none: the default, seven days
        int records;
    };
    // Of the leftovers A, B and D, seven days keeps A and B, "forever" adds the ten-day-old D, and
    // "off" keeps none. The empty C gives no record in any row.
    const QList<Row> rows{{"seven days", std::nullopt, 2}, {"forever", u"forever"_s, 3}, {"off", u"off"_s, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The history outlives a row, so it is emptied before the records are counted.
        history->clearAll();
        if (row.retention)
            testplatform::defaults().setValue(u"dictationAudioRetention"_s, *row.retention);
        else
            testplatform::defaults().remove(u"dictationAudioRetention"_s);
        // 3600 * 30 s is 30 hours, well within seven days but older than the next file, which the
        // check of the order relies on.
        leave(u"murnavel-dict-A.caf"_s, "older speech", launchedAt.addSecs(-3600 * 30));
        leave(u"murnavel-dict-B.caf"_s, "newer speech", launchedAt.addSecs(-60));
        leave(u"murnavel-dict-C.caf"_s, "", launchedAt.addSecs(-60));                       // nothing recorded
        leave(u"murnavel-dict-D.caf"_s, "ancient speech", launchedAt.addDays(-10));         // past seven days
        const QString current = leave(u"murnavel-dict-E.caf"_s, "this run", launchedAt.addSecs(1));
        const QString other = leave(u"murnavel-notes.caf"_s, "not ours", launchedAt.addDays(-1));

        // Called with the launch time taken above, so that file E, dated one second later, counts
        // as this run's own.
        session().recoverInterruptedRecordings(launchedAt);

        // Only this run's recording and files of other names stay behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{u"murnavel-dict-E.caf"_s, u"murnavel-notes.caf"_s}));
        const QList<TranscriptionRecord> records = history->records();
        ASSERT_EQ(records.size(), row.records);
        QStringList kept;
        for (const TranscriptionRecord& record : records) {
            EXPECT_EQ(record.failureReason, DictationSession::interruptedReason);
            EXPECT_TRUE(record.finalText.isEmpty());
            const auto audio = history->audioPath(record);
            ASSERT_TRUE(audio);
            QFile file(*audio);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            // The contents tell which recording each record holds, as the records are not matched
            // by file name.
            kept.append(QString::fromUtf8(file.readAll()));
        }
        // Newest first, each dated by its recording.
        const QStringList expected = QStringList{u"newer speech"_s, u"older speech"_s, u"ancient speech"_s}.mid(0, row.records);
        EXPECT_EQ(kept, expected);
        if (row.records >= 2) {
            EXPECT_EQ(records[0].createdAt.toSecsSinceEpoch(), launchedAt.addSecs(-60).toSecsSinceEpoch());
            EXPECT_EQ(records[1].createdAt.toSecsSinceEpoch(), launchedAt.addSecs(-3600 * 30).toSecsSinceEpoch());
        }
        // The recovery leaves these two alone, so they are removed here to give the next row an
        // empty folder.
        QFile::remove(current);
        QFile::remove(other);
    }
}

TEST_F(DictationSessionTest, AccessibilityLostBeforeInsertionKeepsTheTranscriptAndItsAudio)
{
    setEngine(u"groq");
    // Holding the upload opens the gap between the end of speaking and the insertion in which
    // trust is withdrawn. Withdrawn earlier, it would have refused the first press.
    batch->hold = true;
    batch->answer = QStringLiteral("spoken words");
    dictate(2s);
    target->trusted = false;   // revoked while the transcript was on its way
    batch->release.resume(true);
    settleFinish();
    EXPECT_TRUE(insertions.isEmpty());
    ASSERT_TRUE(session().dictationFailure());
    EXPECT_EQ(session().dictationFailure()->kind, DictationFailureKind::insertionBlocked);
    // The text cannot be typed, so the pill keeps it for the user to copy, and the history keeps
    // it along with the audio.
    EXPECT_EQ(session().dictationFailureTranscript(), QStringLiteral("spoken words"));
    EXPECT_EQ(controller().lastError(), MurnavelController::accessibilityWaitingMessage.toString());
    ASSERT_EQ(history->records().size(), 1);
    const TranscriptionRecord record = history->records().first();
    EXPECT_EQ(record.rawText, QStringLiteral("spoken words"));
    EXPECT_EQ(record.source, TranscriptionSource::groq);
    ASSERT_TRUE(history->audioPath(record));
    EXPECT_TRUE(QFile::exists(*history->audioPath(record)));
}

TEST_F(DictationSessionTest, TheAssemblyAIStreamOpensOnlyForAutomaticOrEnglish)
{
    // The count is the number of streams expected, 1 or 0; the trailing underscore keeps the name
    // apart from the fixture's streams.
    for (const auto& [language, streams_] : {std::pair{QString(), 1}, {QStringLiteral("en"), 1},
                                            {QStringLiteral("eng"), 1}, {QStringLiteral("de"), 0}}) {
        SCOPED_TRACE(language.toStdString());
        EXPECT_EQ(DictationSession::assemblyAIStreamFitsLanguage(language), streams_ == 1);
    }
    // Set before the first session() of this test, so the session is built with German as its
    // language.
    controller().preferences().setElevenLabsSTTLanguageCode(QStringLiteral("de"));
    dictate(2s);
    settleFinish();
    EXPECT_TRUE(streams.isEmpty());
    ASSERT_EQ(batch->requests.size(), 1);
    // The language rules out only the stream. The engine stays AssemblyAI, and the language code
    // travels with the upload.
    EXPECT_EQ(batch->requests.last().engine, DictationEngine::assemblyAI);
    EXPECT_EQ(batch->requests.last().elevenLabsOptions.languageCode, QStringLiteral("de"));
}

TEST_F(DictationSessionTest, TuningValuesCountOnlyWhenFiniteAndWithinRange)
{
    const auto key = DictationSession::realtimeFinishTimeoutKey;
    // The accepted range is above 0 up to and including 600: 600 and 2.5 are taken as stored,
    // while 0, 601, NaN and infinity give the fallback of 1.5.
    for (const auto& [stored, expected] :
         {std::pair{std::numeric_limits<double>::quiet_NaN(), 1.5}, {std::numeric_limits<double>::infinity(), 1.5},
          {-1.0, 1.5}, {0.0, 1.5}, {601.0, 1.5}, {600.0, 600.0}, {2.5, 2.5}}) {
        SCOPED_TRACE(stored);
        platform::service<DefaultsStore>().setValue(key.toString(), stored);
        EXPECT_EQ(DictationSession::tuningSeconds(key, 1.5), expected);
    }
    // A key that was never stored gives the fallback too.
    platform::service<DefaultsStore>().remove(key.toString());
    EXPECT_EQ(DictationSession::tuningSeconds(key, 1.5), 1.5);
}

// --- Credentials and tokens ----------------------------------------------------------------------------

TEST_F(DictationSessionTest, ConnectsWithTheBestCredentialInOrder)
{
    // A row sets a key, or none, and the signed-in state, then names the credential the stream
    // must get and the token routes that may be asked on the way.
    struct Case
    {
        const char* name;
        QString engine;
        std::optional<std::pair<QString, QString>> key;
        bool signedIn;
        Type expected;
        QString value;
        QStringList routes;
    };
    // A key of the user's own comes first and asks for no token. Without one, AssemblyAI takes the
    // relay when signed in and a single-use token when signed out, whereas ElevenLabs takes a
    // token even when signed in.
    const QList<Case> cases{
        {"AssemblyAI key beats the relay", QStringLiteral("assemblyai"),
         std::pair{QStringLiteral("ASSEMBLYAI_API_KEY"), QStringLiteral("aai-key")}, true, Type::apiKey,
         QStringLiteral("aai-key"), {}},
        {"signed in: the relay", QStringLiteral("assemblyai"), std::nullopt, true, Type::cloudRelay,
         QStringLiteral("id-token"), {}},
        {"signed out: a single-use token", QStringLiteral("assemblyai"), std::nullopt, false, Type::token,
         QStringLiteral("single-use"), {QStringLiteral("/v1/realtime-token-assemblyai")}},
        {"ElevenLabs key", QStringLiteral("elevenlabs"),
         std::pair{QStringLiteral("MURNAVEL_ELEVENLABS_KEY"), QStringLiteral("el-key")}, true, Type::apiKey,
         QStringLiteral("el-key"), {}},
        {"ElevenLabs: the prefetched token", QStringLiteral("elevenlabs"), std::nullopt, true, Type::token,
         QStringLiteral("single-use"), {QStringLiteral("/v1/realtime-token")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session.reset();
        streams.clear();
        tokenRoutes.clear();
        // Both keys are removed first, since one left by an earlier row would win over the
        // credential this row expects.
        for (const QString& name : {QStringLiteral("ASSEMBLYAI_API_KEY"), QStringLiteral("MURNAVEL_ELEVENLABS_KEY")})
            testplatform::environment().unset(name);
        if (c.key)
            testplatform::environment().set(c.key->first, c.key->second);
        signedIn = c.signedIn;
        // Key, sign-in and engine must all be in place before session() is called, because
        // building a session may already prefetch a token.
        setEngine(c.engine);
        session().dictationToggle();
        ASSERT_TRUE(lastStream());
        ASSERT_EQ(lastStream()->connects.size(), 1);
        EXPECT_EQ(lastStream()->connects.last().type, c.expected);
        EXPECT_EQ(lastStream()->connects.last().value, c.value);
        // A single entry for ElevenLabs shows that the press used the prefetched token and did not
        // ask for a second one.
        EXPECT_EQ(tokenRoutes, c.routes);

        // Only a relay stream is cut at 120 s.
        advance(120s);
        EXPECT_EQ(lastStream()->cancels, c.expected == Type::cloudRelay ? 1 : 0);
        // Cutting the relay stream does not end the recording, which goes on until the next press.
        EXPECT_TRUE(session().elevenLabsDictationRecording());
        session().dictationToggle();
        settleFinish();
    }
}

TEST_F(DictationSessionTest, WithoutATokenTheStreamIsDroppedAndTheRecordingUploaded)
{
    // Makes the token request come back empty, so the stream has no credential to connect with.
    token = std::nullopt;
    session().dictationToggle();
    ASSERT_TRUE(lastStream());
    // The stream was created but never connected, and it is cancelled once; the recorder goes on
    // regardless and supplies the upload.
    EXPECT_TRUE(lastStream()->connects.isEmpty());
    EXPECT_EQ(lastStream()->cancels, 1);
    backend->lastEngine()->deliverAll();
    advance(2s);
    session().dictationToggle();
    settleFinish();
    ASSERT_EQ(batch->requests.size(), 1);
    EXPECT_EQ(insertions.size(), 1);
}

TEST_F(DictationSessionTest, TheRelayCutoffLeavesAnEndedSessionsStreamAlone)
{
    signedIn = true;
    // Counted from the first press, the 120 s cutoff would fall 110 s after this dictation ended,
    // well inside the advance below.
    dictate(10s);
    settleFinish();
    FakeDictationStream* ended = lastStream();
    // Compared with the count at this point rather than with 0, as ending the dictation may itself
    // cancel the stream.
    const int cancels = ended->cancels;
    advance(120s);
    EXPECT_EQ(ended->cancels, cancels);
}

TEST_F(DictationSessionTest, KeepsOnlyTheNewestTokenPrefetch)
{
    setEngine(u"elevenlabs");
    // Each token request now waits at its own gate, in the order the requests were made.
    holdTokens = true;
    session();   // the first prefetch
    EXPECT_TRUE(session().prefetchedRealtimeTokenIsFresh());
    // Warming again while the first request is still open starts a second one and makes it the
    // current one.
    session().warmRealtimeTokenPrefetch();
    ASSERT_EQ(tokenGates.size(), 2);
    EXPECT_EQ(session().realtimeTokenPrefetchGeneration(), 2);

    // The first answer arrives late: it sets no date, so freshness still runs from the request.
    advance(300s);
    tokenGates[0].resume(true);
    advance(299s);
    EXPECT_TRUE(session().prefetchedRealtimeTokenIsFresh());
    advance(1s);
    EXPECT_FALSE(session().prefetchedRealtimeTokenIsFresh());

    // A failed prefetch clears itself; the connection then fetches its own token.
    token = std::nullopt;
    // The token is cleared before this call, so that the newest request is the one that fails.
    session().warmRealtimeTokenPrefetch();
    tokenGates.last().resume(true);
    EXPECT_FALSE(session().prefetchedRealtimeTokenIsFresh());

    // A minted token is fresh for 600 s from its arrival.
    token = QStringLiteral("fresh");
    session().warmRealtimeTokenPrefetch();
    // The answer takes 100 s. At 599 s after its arrival, 699 s after the request, the token is
    // still fresh, so the arrival moved the start of the 600 s.
    advance(100s);
    tokenGates.last().resume(true);
    advance(599s);
    EXPECT_TRUE(session().prefetchedRealtimeTokenIsFresh());
    advance(1s);
    EXPECT_FALSE(session().prefetchedRealtimeTokenIsFresh());

    // Another engine clears the prefetch at the next warm.
    setEngine(u"groq");
    session().warmRealtimeTokenPrefetch();
    EXPECT_FALSE(session().prefetchedRealtimeTokenIsFresh());
}

// --- The pills ----------------------------------------------------------------------------------------

TEST_F(DictationSessionTest, FailurePillsStayLongerWithAKeptTranscript)
{
    const DictationFailure failure(DictationFailureKind::offline, false, false, DictationEngine::assemblyAI);
    // A pill with a kept transcript stays 12 s, leaving time to copy it; one without stays 5 s.
    for (const auto& [transcript, delay] :
         {std::pair{std::optional<QString>(QStringLiteral("kept")), 12s}, {std::optional<QString>(), 5s}}) {
        session().presentDictationFailure(failure, transcript);
        EXPECT_EQ(controller().lastError(), failure.detail);
        advance(delay - 1ms);
        EXPECT_TRUE(session().dictationFailure());
        advance(1ms);
        EXPECT_FALSE(session().dictationFailure());
        EXPECT_FALSE(session().dictationFailureTranscript());
        // The error line keeps its own time: 8 s, or until a key.
        EXPECT_EQ(controller().lastError(),
                  delay >= MurnavelController::lastErrorDuration ? std::nullopt : std::optional<QString>(failure.detail));
    }
    // A second failure restarts the timer from its own delay.
    session().presentDictationFailure(failure, QStringLiteral("first"));
    // The first pill would end at 12 s. The second comes at 10 s and lasts 5 s, so it is still
    // there at 14 s, past the first deadline, and ends at 15 s.
    advance(10s);
    session().presentDictationFailure(failure, std::nullopt);
    advance(4s);
    EXPECT_TRUE(session().dictationFailure());
    advance(1s);
    EXPECT_FALSE(session().dictationFailure());
}

TEST_F(DictationSessionTest, CopiesTheKeptTranscriptElseTheDetail)
{
    auto& pasteboard = platform::service<Pasteboard>();
    const DictationFailure failure(DictationFailureKind::offline, false, false, DictationEngine::assemblyAI);
    // Without a pill there is nothing to copy, and the call says so.
    EXPECT_FALSE(session().copyDictationFailureText());

    session().presentDictationFailure(failure, QStringLiteral("  spoken words "));
    EXPECT_TRUE(session().copyDictationFailureText());
    // Copied as it was kept, with the spaces at both ends.
    EXPECT_EQ(pasteboard.string(), QStringLiteral("  spoken words "));

    session().presentDictationFailure(failure, std::nullopt);
    EXPECT_TRUE(session().copyDictationFailureText());
    EXPECT_EQ(pasteboard.string(), failure.detail);

    const qint64 before = pasteboard.changeCount();
    session().presentDictationFailure(failure, QStringLiteral("   "));
    // A transcript of only spaces counts as nothing to copy and does not fall back on the detail;
    // the unchanged count shows that the pasteboard was not touched.
    EXPECT_FALSE(session().copyDictationFailureText());
    EXPECT_EQ(pasteboard.changeCount(), before);
}

TEST_F(DictationSessionTest, LearnedNoticesTimeOutAnnounceAndUndo)
{
    DictationCorrectionOutcome outcome;
    outcome.addedRule = DictationCorrectionOutcome::Rule{QStringLiteral("teh"), QStringLiteral("the")};
    const LearnedNotice first = *LearnedNotice::make(outcome);
    // Made from the same outcome as the first, so only the id can tell the two notices apart.
    const LearnedNotice second = *LearnedNotice::make(outcome);

    session().presentLearnedNotice(first);
    EXPECT_EQ(announcements, QStringList{first.announcement()});
    advance(4s);
    // Replaces the first notice at 4 s and starts its own 6 s, so it has to survive the 6 s mark
    // and end at 10 s.
    session().presentLearnedNotice(second);
    advance(2s);   // the first notice's timer would have fired here
    ASSERT_TRUE(session().learnedNotice());
    EXPECT_EQ(session().learnedNotice()->id, second.id);
    advance(4s);
    EXPECT_FALSE(session().learnedNotice());

    // Undo of a rule forgets the replacement, not the replaced text.
    session().presentLearnedNotice(first);
    session().undoLearnedNotice();
    EXPECT_EQ(forgotten, QStringList{QStringLiteral("the")});
    EXPECT_FALSE(session().learnedNotice());

    // A new dictation clears both pills.
    session().presentLearnedNotice(first);
    session().presentDictationFailure(DictationFailure(DictationFailureKind::offline, false, false,
                                                       DictationEngine::assemblyAI),
                                      std::nullopt);
    session().dictationToggle();
    EXPECT_FALSE(session().learnedNotice());
    EXPECT_FALSE(session().dictationFailure());
}

TEST_F(DictationSessionTest, AWakeFromSleepMintsAFreshToken)
{
    setEngine(u"elevenlabs");
    // Building the session prefetches the first token, hence one route before the wake.
    session();
    EXPECT_EQ(tokenRoutes.size(), 1);
    // No time has passed, so the first token would still be fresh; waking replaces it all the same
    // and raises the generation to 2.
    Q_EMIT desktop->didWake();
    EXPECT_EQ(tokenRoutes.size(), 2);
    EXPECT_EQ(session().realtimeTokenPrefetchGeneration(), 2);
}
