/*
 * Checks what the controller does around the keys themselves: what it clears and restores at
 * launch, what it saves, how it passes on changes of its parts, and when it pauses or refreshes
 * predictions. Building the controller is the launch, so a test prepares stored values first, and
 * resetting m_controller before calling controller() again plays a relaunch. Time moves through
 * advance(), which lets a test look just before and just after a timer is due. Pauses are recorded
 * in a list, so their length can be compared.
 */
#include "typingfixture.h"

#include "platform/log.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"

using namespace std::chrono_literals;

namespace {
// One flag for each clean-up of the personal model. The first launch sets them all, and a set flag
// keeps later launches from clearing again.
const QStringList migrationFlags{QStringLiteral("vocabulary.didClearTypingCodePollution.v1"),
                                 QStringLiteral("vocabulary.didClearTypingOvercount.v2"),
                                 QStringLiteral("vocabulary.didClearTypingPartialPollution.v3")};
}

TEST_F(TypingTest, FirstLaunchClearsThePersonalModelOnceAndSetsEveryFlag)
{
    // Learning has to be on for the word to be stored; the assertion below makes sure there is
    // something to clear.
    ModelFallback::setLearningEnabled(true);
    ModelFallback::learnWord(QStringLiteral("zebra"), false);
    ASSERT_FALSE(ModelFallback::personalUnigrams().isEmpty());
    controller();
    EXPECT_TRUE(ModelFallback::personalUnigrams().isEmpty());
    for (const QString& flag : migrationFlags)
        EXPECT_TRUE(testplatform::defaults().boolReading(flag)) << flag.toStdString();

    // The second launch clears nothing.
    m_controller.reset();
    // The word is learned again with the flags already set, so this time it must survive the
    // launch.
    ModelFallback::learnWord(QStringLiteral("zebra"), false);
    controller();
    EXPECT_FALSE(ModelFallback::personalUnigrams().isEmpty());
}

TEST_F(TypingTest, MirrorTailRestore)
{
    struct Row
    {
        // No value means the key is missing, which differs from a stored empty string; both must
        // give an empty mirror with nothing to reconcile.
        std::optional<QString> stored;
        QString mirror;
        // partial is true when the tail stops within a word: "see you tom" does, "see you " does
        // not. Any text restored here still waits to be reconciled with the field.
        bool partial, pendingReconcile;
    };
    const Row rows[] = {
        {QStringLiteral("see you tom"), QStringLiteral("see you tom"), true, true},
        {QStringLiteral("see you "), QStringLiteral("see you "), false, true},
        {QString(), QString(), false, false},
        {std::nullopt, QString(), false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored.value_or(QStringLiteral("<none>")).toStdString());
        // The tail is read when a controller is built, so the old one goes before the stored value
        // changes.
        m_controller.reset();
        if (r.stored)
            testplatform::defaults().setValue(QStringLiteral("murnavel.typingMirrorTail"), *r.stored);
        else
            testplatform::defaults().remove(QStringLiteral("murnavel.typingMirrorTail"));
        auto& c = controller();
        EXPECT_EQ(c.localPredictionContextText(), r.mirror);
        EXPECT_EQ(c.hasPartialWord(), r.partial);
        EXPECT_EQ(c.restoredMirrorPendingReconcile(), r.pendingReconcile);
    }
}

TEST_F(TypingTest, MirrorIsSavedAfterTypingAndCutToAnAlignedTail)
{
    type(QStringLiteral("hi"));
    advance(1600ms);
    EXPECT_EQ(testplatform::defaults().stringReading(QStringLiteral("murnavel.typingMirrorTail")), QStringLiteral("Hi"));

    QString longText;
    // Twelve characters a turn end the loop at 2052. The last 1024 of them start in the middle of
    // "ipsum", at "sum", so the cut has to move on to a word start.
    while (longText.size() <= 2048)
        longText += QStringLiteral("lorem ipsum ");
    controller().appendToLocalPredictionContext(longText);
    const QString& mirror = controller().localPredictionContextText();
    EXPECT_LE(mirror.size(), 1024);
    EXPECT_TRUE(mirror.startsWith(u"lorem") || mirror.startsWith(u"ipsum")) << mirror.left(12).toStdString();
}

TEST_F(TypingTest, UsageChangesAreThrottledToOnePer400ms)
{
    auto& c = controller();
    int resent = 0;
    QObject::connect(&c, &MurnavelController::changed, [&] { ++resent; });
    // Fifty changes 20 ms apart span one second, which has room for two or three signals at 400 ms
    // spacing.
    for (int i = 0; i < 50; ++i) {
        usage->recordWord(1);
        advance(20ms);
    }
    EXPECT_GE(resent, 2);
    EXPECT_LE(resent, 3);
    const int before = resent;
    advance(400ms);   // the latest change is delivered, then nothing more
    EXPECT_EQ(resent, before + 1);
    advance(2000ms);
    EXPECT_EQ(resent, before + 1);
}

TEST_F(TypingTest, ChildChangesAreResentAndVocabularyClearsTheMemo)
{
    auto& c = controller();
    int resent = 0;
    QObject::connect(&c, &MurnavelController::changed, [&] { ++resent; });
    predictions->publish({QStringLiteral("hello")});
    EXPECT_EQ(resent, 1);
    c.preferences().setKeySoundsEnabled(!c.preferences().keySoundsEnabled());
    EXPECT_EQ(resent, 2);
    c.modifiers().toggle(ModifierRole::option);
    EXPECT_EQ(resent, 3);
    const int clears = predictions->memoClears;
    ASSERT_FALSE(vocabulary->add(QStringLiteral("Murnavel"), VocabularyList::typing).has_value());
    EXPECT_GT(predictions->memoClears, clears);
    EXPECT_GE(resent, 4);
}

TEST_F(TypingTest, OneIdleRefreshAfterABurstOfTaps)
{
    auto& c = controller();
    Q_UNUSED(c);
    // Taps 300 ms apart never leave the pause that the idle refresh waits for, so only the last
    // one leads to it.
    for (int i = 0; i < 5; ++i) {
        tap(keys::letter(u'a'));
        advance(300ms);
    }
    predictions->refreshedTails.clear();
    advance(1100ms);   // 1.4 s after the fifth tap
    const int before = int(predictions->refreshedTails.size());
    advance(100ms);    // 1.5 s: the idle refresh paints, then the full refresh 20 ms later
    advance(20ms);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(predictions->refreshedTails.size(), 2);
}

TEST_F(TypingTest, InsertChipsForThePartialWord)
{
    // Four of the triggers are single words beginning with "ad" in either case, yet three chips
    // are expected: the list is capped. "ad hoc" is out because of its space.
    for (const auto& [trigger, expansion] : {std::pair{u"addr", u"1 Main St"}, {u"ADMIN", u"admin@example.org"},
                                             {u"ad hoc", u"for this"}, {u"adv", u"advance"}, {u"adz", u"tool"}}) {
        const auto result = inserts->add(QString::fromUtf16(trigger), QString::fromUtf16(expansion), InsertsStore::Scope::typing);
        ASSERT_FALSE(result.has_value());
    }
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("Hello Ad"), false);
    QStringList triggers;
    for (const TextInsert& insert : c.insertSuggestions())
        triggers.append(insert.trigger);
    EXPECT_EQ(triggers.size(), 3);
    EXPECT_FALSE(triggers.contains(QStringLiteral("ad hoc")));
    for (const QString& t : triggers)
        EXPECT_TRUE(t.toLower().startsWith(u"ad")) << t.toStdString();

    c.adoptIncomingMirror(QStringLiteral("Hello "), false);
    EXPECT_TRUE(c.insertSuggestions().isEmpty());
}

TEST_F(TypingTest, TypingTargetBundleResolution)
{
    auto& c = controller();
    EXPECT_TRUE(c.isHostApplicationBundleID(QStringLiteral("COM.Murnavel.App")));

    // The focused element belongs to this application: fall back to the last activated one.
    target->processes.insert(300, QStringLiteral("org.example.mail"));
    c.applicationActivated(300);
    LiveField own{QString(), 0, 0, 100, false, QString()};
    EXPECT_EQ(c.resolvedTypingTargetBundleID(own), QStringLiteral("org.example.mail"));

    // With the last activated process gone and this application in front, the answer is empty
    // rather than its own bundle id.
    target->processes.remove(300);
    target->frontmost = QStringLiteral("com.murnavel.app");
    EXPECT_EQ(c.resolvedTypingTargetBundleID(own), QString());
}

TEST_F(TypingTest, PasteSettleWindowHoldsTheNextKeyOnce)
{
    auto& c = controller();
    c.armPasteSettleWindow(400ms);
    advance(100ms);
    c.armPasteSettleWindow(200ms);   // earlier than the first deadline: the window only grows
    c.waitForPasteSettleWindowIfNeeded();
    ASSERT_EQ(pauses.size(), 1);
    // The first deadline, 400 ms, stands, and 100 ms have passed: 300 ms remain. Waiting uses up
    // the window, so the second call adds no pause.
    EXPECT_EQ(pauses.first(), 300ms);
    c.waitForPasteSettleWindowIfNeeded();
    EXPECT_EQ(pauses.size(), 1);
}

TEST_F(TypingTest, ErrorLineIsLoggedOnlyWhenSet)
{
    auto& c = controller();
    LogStore::shared().clear();
    c.setLastError(QStringLiteral("Something failed"));
    c.setLastError(std::nullopt);
    c.setLastError(QString());
    const auto entries = LogStore::shared().recent();
    int errors = 0;
    for (const LogEntry& e : entries)
        errors += e.category == u"errors" && e.message == u"lastError: Something failed";
    EXPECT_EQ(errors, 1);
}
