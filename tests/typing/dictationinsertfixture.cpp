/*
 * Drives dictated transcripts through the real controller while the effects of an insertion land
 * in plain fixture fields. The first call of dc() hands the history store and permissions manager
 * from SetUp to the controller, together with lambdas that record into those fields. apply() then
 * sends a request through that controller, with pinOf() supplying the field it should go to.
 */
#include "dictationinsertfixture.h"

#include "support/fakes/platform/fakemicrophoneauthorization.h"
#include "platform/service.h"

void DictationInsertTest::SetUp()
{
    InputTest::SetUp();
    DictationLearner::resetForTesting();
    history = std::make_unique<TranscriptionHistoryStore>();
    platform::install<MicrophoneAuthorization>(std::make_shared<FakeMicrophoneAuthorization>());
    permissions = std::make_unique<PermissionsManager>();
}

void DictationInsertTest::TearDown()
{
    // The controller holds raw pointers to permissions and history, so it goes first.
    m_controller.reset();
    permissions.reset();
    platform::install<MicrophoneAuthorization>(nullptr);
    DictationLearner::resetForTesting();
    InputTest::TearDown();
}

MurnavelController& DictationInsertTest::dc()
{
    // The seams go in only while no controller exists. A test that calls c() first gets a
    // controller without them, and dc() will not add them later.
    if (!m_controller) {
        auto& s = c().dictationServices();
        s.history = history.get();
        s.permissions = permissions.get();
        s.speculativePolish.reset();
        s.dictationPolish.reset();
        s.presentDictationFailure = [this](const DictationFailure& f, const std::optional<QString>& transcript) {
            // A failure that carries a transcript fails the test, yet is still recorded.
            EXPECT_EQ(transcript, std::nullopt);
            failures.append(f);
        };
        s.presentLearnedNotice = [this](const LearnedNotice& n) { notices.append(n); };
        s.transcriptTargetName = [](const std::optional<QString>& id) {
            return id ? QStringLiteral("App ") + *id : QStringLiteral("Other");
        };
        s.recordDictationInsertedStep = [this] { ++insertedSteps; };
        s.dictationOwnTextTarget = [this]() -> QObject* { return ownViewLive ? &ownView : nullptr; };
        s.ownTextBeforeSelection = [this](QObject*) -> std::optional<QString> { return ownViewText; };
        s.insertIntoOwnTextView = [this](QObject* view, const QString& text) {
            // Inserting also ends the view's life, so a second insertion is refused until the test
            // sets ownViewLive again.
            if (view != &ownView || !ownViewLive)
                return false;
            ownViewText += text;
            ownViewLive = false;
            return true;
        };
    }
    return *m_controller;
}

TypingContextPair DictationInsertTest::pinOf(const FakeElementRef& field)
{
    // For "Dear " with the caret at its end the selection part is {5, 0}.
    return {TypingContext{field->text(), {field->selection().location, field->selection().length}}, field};
}

std::optional<QUuid> DictationInsertTest::apply(const QString& text, std::optional<TypingContextPair> pin,
                                                bool pinWasUnavailableAtStart)
{
    DictationTranscriptInsertion request;
    request.text = text;
    request.rawText = text;
    request.preferredPin = std::move(pin);
    request.pinWasUnavailableAtStart = pinWasUnavailableAtStart;
    request.speakingSeconds = 2.5;
    request.source = TranscriptionSource::assemblyAI;
    if (ownViewLive)
        request.ownTextTarget = &ownView;
    return dc().applyDictationTranscript(request);
}

qint64 DictationInsertTest::dictationsCounted() const
{
    // Sums over the stored buckets, so no buckets gives 0.
    qint64 n = 0;
    for (const auto& bucket : usage->data().buckets)
        n += bucket.dictationCount;
    return n;
}
