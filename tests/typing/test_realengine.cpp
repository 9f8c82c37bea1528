// The controller on the real prediction engine and word model: what a key tap paints.

#include "typingfixture.h"

#include "platform/defaultsstore.h"
#include "support/fakes/platform/fakeondevicelanguagemodel.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"
#include "prediction/predictionengine.h"
#include "settings/userpreferences.h"
#include "typing/predictionengineservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// Replaces the recording predictions of the base fixture with the real engine, fed from a small
// seed file. Tests must use realController(), which passes the service in.
class RealEngineTypingTest : public TypingTest
{
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        // The model's state is shared by the whole process, so it is reset before and after each
        // test; words learned in one would otherwise be suggested in the next.
        ModelFallback::resetForTesting();
        const QString seeds = testplatform::dataPath() + QStringLiteral("/seeds.deflate");
        // Five known words and one set of followers: "hello" leads to "world" first, then "there".
        // The first test's expectations come from this.
        testplatform::writeFile(seeds, NgramSeeds::deflateRaw(R"({"unigrams": ["hello", "help", "held", "the", "world"],
            "bigrams": {"hello": ["world", "there"]}, "trigrams": {}})"));
        ModelFallback::setSeedResourcePath(seeds);
        // Completions offer only words the spell checker knows.
        testplatform::spellChecker().addDictionaryWords(
            {QStringLiteral("hello"), QStringLiteral("help"), QStringLiteral("held"), QStringLiteral("the"), QStringLiteral("world")});
        platform::install<OnDeviceLanguageModel>(std::make_shared<FakeOnDeviceLanguageModel>(false));
        preferences = std::make_unique<UserPreferences>(testplatform::defaults());
        // No system candidates: the paint deadline passes and the local list is painted.
        engine = std::make_unique<PredictionEngine>(*preferences, [](const QString&, std::function<void(QStringList)>) {});
        // Built in this order because the engine takes the preferences and the service takes the
        // engine.
        service = std::make_shared<PredictionEngineService>(*engine);
        predictions.reset();
    }
    void TearDown() override
    {
        // The controller reaches the engine through the service, so the base teardown runs while
        // the engine still exists.
        TypingTest::TearDown();
        engine.reset();
        ModelFallback::resetForTesting();
    }
    // Builds the controller on the first call and returns the same one until the round is torn
    // down. Usage, vocabulary and inserts are passed as bare pointers and stay owned by the
    // fixture. Pauses are only recorded, so no test really waits for them.
    MurnavelController& realController()
    {
        if (!m_controller) {
            MurnavelController::Services services;
            services.target = target;
            services.predictions = service;
            services.usage = usage.get();
            services.vocabulary = vocabulary.get();
            services.inserts = inserts.get();
            services.pause = [this](std::chrono::milliseconds ms) { pauses.append(ms); };
            m_controller = std::make_unique<MurnavelController>(std::move(services));
        }
        return *m_controller;
    }
    // Moves the test clock 2.5 s in five steps and runs the event loop after each, so that a timer
    // that queues an event and an event that starts a timer both get their turn.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            advance(std::chrono::milliseconds(500));
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<UserPreferences> preferences;
    std::unique_ptr<PredictionEngine> engine;
    std::shared_ptr<PredictionEngineService> service;
};

TEST_F(RealEngineTypingTest, TypedPartialWordPaintsCompletionsThenNextWords)
{
    target->setField(QString());
    MurnavelController& controller = realController();
    // The seeds load on a worker thread; the first suggestions wait for them.
    ModelFallback::warmBundledSeeds();
    // This limit runs on real time, not on the test clock, because a worker thread does the
    // loading; if the seeds never come, the assertion below ends the test after five seconds.
    QDeadlineTimer deadline(5000);
    while (!ModelFallback::hasCachedSeeds() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(ModelFallback::hasCachedSeeds());
    settle();
    for (const QChar c : QStringLiteral("hel"))
        controller.handleKeyTap(keys::letter(c));
    settle();
    EXPECT_EQ(target->text, QStringLiteral("Hel")) << "auto-shift at the start of the field";
    // Case is ignored because the typed part is "Hel" and the suggestion may follow its capital.
    EXPECT_TRUE(controller.suggestedWords().contains(QStringLiteral("hello"), Qt::CaseInsensitive)) << controller.suggestedWords().join(u',').toStdString();

    for (const QChar c : QStringLiteral("lo"))
        controller.handleKeyTap(keys::letter(c));
    controller.handleKeyTap(keys::space());
    settle();
    EXPECT_EQ(target->text, QStringLiteral("Hello "));
    // After the space the suggestions are next words. The seeds list "world" first after "hello",
    // and the capital in the typed "Hello" must not prevent the match.
    EXPECT_EQ(controller.suggestedWords().value(0), QStringLiteral("world")) << controller.suggestedWords().join(u',').toStdString();
}

// A dialog or terminal that shows no accessibility may take a password without saying so: what
// is typed there stays in memory, and only words the dictionary knows are learned from it.
TEST_F(RealEngineTypingTest, TextTypedIntoAFieldOfUnknownKindIsNeitherStoredNorLearnedUnlessADictionaryWord)
{
    const QString tailKey = QStringLiteral("murnavel.typingMirrorTail");
    // The known field is the control: the same text must be stored and learned there, or the
    // absences in the other case would prove nothing.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "a field known to be plain" : "a field of unknown kind");
        // The fixture has already set up one round, so each case tears it down and starts with an
        // empty store and a reset model.
        TearDown();
        testplatform::defaults().clear();   // what the case before learned
        SetUp();
        target->setField(QString());
        target->readable = known;
        target->kindKnown = known;
        MurnavelController& controller = realController();
        for (const QChar c : QStringLiteral("hello xqzvbnt world "))
            controller.handleKeyTap(c == u' ' ? keys::space() : keys::letter(c));
        settle();
        controller.persistTypingMirrorNow();
        // Writes out learned words still waiting to be saved, so that the check of the stored list
        // below sees the final state.
        ModelFallback::flushPendingSaves();

        EXPECT_EQ(testplatform::defaults().contains(tailKey), known);
        // A dictionary word is learned in both cases, which shows that learning goes on in a field
        // of unknown kind and only the other word is held back.
        EXPECT_TRUE(ModelFallback::personalUnigrams().contains(QStringLiteral("world")));
        EXPECT_EQ(ModelFallback::personalUnigrams().contains(QStringLiteral("xqzvbnt")), known);
        EXPECT_EQ(ModelFallback::recentWords().contains(QStringLiteral("xqzvbnt")), known);
        EXPECT_EQ(ModelFallback::personal().contains(QStringLiteral("xqzvbnt")), known);
        // The invented word must not get in as a follower of "hello" either, as it would then be
        // offered after that word.
        EXPECT_EQ(ModelFallback::personal().value(QStringLiteral("hello")).contains(QStringLiteral("xqzvbnt")), known);
        const auto recent = testplatform::defaults().stringArrayReading(QStringLiteral("murnavel.recentWords"));
        // The list may be missing from the store altogether; that counts as not holding the word.
        EXPECT_EQ(recent && recent->contains(QStringLiteral("xqzvbnt")), known);
    }
}

} // namespace
