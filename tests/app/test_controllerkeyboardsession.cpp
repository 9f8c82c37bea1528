// The keyboard's views on the typing controller through ControllerKeyboardSession, on the
// fake desktop with the real prediction engine: taps reach the field, the chip row follows
// the engine, chips are accepted, and each session signal goes out only on a real change.

#include "app/accessibilitydisplay.h"
#include "app/controllerchromesession.h"
#include "app/controllerkeyboardsession.h"
#include "app/keyboardchrome.h"
#include "app/keyboardcustomkeys.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "history/usageanalyticsstore.h"
#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "keyboard/keyboardgridview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/panelgeometry.h"
#include "keyboard/panels/customkeycapview.h"
#include "keyboard/keyview.h"
#include "keyboard/predictionrowview.h"
#include "keyboard/suggestionchipview.h"
#include "support/fakes/platform/fakedesktop.h"
#include "support/fakes/platform/fakemicrophoneauthorization.h"
#include "support/fakes/platform/fakeondevicelanguagemodel.h"
#include "focusedfield/focusedappreader.h"
#include "focusedfield/permissionsmanager.h"
#include "keys/keyinjector.h"
#include "platform/linux/hunspellspellchecker.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "prediction/ngramseeds.h"
#include "prediction/predictionengine.h"
#include "prediction/systemcandidatesource.h"
#include "settings/clipboardhistory.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "typing/murnavelcontroller.h"
#include "typing/predictionengineservice.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QThread>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

using namespace std::chrono_literals;

namespace {

// Display options a test sets by hand. Writing `options` tells nobody; the new values reach
// listeners once `announce()` is called, so a test does both when it wants a change to be noticed.
class SettableDisplayOptions : public DisplayOptionsSource
{
public:
    DisplayOptions options;
    DisplayOptions read() const override { return options; }
    // Emits whether or not `options` differs from the last announcement, which lets a test send an
    // announcement with no change behind it.
    void announce() { Q_EMIT changed(); }
};

// Base fixture: a real controller, prediction engine and keyboard session over one fake desktop.
// Subclasses swap parts through the virtual hooks `keyPosting`, `installWordModel` and
// `systemCandidates`, which `SetUp` calls while it builds the objects, so an override has to work
// before the test body runs.
class KeyboardSessionTest : public testing::Test
{
protected:
    // The order follows the dependencies: word model and platform services first, then the reader,
    // injector and stores, then the engine, the controller built from them, and last the session.
    // A new object belongs after what it is built from.
    void SetUp() override
    {
        ModelFallback::resetForTesting();
        installWordModel();
        platform::install<OnDeviceLanguageModel>(std::make_shared<FakeOnDeviceLanguageModel>(false));

        // One object stands behind accessibility, workspace and key posting, so keys posted by the
        // injector land in the same field that the reader and the tests look at.
        desktop = std::make_shared<FakeDesktop>(100);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        platform::install<MicrophoneAuthorization>(std::make_shared<FakeMicrophoneAuthorization>());
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        const auto app = desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
        // The text ends in a space after a word, so letters typed next start a new word in
        // mid-sentence. That is why the tests expect "hel" in lower case when the field can be
        // read.
        field = desktop->addTextField(desktop->addWindow(app, QStringLiteral("Draft")), {}, QStringLiteral("Then say "));
        desktop->focus(field);

        reader = std::make_unique<FocusedAppReader>();
        injector = std::make_unique<KeyInjector>();
        usage = std::make_unique<UsageAnalyticsStore>();
        vocabulary = std::make_unique<VocabularyStore>();
        inserts = std::make_unique<InsertsStore>();
        enginePreferences = std::make_unique<UserPreferences>(testplatform::defaults());
        engine = std::make_unique<PredictionEngine>(*enginePreferences, systemCandidates());
        MurnavelController::Services services;
        // The target here and the writer given to `setInputServices` below are made from the same
        // reader and injector, so both ways of putting text in work on the same focused field.
        services.target = std::make_shared<DesktopTypingTarget>(*reader, *injector, keyPosting());
        services.predictions = std::make_shared<PredictionEngineService>(*engine);
        services.reader = reader.get();
        services.usage = usage.get();
        services.vocabulary = vocabulary.get();
        services.inserts = inserts.get();
        // Pauses the controller asks for through this hook return at once, so a test spends no
        // real time on them.
        services.pause = [](std::chrono::milliseconds) {};
        controller = std::make_unique<MurnavelController>(std::move(services));
        controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*reader, *injector), nullptr,
                                      &testplatform::pasteboard(), nullptr});
        permissions = std::make_unique<PermissionsManager>();
        auto source = std::make_unique<SettableDisplayOptions>();
        // The raw pointer has to be taken before the move, after which `source` is null. The
        // display owns the object from then on, so `displaySource` is good for as long as
        // `display` lives.
        displaySource = source.get();
        display = std::make_unique<AccessibilityDisplay>(std::move(source));
        session = std::make_unique<ControllerKeyboardSession>(*controller, *permissions, *display);

        ModelFallback::warmBundledSeeds();
        // The seeds are loaded in the background, so the loop keeps the event loop turning until
        // they are there, for up to 5000 ms of real time. If they do not arrive, the assertion
        // below fails the setup; GoogleTest then skips the test body but still runs `TearDown`.
        QDeadlineTimer deadline(5000);
        while (!ModelFallback::hasCachedSeeds() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(ModelFallback::hasCachedSeeds());
    }

    // Takes things apart from the views inwards: the host built on the session, the chrome session
    // built on the clipboard history, the session built on the controller, then the controller and
    // its engine. The platform services are withdrawn after that, when these users of them are
    // gone.
    void TearDown() override
    {
        // Waiting for the pool first means that no correction guess is still running on a worker
        // thread when the engine is destroyed further down.
        PredictionEngine::correctionPool()->waitForDone();
        host.reset();
        chromeSession.reset();
        clipboardHistory.reset();
        session.reset();
        controller.reset();
        engine.reset();
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
        platform::install<MicrophoneAuthorization>(nullptr);
        ModelFallback::resetForTesting();
    }

    // Read once, when `SetUp` builds the typing target. A subclass that returns another value
    // changes how the target treats a missing accessibility grant for the whole test.
    virtual DesktopTypingTarget::KeyPosting keyPosting() const { return DesktopTypingTarget::KeyPosting::needsGrant; }

    // A small word model and dictionary of its own.
    virtual void installWordModel()
    {
        // The tests lean on these few words. "hel" is the start of "hello", "help" and "held", and
        // the pair list lets "hello" be followed by "world", which is what the chip row should
        // offer once "hello " has been accepted.
        const QString seeds = testplatform::dataPath() + QStringLiteral("/seeds.deflate");
        testplatform::writeFile(seeds, NgramSeeds::deflateRaw(R"({"unigrams": ["hello", "help", "held", "the", "world"],
            "bigrams": {"hello": ["world", "there"]}, "trigrams": {}})"));
        ModelFallback::setSeedResourcePath(seeds);
        // The dictionary is separate from the seeds. It also holds "then" and "say", the words
        // already in the field, while "wrld" is in neither list and so can count as misspelled.
        testplatform::spellChecker().addDictionaryWords(
            {QStringLiteral("hello"), QStringLiteral("help"), QStringLiteral("held"), QStringLiteral("the"),
             QStringLiteral("world"), QStringLiteral("then"), QStringLiteral("say")});
    }
    // The system candidates never answer: the paint deadline paints the local list.
    virtual PredictionEngine::SystemCandidateProvider systemCandidates()
    {
        return [](const QString&, std::function<void(QStringList)>) {};
    }

    // Lets the debounced refresh, the paint deadline and the correction guesses run.
    void settle()
    {
        // One round is not enough, because work in one stage can start the next: a timer fires, a
        // guess is computed on the pool, its result is delivered by the event loop, and that may
        // set a new timer. Four rounds move the test clock by 400 ms in total. Advancing the clock
        // has to come before the wait, and the wait before the events, so that a round carries its
        // own results through.
        for (int i = 0; i < 4; ++i) {
            testplatform::clock().advance(100ms);
            PredictionEngine::correctionPool()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // `withChrome`: the header, AI chip row and arrow keys too, as the running keyboard has them.
    KeyboardPanelHost& shownHost(bool withChrome = false)
    {
        // A second call replaces the host of the first. The session must exist by now, and
        // `click`, `chipTexts` and `cap` need this host, so tests call `shownHost` before any of
        // them.
        host = std::make_unique<KeyboardPanelHost>(*session);
        if (withChrome) {
            // The history comes before the chrome session, which is built on it. Without chrome
            // both pointers stay null, and resetting them in `TearDown` does nothing.
            clipboardHistory = std::make_unique<ClipboardHistory>(testplatform::pasteboard());
            chromeSession = std::make_unique<ControllerChromeSession>(*controller, *display, *clipboardHistory);
            installKeyboardChrome(*host, *chromeSession);
        }
        // The controller gets its answer from the real panel. The lambda looks up `host` at the
        // time of the call, so it follows whichever host is current.
        controller->isKeyboardPanelVisible = [this] { return host->panel()->isVisible(); };
        host->showPanel();
        host->refreshAfterBecomingVisible();
        settle();
        return *host;
    }

    // Types one key as a mouse user would and settles afterwards, so that the field text and the
    // chip row can be checked as soon as it returns. An unknown key ID records a fatal failure but
    // returns just from this helper; the calling test goes on.
    void click(const QString& keyID)
    {
        KeyView* key = host->view()->grid()->keyView(keyID);
        ASSERT_NE(key, nullptr) << keyID.toStdString();
        QTest::mousePress(key, Qt::LeftButton);
        QTest::mouseRelease(key, Qt::LeftButton);
        settle();
    }

    // A snapshot of the row in the order the row lists its chips. It does not wait for anything,
    // so call it after `settle` or `click`, and take a new one after each change.
    [[nodiscard]] QStringList chipTexts() const
    {
        QStringList texts;
        for (const SuggestionChipView* chip : host->view()->predictionRow()->chips())
            texts << chip->text();
        return texts;
    }

    // Shared with the platform registry, which holds it under three interfaces until `TearDown`
    // installs null for them. The tests keep using this pointer to change trust and focus.
    std::shared_ptr<FakeDesktop> desktop;
    // The focused text field; its text is the evidence of what was really typed.
    FakeElementRef field;
    std::unique_ptr<FocusedAppReader> reader;
    std::unique_ptr<KeyInjector> injector;
    std::unique_ptr<UsageAnalyticsStore> usage;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<InsertsStore> inserts;
    // Declared before the engine, which is built on it, so that it is destroyed after the engine.
    std::unique_ptr<UserPreferences> enginePreferences;
    std::unique_ptr<PredictionEngine> engine;
    std::unique_ptr<MurnavelController> controller;
    std::unique_ptr<PermissionsManager> permissions;
    // Not owned: it points into `display`, which was given the source in `SetUp`.
    SettableDisplayOptions* displaySource = nullptr;
    std::unique_ptr<AccessibilityDisplay> display;
    std::unique_ptr<ControllerKeyboardSession> session;
    // Member order alone would destroy the chrome session and the clipboard history before the
    // host. `TearDown` resets the host first explicitly, so keep that line if members are moved.
    std::unique_ptr<KeyboardPanelHost> host;
    std::unique_ptr<ClipboardHistory> clipboardHistory;
    std::unique_ptr<ControllerChromeSession> chromeSession;
};

TEST_F(KeyboardSessionTest, KeysTypeIntoTheFieldAndTheChipRowFollowsTheEngine)
{
    shownHost();
    // Created after the first paint has settled, so the count below comes from the typing and not
    // from showing the panel.
    QSignalSpy suggestionSignals(session.get(), &KeyboardSession::suggestionsChanged);
    for (const char* id : {"a.h", "q.e", "a.l"})
        click(QString::fromLatin1(id));
    EXPECT_EQ(field->text(), QStringLiteral("Then say hel"));

    EXPECT_GT(suggestionSignals.count(), 0);
    const QStringList chips = chipTexts();
    EXPECT_TRUE(chips.contains(QStringLiteral("hello"))) << chips.join(u',').toStdString();
    // The session must pass on the controller's words unchanged; the chip check above covers the
    // view, this one the step between.
    EXPECT_EQ(session->suggestions().words, controller->suggestedWords());

    // A word chip replaces the partial word and spaces after it.
    const auto& row = host->view()->predictionRow()->chips();
    // The search is by text because the chip's place in the row is not what this test is about.
    // `row` refers to the row's own list, which may change once the click is handled, so the later
    // checks read the texts again.
    const auto hello = std::find_if(row.begin(), row.end(), [](auto* chip) { return chip->text() == u"hello"; });
    ASSERT_NE(hello, row.end());
    QTest::mouseClick(*hello, Qt::LeftButton);
    settle();
    // Three typed letters became "hello" plus a space, with nothing left of "hel". The trailing
    // space ends the word, so the next offer comes from the pair "hello" and "world" in the seeds.
    EXPECT_EQ(field->text(), QStringLiteral("Then say hello "));
    EXPECT_TRUE(chipTexts().contains(QStringLiteral("world"))) << chipTexts().join(u',').toStdString();
}

TEST_F(KeyboardSessionTest, MisspelledWordOffersTheEnginesCorrectionChip)
{
    // The guess has to be registered before typing, because the engine asks for corrections while
    // the letters arrive.
    testplatform::spellChecker().setGuesses(QStringLiteral("wrld"), {QStringLiteral("world")});
    shownHost();
    for (const char* id : {"q.w", "q.r", "a.l", "a.d"})
        click(QString::fromLatin1(id));
    ASSERT_EQ(field->text(), QStringLiteral("Then say wrld"));

    // Checked in two places: first the session's offer, which must name both the typed word and
    // its replacement, then the row, where the correction has to be the first chip.
    const SuggestionOffer offer = session->suggestions();
    ASSERT_FALSE(offer.corrections.isEmpty()) << "engine published no correction";
    EXPECT_EQ(offer.corrections.first().original, QStringLiteral("wrld"));
    EXPECT_EQ(offer.corrections.first().correction, QStringLiteral("world"));
    const auto& row = host->view()->predictionRow()->chips();
    ASSERT_FALSE(row.isEmpty());
    ASSERT_TRUE(row.first()->item().has_value());
    EXPECT_EQ(row.first()->item()->kind, SuggestionChipItem::Kind::correction);

    QTest::mouseClick(row.first(), Qt::LeftButton);
    settle();
    // Accepting the correction replaces the whole typed word, not just adds to it, and puts a
    // space after it: "wrld" becomes "world ".
    EXPECT_EQ(field->text(), QStringLiteral("Then say world "));
}

// Each signal stands for one kind of state and goes out only when that state changed.
TEST_F(KeyboardSessionTest, SignalsGoOutOnlyOnARealChange)
{
    struct Row
    {
        const char* name;
        std::function<void()> action;
        // `keys` and `notices` are the numbers of signals expected from this row's action alone,
        // not running totals.
        int keys;
        int notices;
    };
    // The rows share one session and run in order, each starting from the state the last one left.
    // "The same function layer again" expects 0 because the row before it already turned the layer
    // on; moved ahead of that row it would count 1. The checks after the loop also rely on this
    // final state.
    const QList<Row> rows{
        {"a change signal that changed nothing", [&] { Q_EMIT controller->changed(); }, 0, 0},
        {"shift latched", [&] { controller->toggleModifier(ModifierRole::shift); }, 1, 0},
        {"function layer", [&] { controller->setFunctionLayerActive(true); }, 1, 0},
        {"the same function layer again", [&] { controller->setFunctionLayerActive(true); }, 0, 0},
        {"an error line", [&] { controller->setLastError(QStringLiteral("Could not type")); }, 0, 1},
        {"the same error line", [&] { controller->setLastError(QStringLiteral("Could not type")); }, 0, 0},
        {"display options announced unchanged", [&] { displaySource->announce(); }, 0, 0},
        {"increase contrast on",
         [&] {
             // Contrast changes how keys are drawn, so it counts as key state and gives one
             // `keyStateChanged`. The value must be set before the announcement, as listeners read
             // it in answer to the signal.
             displaySource->options.increaseContrast = true;
             displaySource->announce();
         },
         1, 0},
        {"accessibility switched off",
         [&] {
             // Lost trust shows up as a notice, not as a key change. The permissions manager is
             // told to look again, since this test does not wait for it to find out by itself.
             desktop->setTrusted(false);
             permissions->refresh();
         },
         0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh spies for each row start from zero, so a signal from an earlier row cannot be
        // counted here.
        QSignalSpy keys(session.get(), &KeyboardSession::keyStateChanged);
        QSignalSpy notices(session.get(), &KeyboardSession::noticesChanged);
        row.action();
        // The session holds its signals back until the event loop runs, so counting before this
        // call would give 0 even for a real change.
        QCoreApplication::processEvents();
        EXPECT_EQ(keys.count(), row.keys);
        EXPECT_EQ(notices.count(), row.notices);
    }
    EXPECT_FALSE(session->permissions().accessibilityTrusted);
    EXPECT_EQ(session->lastError(), QStringLiteral("Could not type"));
    EXPECT_TRUE(session->displayOptions().increaseContrast);
    EXPECT_TRUE(session->functionLayerActive());
}

// A key tap makes the controller and its engine announce changes many times over; the views
// hear of them once, when the turn of the event loop is over.
TEST_F(KeyboardSessionTest, ChangesOfOneTurnAreAnnouncedOnce)
{
    QSignalSpy keys(session.get(), &KeyboardSession::keyStateChanged);
    QSignalSpy notices(session.get(), &KeyboardSession::noticesChanged);
    controller->toggleModifier(ModifierRole::shift);
    controller->setLastError(QStringLiteral("Could not type"));
    Q_EMIT controller->changed();
    Q_EMIT controller->changed();
    // Four changes have been made by now, but none has been announced, as the event loop has not
    // turned since the first.
    EXPECT_EQ(keys.count(), 0);
    EXPECT_EQ(notices.count(), 0);
    QCoreApplication::processEvents();
    // Shift accounts for the one key signal and the error line for the one notice; the two bare
    // `changed` signals add nothing.
    EXPECT_EQ(keys.count(), 1);
    EXPECT_EQ(notices.count(), 1);

    // Undone within the same turn: nothing to announce.
    controller->setFunctionLayerActive(true);
    // The session compares its state at the end of the turn with what it last announced. The layer
    // is off in both, so the total from above stays at 1.
    controller->setFunctionLayerActive(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.count(), 1);
}

// As on Linux: synthetic keys need no accessibility grant, and the accessibility layer is off.
class WithoutAccessibilityTest : public KeyboardSessionTest
{
protected:
    DesktopTypingTarget::KeyPosting keyPosting() const override { return DesktopTypingTarget::KeyPosting::withoutGrant; }
    void SetUp() override
    {
        // The base setup runs with trust on and creates the objects; trust is taken away
        // afterwards, and the refresh makes the permissions manager notice. A prompt is set to
        // grant nothing, so that asking for access does not quietly turn it on again.
        KeyboardSessionTest::SetUp();
        desktop->setTrusted(false);
        desktop->setTrustGrantedByPrompt(false);
        permissions->refresh();
    }
};

TEST_F(WithoutAccessibilityTest, KeysStillTypeAndTheChipsFollowTheTypingMirror)
{
    shownHost();
    for (const char* id : {"a.h", "q.e", "a.l"})
        click(QString::fromLatin1(id));
    // With nothing read, the mirror starts empty: a sentence start, so the first letter is a capital.
    EXPECT_EQ(field->text(), QStringLiteral("Then say Hel"));
    // Typing without the grant must not be reported as a failure: the keys did reach the field.
    EXPECT_EQ(session->lastError(), QString());
    EXPECT_TRUE(chipTexts().contains(QStringLiteral("Hello"))) << chipTexts().join(u',').toStdString();
    // The notice still tells that reading fields is off.
    EXPECT_FALSE(session->permissions().accessibilityTrusted);
}

TEST_F(WithoutAccessibilityTest, NoNoticeBeforeTheSystemAnswersThenItsAnswerDecides)
{
    // Both rounds start unanswered, which the session reports as trusted. For `false` the answer
    // changes that, giving one notice; for `true` it confirms what was assumed, giving none.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered on" : "answered off");
        desktop->setTrustUnanswered();
        permissions->refresh();
        // Going back to unanswered after the first round is itself a change from off to on.
        // Handling the events here, before the spy exists, keeps that notice out of the second
        // round's count.
        QCoreApplication::processEvents();
        EXPECT_TRUE(session->permissions().accessibilityTrusted) << "a notice before the system answered";
        QSignalSpy notices(session.get(), &KeyboardSession::noticesChanged);
        // No refresh follows: the answer has to reach the session by itself through the event
        // loop.
        desktop->setTrusted(answer);
        QCoreApplication::processEvents();
        EXPECT_EQ(session->permissions().accessibilityTrusted, answer);
        EXPECT_EQ(notices.count(), answer ? 0 : 1);
    }
}

// Two ways to switch accessibility on are tried in order. The bus's own switch comes first, the
// desktop setting is asked only if that fails, and an error is shown only if both fail.
TEST_F(WithoutAccessibilityTest, OpenSystemSettingsTurnsTheSwitchOnOrSaysWhichSettingToChange)
{
    struct Row
    {
        const char* name;
        bool busSwitchWorks;
        bool desktopSettingWorks;
        bool trustedAfter;
        QString error;
    };
    const Row rows[] = {
        {"the accessibility bus's own switch", true, false, true, QString()},
        {"the desktop's setting", false, true, true, QString()},
        {"neither", false, false, false, ControllerKeyboardSession::accessibilitySwitchFailedMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts back what the previous row changed. Without this, trust gained in the first row
        // would make the second pass without trying anything, and an old error could be taken for
        // a new one.
        desktop->setTrusted(false);
        permissions->refresh();
        controller->setLastError(std::nullopt);
        desktop->setTrustGrantedByPrompt(row.busSwitchWorks);
        int desktopSettingAsked = 0;
        // Stands in for changing the desktop's setting. In the second row the prompt first grants
        // nothing, this call makes it grant, and trust ends up on, which shows that the session
        // tries again after the setting has changed. In the third row it returns false and the
        // failure message is expected.
        session->switchDesktopAccessibilityOn = [&] {
            ++desktopSettingAsked;
            // What at-spi-bus-launcher does when the setting goes on.
            desktop->setTrustGrantedByPrompt(row.desktopSettingWorks);
            return row.desktopSettingWorks;
        };
        session->openAccessibilitySettings();
        // No events are processed in between, so the outcome must be in place when
        // `openAccessibilitySettings` returns.
        EXPECT_EQ(desktopSettingAsked, row.busSwitchWorks ? 0 : 1);
        EXPECT_EQ(session->permissions().accessibilityTrusted, row.trustedAfter);
        EXPECT_EQ(session->lastError(), row.error);
    }
}

// The shipped word model and the system's dictionary, as the application runs.
class ShippedWordModelTest : public KeyboardSessionTest
{
protected:
    // The skip leaves just this function, and the rest of `SetUp` still runs. GoogleTest then
    // passes over the test body because the test is marked as skipped.
    void installWordModel() override
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
            GTEST_SKIP() << "the en_US hunspell dictionary is not installed (package hunspell-en-us)";
        platform::install<SpellChecker>(std::make_shared<HunspellSpellChecker>());
    }
    // As the launch does, well before the first key: the dictionary's completions are ranked by
    // the seeds once its worker has rebuilt the index (the request queued after it answers).
    void startSystemCandidates()
    {
        SystemCandidateSource::prewarm();
        // The callback shares ownership of the flag, so an answer that comes after the deadline
        // still writes to live memory. It is atomic because the loop below sleeps without
        // processing events, so the answer has to come from another thread.
        auto answered = std::make_shared<std::atomic_bool>(false);
        platform::service<SpellChecker>().requestCandidates(QStringLiteral("x"), [answered](QStringList) { *answered = true; });
        QDeadlineTimer deadline(10'000);
        while (!*answered && !deadline.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(*answered);
    }
    // An empty provider takes the place of the base fixture's silent one.
    PredictionEngine::SystemCandidateProvider systemCandidates() override { return {}; }
};

// The panel as a user sees it after typing "hel" mid-sentence: QWERTY, the default theme, the
// chrome and the prediction engine's words. With MURNAVEL_KEYBOARD_SCREENSHOT set to a path the picture is
// also written there (docs/keyboard.png is made this way).
TEST_F(ShippedWordModelTest, KeyboardScreenshotShowsTheEnginesWordsForHel)
{
    startSystemCandidates();
    QCursor::setPos(0, 0); // away from the panel, so that no key shows the hover look
    KeyboardPanelHost& panel = shownHost(true);
    // The size is fixed before typing, so the row lays out its chips for the width that is checked
    // in the picture.
    panel.panel()->resize(980, 387);
    for (const char* id : {"a.h", "q.e", "a.l"})
        click(QString::fromLatin1(id));
    ASSERT_EQ(field->text(), QStringLiteral("Then say hel"));

    // The dictionary's completions and candidates come from its worker thread: wait until the
    // row has held still for a while.
    QDeadlineTimer deadline(10'000);
    QStringList shown;
    int stillRounds = 0;
    // The row counts as still after ten rounds in a row with the same chips and an engine that is
    // not presenting. Any difference sets the count back to 0. The 20 ms sleep is real time,
    // needed because the dictionary's worker does not follow the test clock; ten rounds therefore
    // watch the row for at least 200 ms.
    while (stillRounds < 10 && !deadline.hasExpired()) {
        settle();
        QThread::msleep(20);
        const QStringList chips = chipTexts();
        stillRounds = chips == shown && !engine->isPresenting() ? stillRounds + 1 : 0;
        shown = chips;
    }
    ASSERT_GE(stillRounds, 10) << "the row never settled: " << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("hello"))) << shown.join(u',').toStdString();
    std::cout << "chips for \"hel\": " << chipTexts().join(u", ").toStdString() << std::endl;

    const QPixmap picture = panel.view()->grab();
    // A grabbed picture is measured in device pixels, so the expected size grows with the screen's
    // scale: at a ratio of 2 it is 1960 by 774.
    EXPECT_EQ(picture.size(), QSize(980, 387) * picture.devicePixelRatio());
    const QString path = qEnvironmentVariable("MURNAVEL_KEYBOARD_SCREENSHOT");
    if (!path.isEmpty())
        EXPECT_TRUE(picture.save(path));
}

// The user's custom keys in the running keyboard: a two-row strip with coloured groups under
// the key grid, and a floating panel in the keys' place. With MURNAVEL_CUSTOM_KEYS_SCREENSHOTS
// set to a folder the pictures are also written there (docs/custom-keys-strip.png and
// docs/custom-panel.png are made this way).
class CustomKeysInPanelTest : public KeyboardSessionTest
{
protected:
    // Pads the number with zeros to twelve decimal digits, so 12 gives an ID ending in
    // "000000000012". The file and `cap` both build IDs here, which keeps them matching.
    static QString keyID(int n) { return QStringLiteral("A0000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

    void SetUp() override
    {
        QStringList strip;
        // Each entry is a name, a symbol and an action; an empty name or symbol is allowed. IDs
        // count from 1, so the entry at index 11, "Panels", is key 12. Its `panelID` must equal
        // the ID of the floating panel in the file below.
        const QList<std::tuple<QString, QString, QString>> keys{
            {QStringLiteral("Say hi"), {}, QStringLiteral(R"({"type": "enterText", "text": "hi "})")},
            {QStringLiteral("Thanks!"), {}, QStringLiteral(R"({"type": "enterText", "text": "Thank you!"})")},
            {QStringLiteral("On my way"), {}, QStringLiteral(R"({"type": "enterText", "text": "On my way."})")},
            {QStringLiteral("See you"), {}, QStringLiteral(R"({"type": "enterText", "text": "See you soon"})")},
            {QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), QStringLiteral(R"({"type": "pressKeys", "chords": [{"keyCode": 8, "modifiers": 1048576}]})")},
            {QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"), QStringLiteral(R"({"type": "pressKeys", "chords": [{"keyCode": 9, "modifiers": 1048576}]})")},
            {QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), QStringLiteral(R"({"type": "pressKeys", "chords": [{"keyCode": 6, "modifiers": 1048576}]})")},
            {QStringLiteral("Find"), QStringLiteral("magnifyingglass"), QStringLiteral(R"({"type": "pressKeys", "chords": [{"keyCode": 3, "modifiers": 1048576}]})")},
            {QString(), QStringLiteral("playpause.fill"), QStringLiteral(R"({"type": "systemEvent", "event": "playPause"})")},
            {QString(), QStringLiteral("speaker.wave.3.fill"), QStringLiteral(R"({"type": "systemEvent", "event": "volumeUp"})")},
            {QString(), QStringLiteral("speaker.slash.fill"), QStringLiteral(R"({"type": "systemEvent", "event": "mute"})")},
            {QStringLiteral("Panels"), QStringLiteral("square.grid.2x2"), QStringLiteral(R"({"type": "openPanel", "panelID": "6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B"})")},
            {QStringLiteral("Page up"), QStringLiteral("arrow.up"), QStringLiteral(R"({"type": "scroll", "direction": "up", "amount": "page"})")},
            {QStringLiteral("Page down"), QStringLiteral("arrow.down"), QStringLiteral(R"({"type": "scroll", "direction": "down", "amount": "page"})")},
            {QStringLiteral("Shift"), QStringLiteral("shift"), QStringLiteral(R"({"type": "modifier", "modifier": "shift"})")},
            {QStringLiteral("Fav"), QStringLiteral("star"), QStringLiteral(R"({"type": "enterText", "text": "★"})")},
        };
        for (int i = 0; i < keys.size(); ++i) {
            const auto& [name, symbol, action] = keys[i];
            // Indexes 0 to 3 go to the first group and 8 to 10 to the second; the others have no
            // group. The text starts with a comma because it is pasted in after the frame.
            const QString group = i < 4 ? QStringLiteral(R"(, "groupID": "B0000000-0000-4000-8000-000000000001")")
                : (i >= 8 && i < 11) ? QStringLiteral(R"(, "groupID": "B0000000-0000-4000-8000-000000000002")")
                                     : QString();
            const QString symbolText = symbol.isEmpty() ? QString() : QStringLiteral(R"(, "symbol": "%1")").arg(symbol);
            const QString colour = i == 15 ? QStringLiteral(R"(, "buttonColorHex": "#F4D35E")") : QString();
            // Eight keys a row, each 12 wide and 4 high: index 9 gets x 12 and y 4. Sixteen keys
            // fill 96 columns by 8 rows, the strip's size in the file. The last five values go in
            // with one `arg` call, so a percent sign inside one of them is not taken for a
            // placeholder.
            strip << QStringLiteral(R"({"id": "%1", "frame": {"x": %2, "y": %3, "width": 12, "height": 4}%4,
                "style": {"name": "%5", "fontSize": "medium", "textPosition": "center"%6%7}, "action": %8})")
                         .arg(keyID(i + 1)).arg((i % 8) * 12).arg((i / 8) * 4).arg(group, name, symbolText, colour, action);
        }
        const QString file = QStringLiteral(R"({"version": 3, "panels": [
          {"id": "00000000-0000-4000-8000-00000000F1E0", "kind": "keyboardStrip", "name": "Keyboard",
           "size": {"columns": 96, "rows": 8}, "showForApps": [], "showInList": true,
           "groups": [{"id": "B0000000-0000-4000-8000-000000000001", "name": "Phrases", "colorHex": "#3A7BD5"},
                      {"id": "B0000000-0000-4000-8000-000000000002", "name": "Media", "colorHex": "#E4572E"}],
           "buttons": [%1]},
          {"id": "6B1F0C2A-5D3E-4F70-9A8B-1C2D3E4F5A6B", "kind": "floating", "name": "Greetings",
           "size": {"columns": 24, "rows": 12}, "showForApps": [], "showInList": true,
           "groups": [{"id": "B0000000-0000-4000-8000-000000000003", "name": "Hello", "colorHex": "#2A9D8F"}],
           "buttons": [
             {"id": "A0000000-0000-4000-8000-000000000101", "frame": {"x": 0, "y": 0, "width": 8, "height": 6},
              "groupID": "B0000000-0000-4000-8000-000000000003",
              "style": {"name": "Greet", "fontSize": "large", "textPosition": "center", "symbol": "hand.thumbsup"},
              "action": {"type": "enterText", "text": "hello"}},
             {"id": "A0000000-0000-4000-8000-000000000102", "frame": {"x": 8, "y": 0, "width": 8, "height": 6},
              "groupID": "B0000000-0000-4000-8000-000000000003",
              "style": {"name": "Good morning", "fontSize": "medium", "textPosition": "center"},
              "action": {"type": "enterText", "text": "Good morning"}},
             {"id": "A0000000-0000-4000-8000-000000000103", "frame": {"x": 16, "y": 0, "width": 8, "height": 6},
              "style": {"name": "⇧1", "fontSize": "xLarge", "textPosition": "center", "buttonColorHex": "#F4D35E"},
              "action": {"type": "pressKeys", "chords": [{"keyCode": 18, "modifiers": 131072}]}},
             {"id": "A0000000-0000-4000-8000-000000000104", "frame": {"x": 0, "y": 6, "width": 12, "height": 6},
              "style": {"name": "Call me", "fontSize": "medium", "textPosition": "bottom", "symbol": "phone"},
              "action": {"type": "enterText", "text": "Call me when you can."}},
             {"id": "A0000000-0000-4000-8000-000000000105", "frame": {"x": 12, "y": 6, "width": 12, "height": 6},
              "style": {"name": "Back", "fontSize": "medium", "textPosition": "center", "symbol": "chevron.left"},
              "action": {"type": "goBack"}}
           ]}
        ]})").arg(strip.join(u",\n"));
        // The file has to be on disk and the shared store reset before the base setup builds the
        // controller, so that the controller meets these panels and not those of an earlier test.
        testplatform::writeFile(testplatform::dataPath() + QStringLiteral("/custom-panels.json"), file.toUtf8());
        CustomPanelStore::resetSharedForTesting();
        KeyboardSessionTest::SetUp();
    }

    void TearDown() override
    {
        // The base goes first, so that the controller is gone before the store is reset. The reset
        // keeps this fixture's panels out of later tests.
        KeyboardSessionTest::TearDown();
        CustomPanelStore::resetSharedForTesting();
    }

    // Finds a key by its object name, whether or not it is showing, and returns null if the view
    // has no such key. Check `isVisible()` separately.
    CustomKeyCapView* cap(int n) const
    {
        return host->view()->findChild<CustomKeyCapView*>(QStringLiteral("custom-") + keyID(n));
    }
};

TEST_F(CustomKeysInPanelTest, StripUnderTheKeysAndAFloatingPanelInTheirPlace)
{
    QCursor::setPos(0, 0);
    KeyboardPanelHost& panel = shownHost(true);
    installKeyboardCustomKeys(panel, *controller, *session);
    panel.panel()->resize(980, 430);
    settle();
    // Kept for the last check, so it is taken after the resize has settled.
    const QRectF keyboardFrame = panel.view()->hostFrame();

    // Two strip rows under the grid, each as high as a keyboard row.
    KeyboardGridView* grid = panel.view()->grid();
    CustomKeyCapView* sayHi = cap(1);
    ASSERT_TRUE(sayHi && sayHi->isVisible());
    ASSERT_TRUE(grid->isVisible());
    const QRect stripTop = sayHi->parentWidget()->geometry();
    EXPECT_GT(stripTop.top(), grid->geometry().bottom());
    const KeyView* q = grid->keyView(QStringLiteral("q.q"));
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(sayHi->height(), q->height(), 2);
    // Key 9 is the first of the second strip row, straight below key 1. The distance between their
    // tops must be one key height plus the grid's row gap, with 2 pixels allowed for rounding.
    EXPECT_NEAR(cap(9)->y() - sayHi->y(), q->height() + PanelGeometry::rowGap(grid->panelScale()), 2);

    QTest::mouseClick(sayHi, Qt::LeftButton);
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("Then say hi "));

    // A key opens the floating panel in the keys' place; the window fits it.
    QTest::mouseClick(cap(12), Qt::LeftButton);
    settle();
    ASSERT_FALSE(controller->floatingPanels().navigator().stack.isEmpty());
    // The grid and strip are hidden, not destroyed, while the panel is open. The test depends on
    // that, since it uses the same `grid` and `sayHi` pointers again after going back.
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(sayHi->isVisible());
    CustomKeyCapView* greet = host->view()->findChild<CustomKeyCapView*>(QStringLiteral("custom-A0000000-0000-4000-8000-000000000101"));
    ASSERT_TRUE(greet && greet->isVisible());
    EXPECT_NE(panel.view()->hostFrame(), keyboardFrame);
    QTest::mouseClick(greet, Qt::LeftButton);
    settle();
    // The panel's key types into the same field as the strip did: "hi " ended in a space, so
    // "hello" follows it directly.
    EXPECT_EQ(field->text(), QStringLiteral("Then say hi hello"));

    const QString folder = qEnvironmentVariable("MURNAVEL_CUSTOM_KEYS_SCREENSHOTS");
    if (!folder.isEmpty())
        EXPECT_TRUE(panel.view()->grab().save(folder + QStringLiteral("/custom-panel.png")));

    // Keyboard goes back: the keys, the strip and the keyboard's own frame.
    auto* keyboardButton = host->view()->findChild<QWidget*>(QStringLiteral("panel-page-keyboard"));
    ASSERT_NE(keyboardButton, nullptr);
    // Fires the button by method name, without a mouse click. A misspelled name would still
    // compile, and would show up as the panel staying open in the check below.
    QMetaObject::invokeMethod(keyboardButton, "dwellFire");
    settle();
    EXPECT_TRUE(controller->floatingPanels().navigator().stack.isEmpty());
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(sayHi->isVisible());
    // The frame must come back exactly, with no rounding allowed, or the keyboard would shift a
    // little with each panel opened and closed.
    EXPECT_EQ(panel.view()->hostFrame(), keyboardFrame);
    if (!folder.isEmpty())
        EXPECT_TRUE(panel.view()->grab().save(folder + QStringLiteral("/custom-keys-strip.png")));
}

} // namespace
