#include "dictationinsertfixture.h"

#include "platform/pasteboard.h"
#include "platform/service.h"

#include <QCoreApplication>
#include <QFile>

using namespace std::chrono_literals;

namespace {

const QString noTarget =
    QString::fromUtf16(u"Couldn\u2019t find the text field to insert dictation. Click inside it, then try Dictate again.");

// What every outcome leaves behind.
struct Outcome
{
    QString debug;
    std::optional<QString> lastError;
    bool counted = false;
    bool passwordPill = false;
};

class DictationInsertOutcomeTest : public DictationInsertTest
{
protected:
    void expectOutcome(const std::optional<QUuid>& id, const Outcome& expected)
    {
        EXPECT_EQ(dc().lastDictationInsertDebug(), expected.debug);
        EXPECT_EQ(dc().lastError(), expected.lastError);
        EXPECT_EQ(dictationsCounted(), expected.counted ? 1 : 0);
        EXPECT_EQ(insertedSteps, expected.counted ? 1 : 0);
        EXPECT_EQ(failures.size(), expected.passwordPill ? 1 : 0);
        if (expected.passwordPill)
            EXPECT_EQ(failures.first().kind, DictationFailureKind::passwordField);
        // A history record in every row, made before the insertion was tried.
        ASSERT_EQ(history->records().size(), 1);
        EXPECT_EQ(history->records().first().id, id);
        EXPECT_EQ(history->records().first().finalText, QStringLiteral("New world"));
        // Nothing dictated into a password field is learned.
        EXPECT_EQ(DictationLearner::bigrams().isEmpty(), expected.passwordPill);
        EXPECT_NE(dc().dictationEditWatch(), nullptr);
    }
    // Dictated text with a pair the learner can count.
    const QString world = QStringLiteral("new world");
};

TEST_F(DictationInsertOutcomeTest, OwnWindow)
{
    (void)focusedField(QStringLiteral("elsewhere"));
    ownViewLive = true;
    ownViewText = QStringLiteral("Note: ");
    const auto id = apply(world);
    EXPECT_EQ(ownViewText, QStringLiteral("Note: New world"));
    expectOutcome(id, {QStringLiteral("dictation insert path: Murnavel window"), std::nullopt, true});
}

TEST_F(DictationInsertOutcomeTest, PinnedElement)
{
    auto pinned = focusedField(QStringLiteral("Hello"));
    const auto pin = pinOf(pinned);
    auto other = desktop->addTextField(desktop->addWindow(desktop->application(501), QStringLiteral("Other")), {},
                                       QStringLiteral("other"));
    desktop->focus(other);
    dc().setLastError(QStringLiteral("old error"));
    const auto id = apply(world, pin);
    EXPECT_EQ(pinned->text(), QStringLiteral("Hello New world"));   // one space after "Hello"
    EXPECT_EQ(other->text(), QStringLiteral("other"));
    expectOutcome(id, {QStringLiteral("dictation insert path: pinned AX target (selectedTextAttribute)"),
                       std::nullopt, true});
    EXPECT_EQ(history->records().first().appDisplayName, QStringLiteral("App com.apple.TextEdit"));
    EXPECT_EQ(history->records().first().source, TranscriptionSource::assemblyAI);
}

TEST_F(DictationInsertOutcomeTest, FocusedElement)
{
    auto f = focusedField(QStringLiteral("Hello "));
    const auto id = apply(world);
    EXPECT_EQ(f->text(), QStringLiteral("Hello New world"));
    expectOutcome(id, {QStringLiteral("dictation insert path: live AX target (selectedTextAttribute)"), std::nullopt,
                       true});
}

TEST_F(DictationInsertOutcomeTest, PasteWhenTheWriteFails)
{
    FakeElement::FieldOptions pasteOnly;
    pasteOnly.pasteOnly = true;
    auto f = focusedField(QStringLiteral("Hello"), QStringLiteral("com.apple.TextEdit"), pasteOnly);
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    const auto id = apply(world, pinOf(f));
    EXPECT_EQ(f->text(), QStringLiteral("Hello New world"));
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{80ms}));
    EXPECT_TRUE(testplatform::pasteboard().types().contains(Pasteboard::transientType.toString()));
    expectOutcome(id, {QStringLiteral("dictation insert path: plain paste fallback (axResistant=false)"), std::nullopt,
                       true});
    testplatform::clock().advance(449ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral(" New world"));
    testplatform::clock().advance(1ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));
}

TEST_F(DictationInsertOutcomeTest, PasteIntoAnApplicationThatResistsAccessibilityWrites)
{
    auto f = focusedField(QStringLiteral("Hello"), QStringLiteral("com.google.Chrome"));
    const auto pin = pinOf(f);
    (void)desktop->addApplication(777, QStringLiteral("org.other"), QStringLiteral("Other"));
    desktop->activate(777);
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    const auto id = apply(world, pin);
    EXPECT_EQ(desktop->frontmostApplication()->processID, 501);   // activated before the paste
    EXPECT_EQ(f->text(), QStringLiteral("Hello New world"));
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{80ms, 80ms}));
    expectOutcome(id, {QStringLiteral("dictation insert path: plain paste fallback (axResistant=true)"), std::nullopt,
                       true});
    testplatform::clock().advance(1999ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral(" New world"));
    testplatform::clock().advance(1ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));
}

TEST_F(DictationInsertOutcomeTest, SecurePinnedElement)
{
    FakeElement::FieldOptions secure;
    secure.secure = true;
    auto f = focusedField(QString(), QStringLiteral("com.apple.TextEdit"), secure);
    dc().setLastError(QStringLiteral("old error"));
    const auto id = apply(world, TypingContextPair{TypingContext{}, f});
    EXPECT_EQ(f->text(), QString());
    expectOutcome(id, {QStringLiteral("dictation insert path: refused (password field)"), QStringLiteral("old error"),
                       false, true});
}

TEST_F(DictationInsertOutcomeTest, SecureFocusedField)
{
    FakeElement::FieldOptions secure;
    secure.secure = true;
    auto f = focusedField(QString(), QStringLiteral("com.apple.TextEdit"), secure);
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    const auto id = apply(world);
    EXPECT_EQ(f->text(), QString());
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));
    expectOutcome(id, {QStringLiteral("dictation insert path: refused (password field)"), std::nullopt, false, true});
}

TEST_F(DictationInsertOutcomeTest, SecureFieldFocusedInThePinnedApplicationBeforeThePaste)
{
    FakeElement::FieldOptions pasteOnly;
    pasteOnly.pasteOnly = true;
    auto pinned = focusedField(QStringLiteral("Hello"), QStringLiteral("com.apple.TextEdit"), pasteOnly);
    const auto pin = pinOf(pinned);
    FakeElement::FieldOptions secure;
    secure.secure = true;
    auto password = desktop->addTextField(desktop->addWindow(desktop->application(501), QStringLiteral("Login")), secure);
    desktop->setFocusedElement(password);
    // The frontmost application has no text field in focus.
    auto front = desktop->addApplication(601, QStringLiteral("org.example.viewer"), QStringLiteral("Viewer"));
    desktop->focus(desktop->addWindow(front, QStringLiteral("Picture")));
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    const auto id = apply(world, pin);
    EXPECT_EQ(pinned->text(), QStringLiteral("Hello"));
    EXPECT_EQ(password->text(), QString());
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));
    expectOutcome(id, {QStringLiteral("dictation insert path: refused (password field)"), std::nullopt, false, true});
}

TEST_F(DictationInsertOutcomeTest, NoTargetWithAWorkingOrStaleGrant)
{
    desktop->clearFrontmost();
    auto id = apply(world);
    expectOutcome(id, {QStringLiteral("dictation insert path: failed (unresolved target, functional=true)"), noTarget,
                       false});
    EXPECT_FALSE(permissions->accessibilityGrantStale());

    history->setRecords({});
    desktop->setApiDisabled(true);
    id = apply(world);
    expectOutcome(id, {QStringLiteral("dictation insert path: failed (unresolved target, functional=false)"),
                       MurnavelController::accessibilityStaleHelp(), false});
    EXPECT_FALSE(dc().lastError()->contains(QStringLiteral("tccutil")));
}

TEST_F(DictationInsertOutcomeTest, NothingWritableWithAndWithoutAPin)
{
    auto f = focusedField(QStringLiteral("Hello"));
    const auto pin = pinOf(f);
    desktop->setTrusted(false);
    auto id = apply(world, pin);
    expectOutcome(id, {QStringLiteral("dictation insert path: failed (insert error)"),
                       QStringLiteral("Could not insert dictation. Click inside the target field, then try again."),
                       false});

    history->setRecords({});
    id = apply(world, std::nullopt, true);
    expectOutcome(id, {QStringLiteral("dictation insert path: failed (no writable target)"),
                       QStringLiteral("Could not find a writable text field to insert dictation. Click inside the "
                                      "target field, then try Dictate again."),
                       false});
    EXPECT_EQ(f->text(), QStringLiteral("Hello"));
}

TEST_F(DictationInsertTest, EmptyTranscriptLeavesNothing)
{
    (void)focusedField(QStringLiteral("Hello"));
    for (const auto* text : {u"   ", u"um, uh"}) {
        EXPECT_EQ(apply(QString::fromUtf16(text)), std::nullopt);
        EXPECT_TRUE(history->records().isEmpty());
        EXPECT_TRUE(DictationLearner::bigrams().isEmpty());
        EXPECT_EQ(dc().dictationEditWatch(), nullptr);
        EXPECT_EQ(dc().lastDictationInsertDebug(), QString());
    }
}

TEST_F(DictationInsertTest, RecordingIsArchivedThenDeleted)
{
    testplatform::defaults().setValue(QStringLiteral("dictationAudioRetention"), QStringLiteral("forever"));
    (void)focusedField(QStringLiteral("Hello"));
    const QString recording = testplatform::homePath() + QStringLiteral("/murnavel-dict-1.caf");
    testplatform::writeFile(recording, "audio");
    DictationTranscriptInsertion request;
    request.text = QStringLiteral(" hello  there ");
    request.rawText = QStringLiteral(" hello there ");
    request.audioFileURL = recording;
    const auto id = dc().applyDictationTranscript(request);
    ASSERT_TRUE(id);
    EXPECT_FALSE(QFile::exists(recording));
    const auto& record = history->records().first();
    EXPECT_EQ(record.rawText, QStringLiteral("hello there"));
    EXPECT_EQ(record.finalText, QStringLiteral("Hello there"));
    EXPECT_EQ(record.durationSeconds, 0);
    ASSERT_TRUE(history->audioPath(record));
    EXPECT_EQ(record.audioFilename, id->toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf"));
}

TEST_F(DictationInsertTest, PrecedingTextOfPinOwnViewOrMirror)
{
    const auto pinned = [](const QString& text, qint64 start) {
        return std::optional(TypingContextPair{TypingContext{text, {start, 0}}, nullptr});
    };
    dc().appendToLocalPredictionContext(QStringLiteral("mirror text"));
    EXPECT_EQ(dc().dictationPrecedingText(pinned(QStringLiteral("Hello world"), 5)), QStringLiteral("Hello"));
    EXPECT_EQ(dc().dictationPrecedingText(pinned(QString(), 0)), QStringLiteral("mirror text"));
    EXPECT_EQ(dc().dictationPrecedingText(std::nullopt), QStringLiteral("mirror text"));
    ownViewLive = true;
    ownViewText = QStringLiteral("own view ");
    EXPECT_EQ(dc().dictationPrecedingText(std::nullopt), QStringLiteral("own view "));
}

TEST_F(DictationInsertTest, PlaceholderValues)
{
    EXPECT_TRUE(MurnavelController::looksLikeEmptyFieldPlaceholder(QString::fromUtf16(u"Search\u2026")));
    EXPECT_TRUE(MurnavelController::looksLikeEmptyFieldPlaceholder(QString::fromUtf16(u"Press \u2318K")));
    EXPECT_FALSE(MurnavelController::looksLikeEmptyFieldPlaceholder(QString(60, u'a') + QChar(0x2026)));
    EXPECT_TRUE(MurnavelController::looksLikeEmptyFieldPlaceholder(QString(59, u'a') + QChar(0x2026)));
    EXPECT_FALSE(MurnavelController::looksLikeEmptyFieldPlaceholder(QString::fromUtf16(u"Line\nmore\u2026")));
    EXPECT_FALSE(MurnavelController::looksLikeEmptyFieldPlaceholder(QStringLiteral("Search...")));
}

} // namespace
