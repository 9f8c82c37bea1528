// Dictated text end to end: a transcript goes into a Qt application in another process on a
// private X server over AT-SPI; XTest keys then fix a dictated word the way a user does, and the
// edit watch, reading the field over AT-SPI on the test clock, learns the fix.

#include "controllerdesktoptest.h"
#include "dictation/dictationlearner.h"
#include "history/transcriptionhistorystore.h"
#include "typing/controllerdictationinsert.h"

using namespace std::chrono_literals;
using testprocess::waitUntil;

namespace {

// Covers two outcomes of a dictation: text that is inserted and then corrected by key presses, and
// text that a password field refuses. The fixture connects a controller to the desktop's services
// and collects its failures and learned notices in lists for the tests to check. A test calls
// startTarget(), then startController(), then waits until the field has been found before it
// dictates. press() needs startController() too, which creates the injector.
constexpr quint16 leftArrow = 123;
constexpr quint16 endKey = 119;
constexpr quint16 hKey = 4;

class DictationEndToEnd : public ControllerDesktopTest
{
protected:
    void SetUp() override
    {
        DictationLearner::resetForTesting();
        ControllerDesktopTest::SetUp();
    }

    // The base destroys the controller here, while the history and the lists its callbacks write
    // to still exist. Left to the destructors, those members would go before the controller, which
    // belongs to the base. The learner is reset last, so nothing learned carries over to the next
    // test.
    void TearDown() override
    {
        ControllerDesktopTest::TearDown();
        DictationLearner::resetForTesting();
    }

    void startController()
    {
        m_controller = std::make_unique<MurnavelController>(desktopServices());
        // desktopWriter() dereferences the reader and injector that desktopServices() has just
        // made, so this cannot come before the line above. No autocorrect rules are given.
        m_controller->setInputServices({desktopWriter(), nullptr});
        auto& dictation = m_controller->dictationServices();
        dictation.history = &m_history;
        // With both polish steps cleared, the space and the capital in "Hello Jon is here" come
        // from the insertion itself.
        dictation.speculativePolish.reset();
        dictation.dictationPolish.reset();
        dictation.recordDictationInsertedStep = [] {};
        dictation.presentDictationFailure = [this](const DictationFailure& f, const std::optional<QString>&) {
            m_failures.append(f);
        };
        dictation.presentLearnedNotice = [this](const LearnedNotice& n) { m_notices.append(n); };
    }

    // A returned value does not mean the text was inserted: the password test gets one for a
    // refusal as well.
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

    TranscriptionHistoryStore m_history;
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
    // The fix must wait for the anchor, so that the watch already follows the inserted text when
    // it changes.
    ASSERT_TRUE(waitFor([&] { return m_controller->dictationEditWatch()->isAnchored(); }, 750ms));

    // The user puts the caret inside "Jon", types the missing letter, then leaves with End.
    press(leftArrow, 9);
    // Nine steps back from the end of the 17 characters leave the caret at 8, between "Jo" and
    // "n", so the h makes "John".
    press(hKey);
    ASSERT_TRUE(waitFor([&] { return m_target->lastReportedText() == QStringLiteral("Hello John is here"); }))
        << "the application shows \"" << m_target->lastReportedText().toStdString() << '"';
    press(endKey);
    ASSERT_TRUE(waitFor([&] { return !m_notices.isEmpty(); }, 750ms)) << "the fix was never learned";
    EXPECT_EQ(m_notices.first().title(), QString::fromUtf16(u"Learned \u201cJohn\u201d"));
    // The pair joins the word as dictated, in lower case, to the word as corrected, and has been
    // counted once.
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
    // Eight steps of 750 ms move the test clock 6 seconds on, giving a late insert or a learning
    // timer its chance before the checks that nothing happened.
    for (int i = 0; i < 8; ++i)
        testplatform::clock().advance(750ms);
    EXPECT_EQ(m_target->lastReportedText(), QString());
    EXPECT_TRUE(DictationLearner::bigrams().isEmpty());
    EXPECT_TRUE(m_notices.isEmpty());
}

} // namespace
