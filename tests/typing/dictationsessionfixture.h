#pragma once

#include "typingfixture.h"

#include "account/resumeonce.h"
#include "audio/dictationrecorder.h"
#include "history/transcriptionhistorystore.h"
#include "support/fakes/platform/fakeaudioinput.h"
#include "support/fakes/platform/fakedesktop.h"
#include "focusedfield/focusedappreader.h"
#include "typing/controllerdictationsession.h"

#include <QStringList>

// A realtime stream that answers as the test tells it.
class FakeDictationStream : public DictationStream
{
public:
    explicit FakeDictationStream(Kind kind) : m_kind(kind) {}

    Kind kind() const override { return m_kind; }
    void connect(const Credential& credential, const ConnectOptions& options) override
    {
        connects.append(credential);
        lastOptions = options;
    }
    void appendBuffer(const AudioBuffer&) override { ++buffers; }
    QCoro::Task<RealtimeOutcome> finish(double timeoutSeconds) override;
    void cancel() override { ++cancels; }
    QString committedText() const override { return committed; }
    bool sessionStarted() const override { return started; }
    void setOnCommittedTextChanged(std::function<void(const QString&)> callback) override
    {
        onCommitted = std::move(callback);
    }

    QList<Credential> connects;
    ConnectOptions lastOptions;
    int buffers = 0;
    int cancels = 0;
    int finishes = 0;
    double finishTimeout = 0;
    QString committed;
    bool started = true;
    RealtimeOutcome outcome = RealtimeOutcome::transcript(QStringLiteral("realtime words"));
    std::function<void(const QString&)> onCommitted;

private:
    Kind m_kind;
};

// The batch upload: answers at once, or holds until released.
struct FakeBatch
{
    QList<TranscriptionDispatch::Request> requests;
    std::optional<QString> answer = QStringLiteral("batch words");
    std::exception_ptr error;
    bool hold = false;
    ResumeOnce<bool> release;
};

// A session over a fake desktop (our keyboard is process 100, the editor 200), a microphone
// that plays a short tone, fake streams, tokens and uploads, and an insertion side that records.
class DictationSessionTest : public TypingTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the session (after the test has set up defaults and services).
    DictationSession& session();
    // Press, let the microphone deliver, wait `speaking`, press again.
    void dictate(std::chrono::milliseconds speaking);
    // Runs the event loop until the finish has ended.
    void settleFinish();
    [[nodiscard]] FakeDictationStream* lastStream() const { return streams.isEmpty() ? nullptr : streams.last().get(); }
    void setEngine(QStringView raw);

    std::shared_ptr<FakeDesktop> desktop;
    FakeElementRef editorField;
    std::unique_ptr<FocusedAppReader> reader;
    std::shared_ptr<FakeAudioInputBackend> backend = std::make_shared<FakeAudioInputBackend>();
    std::unique_ptr<TranscriptionHistoryStore> history;
    QList<std::shared_ptr<FakeDictationStream>> streams;
    std::shared_ptr<FakeBatch> batch = std::make_shared<FakeBatch>();
    QStringList tokenRoutes;
    std::optional<QString> token = QStringLiteral("single-use");
    // Token answers wait for their gate (one per fetch, in order) while this is set.
    bool holdTokens = false;
    QList<ResumeOnce<bool>> tokenGates;
    bool signedIn = false;
    std::optional<QString> idToken = QStringLiteral("id-token");
    QList<SignInFunnel::Step> steps;
    QList<DictationTranscriptInsertion> insertions;
    QStringList announcements;
    QStringList forgotten;
    DictationSession::Services services;
    std::unique_ptr<DictationSession> m_session;
};
