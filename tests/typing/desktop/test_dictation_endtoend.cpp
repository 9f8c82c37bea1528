// Dictated text end to end: a transcript goes into a Qt application in another process on a
// private X server over AT-SPI; XTest keys then fix a dictated word the way a user does, and the
// edit watch, reading the field over AT-SPI on the test clock, learns the fix.

#include "dictation/dictationlearner.h"
#include "history/transcriptionhistorystore.h"
#include "history/usageanalyticsstore.h"
#include "platform/focusedfield/focusedappreader.h"
#include "platform/keys/keyinjector.h"
#include "platform/linux/xtesteventposter.h"
#include "support/atspidesktoptest.h"
#include "support/testplatform.h"
#include "typing/controllerdictationinsert.h"
#include "typing/desktoptypingtarget.h"
#include "typing/desktoptypingtargetwriter.h"
#include "vocabulary/insertsstore.h"
#include "vocabulary/vocabularystore.h"

using namespace std::chrono_literals;
using testprocess::waitUntil;

namespace {

constexpr quint16 leftArrow = 123;
constexpr quint16 endKey = 119;
constexpr quint16 hKey = 4;

class DictationEndToEnd : public AtspiDesktopTest
{
protected:
    void SetUp() override
    {
        AtspiDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_poster = std::make_shared<XTestEventPoster>();
        if (!m_poster->isAvailable())
            GTEST_SKIP() << "the X server has no XTest extension";
        platform::install<KeyEventPoster>(m_poster);
        platform::install<InputEventPoster>(m_poster);
        DictationLearner::resetForTesting();
    }

    void TearDown() override
    {
        m_controller.reset();
        m_injector.reset();
        m_reader.reset();
        platform::install<KeyEventPoster>(nullptr);
        platform::install<InputEventPoster>(nullptr);
        m_poster.reset();
        DictationLearner::resetForTesting();
        AtspiDesktopTest::TearDown();
    }

    // Waits while the edit watch polls on the test clock and the event loop moves on.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds step = 50ms)
    {
        return waitUntil([&] {
            testplatform::clock().advance(step);
            return condition();
        });
    }

    void startController()
    {
        m_reader = std::make_unique<FocusedAppReader>();
        m_injector = std::make_unique<KeyInjector>();
        auto target = std::make_shared<DesktopTypingTarget>(*m_reader, *m_injector);
        MurnavelController::Services services;
        services.target = target;
        services.reader = m_reader.get();
        m_usage = std::make_unique<UsageAnalyticsStore>();
        m_vocabulary = std::make_unique<VocabularyStore>();
        m_inserts = std::make_unique<InsertsStore>();
        services.usage = m_usage.get();
        services.vocabulary = m_vocabulary.get();
        services.inserts = m_inserts.get();
        m_controller = std::make_unique<MurnavelController>(std::move(services));
        m_controller->setInputServices({std::make_shared<DesktopTypingTargetWriter>(*m_reader, *m_injector), nullptr});
        auto& dictation = m_controller->dictationServices();
        dictation.history = &m_history;
        dictation.speculativePolish.reset();
        dictation.dictationPolish.reset();
        dictation.recordDictationInsertedStep = [] {};
        dictation.presentDictationFailure = [this](const DictationFailure& f, const std::optional<QString>&) {
            m_failures.append(f);
        };
        dictation.presentLearnedNotice = [this](const LearnedNotice& n) { m_notices.append(n); };
    }

    std::optional<QUuid> dictate(const QString& text, const std::optional<TypingContextPair>& pin)
    {
        DictationTranscriptInsertion request;
        request.text = text;
        request.rawText = text;
        request.preferredPin = pin;
        request.pinWasUnavailableAtStart = !pin;
        return m_controller->applyDictationTranscript(request);
    }

    void press(quint16 code, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(m_injector->tapKey(code, 0));
    }

    std::shared_ptr<XTestEventPoster> m_poster;
    std::unique_ptr<FocusedAppReader> m_reader;
    std::unique_ptr<KeyInjector> m_injector;
    std::unique_ptr<UsageAnalyticsStore> m_usage;
    std::unique_ptr<VocabularyStore> m_vocabulary;
    std::unique_ptr<InsertsStore> m_inserts;
    TranscriptionHistoryStore m_history;
    std::unique_ptr<MurnavelController> m_controller;
    QList<DictationFailure> m_failures;
    QList<LearnedNotice> m_notices;
};

TEST_F(DictationEndToEnd, InsertedAfterHelloThenAFixedWordIsLearned)
{
    startTarget(QStringLiteral("line"), QStringLiteral("Hello"));
    startController();
    std::optional<TypingContextPair> pin;
    ASSERT_TRUE(waitUntil([&] {
        auto read = m_reader->bestTypingContextPair();
        if (auto* pair = std::get_if<TypingContextPair>(&read))
            pin = *pair;
        return pin.has_value();
    })) << "the field was never read";

    ASSERT_TRUE(dictate(QStringLiteral("jon is here"), pin));
    EXPECT_EQ(m_controller->lastDictationInsertDebug(),
              QStringLiteral("dictation insert path: pinned AX target (selectedTextAttribute)"));
    ASSERT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Hello Jon is here"); }))
        << "the application shows \"" << m_target->lastReportedText().toStdString() << '"';
    ASSERT_TRUE(waitFor([&] { return m_controller->dictationEditWatch()->isAnchored(); }, 750ms));

    // The user puts the caret inside "Jon", types the missing letter, then leaves with End.
    press(leftArrow, 9);
    press(hKey);
    ASSERT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Hello John is here"); }))
        << "the application shows \"" << m_target->lastReportedText().toStdString() << '"';
    press(endKey);
    ASSERT_TRUE(waitFor([&] { return !m_notices.isEmpty(); }, 750ms)) << "the fix was never learned";
    EXPECT_EQ(m_notices.first().title(), QString::fromUtf16(u"Learned \u201cJohn\u201d"));
    EXPECT_EQ(DictationLearner::correctionPairs().value(QStringLiteral("jon") + DictationLearner::separator
                                                         + QStringLiteral("John")),
              1);
    ASSERT_EQ(m_vocabulary->dictationWords().size(), 1);
    EXPECT_EQ(m_vocabulary->dictationWords().first().text, QStringLiteral("John"));
    EXPECT_EQ(m_history.records().size(), 1);
}

TEST_F(DictationEndToEnd, PasswordFieldGetsThePillAndNothingElse)
{
    startTarget(QStringLiteral("password"), QString());
    startController();
    ASSERT_TRUE(waitUntil([&] { return m_controller->target().focusedFieldIsSecure(); }))
        << "the password field was never found";
    ASSERT_TRUE(dictate(QStringLiteral("my secret words"), std::nullopt));
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures.first().kind, DictationFailureKind::passwordField);
    EXPECT_EQ(m_controller->lastDictationInsertDebug(), QStringLiteral("dictation insert path: refused (password field)"));
    for (int i = 0; i < 8; ++i)
        testplatform::clock().advance(750ms);
    EXPECT_EQ(m_target->lastReportedText(), QString());
    EXPECT_TRUE(DictationLearner::bigrams().isEmpty());
    EXPECT_TRUE(m_notices.isEmpty());
}

} // namespace
