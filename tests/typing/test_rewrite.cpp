/*
 * Drives the controller's rewrite commands against fake text fields and checks what reaches the
 * engine, the field, the clipboard, the error line and the usage counts. A test focuses a field
 * with a chosen selection and starts a rewrite. The scripted engine records the request and
 * answers either at once or when the test says so. Answering by hand leaves room to type, switch
 * applications or move the focus while the rewrite is pending. Time passes on the fake clock only,
 * so clipboard restores are checked to the millisecond. The last test calls the controller's
 * static text helper directly and needs neither field nor engine.
 */
#include "inputfixture.h"

#include "account/resumeonce.h"
#include "ai/rewriteengine.h"
#include "history/usagedailybucket.h"
#include "platform/pasteboard.h"
#include "platform/service.h"
#include "support/testplatform.h"

#include <QCoreApplication>

// Stands in the global namespace, outside the anonymous one below, because GoogleTest finds
// PrintTo by argument-dependent lookup and QString lives in the global namespace. Failed
// comparisons then print readable text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// An engine the test answers by hand: each call waits for answer() or fail().
class ScriptedEngine : public RewriteEngine
{
public:
    // One request to the engine together with the one-shot result its caller waits on.
    struct Call
    {
        QString text;
        RewriteKind kind;
        ResumeOnce<QString> result;
    };
    // Oldest first. Entries are added and not removed unless a test clears the list, so tests take
    // first() or last() for the request they mean.
    QList<std::shared_ptr<Call>> calls;
    // Answered at once when set.
    std::optional<QString> autoAnswer;

    // The call is recorded before anything is awaited, so a test can inspect the request while the
    // rewrite is still pending.
    QCoro::Task<QString> rewrite(QString text, RewriteKind kind) override
    {
        // The suspended coroutine and the list share the call, so clearing the list cannot destroy
        // a result that is still being awaited.
        auto call = std::make_shared<Call>(Call{text, kind, {}});
        calls << call;
        // The result may be filled before the wait below begins; the co_await then picks up the
        // value that is already there.
        if (autoAnswer)
            call->result.resume(*autoAnswer);
        QString value = co_await call->result;
        co_return value;
    }
};

// Gives the controller a scripted engine and offers short ways to set up a field, run a rewrite
// and read the counts.
class RewriteCommandTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // The engine is handed to this one controller. A test that resets m_controller has to set
        // the engine again on the next one.
        engine = std::make_shared<ScriptedEngine>();
        c().setRewriteEngine(engine);
    }
    // Focuses a new field. The selection is a start and a length in UTF-16 units: {6, 5} in "hello
    // world" is "world", and {5, 0} in "hello" is a caret at the end.
    FakeElementRef field(const QString& text, TextRange selection, FakeElement::FieldOptions options = {},
                         const QString& bundleID = QStringLiteral("com.apple.TextEdit"))
    {
        auto f = focusedField(text, bundleID, options);
        f->setSelection(selection);
        return f;
    }
    // Runs a rewrite whose engine answers `output`; returns the error line.
    QString run(RewriteKind kind, const QString& output = QStringLiteral("WORLD"))
    {
        // The automatic answer stays set after run() returns. Tests that want the engine to wait
        // afterwards must reset it first.
        engine->autoAnswer = output;
        c().runRewrite(kind);
        // Lets queued events run before the busy flag is checked. A missing error becomes a null
        // string, which compares equal to QString(), so callers test success that way.
        QCoreApplication::processEvents();
        EXPECT_FALSE(c().rewriteBusy());
        return c().lastError().value_or(QString());
    }
    qint64 rewritesCounted(const QString& label) const
    {
        // Adds up the label across the buckets, so the result does not depend on which one the
        // rewrite was booked in. A bucket without the label adds 0.
        qint64 n = 0;
        for (const auto& bucket : usage->data().buckets)
            n += bucket.rewriteCounts.value(label);
        return n;
    }
    std::shared_ptr<ScriptedEngine> engine;
};

TEST_F(RewriteCommandTest, FixReplacesTheTrimmedSelectionAndIsCounted)
{
    // Start 5 and length 9 cover "world" with the two spaces on either side. The engine gets the
    // trimmed word, but its answer replaces all nine units, so the spaces go too.
    auto f = field(QStringLiteral("hello  world  ok"), {5, 9});
    EXPECT_EQ(run(RewriteKind::fix), QString());
    ASSERT_EQ(engine->calls.size(), 1);
    EXPECT_EQ(engine->calls.first()->text, QStringLiteral("world"));
    EXPECT_EQ(f->text(), QStringLiteral("helloWORLDok"));
    EXPECT_EQ(rewritesCounted(QStringLiteral("fix")), 1);
}

// The output replaces the range its source came from, in document units, however the pin read it.
TEST_F(RewriteCommandTest, OutputReplacesWhereItsSourceCameFrom)
{
    FakeElement::FieldOptions noRange;
    noRange.exposesSelectedRange = false;   // the pin sees a caret at the end
    FakeElement::FieldOptions selectionOnly;
    // With these three switched off, the field's contents cannot be read as a whole or by range;
    // the selected text is what remains to work from.
    selectionOnly.exposesValue = false;
    selectionOnly.exposesCharacterCount = false;
    selectionOnly.exposesStringForRange = false;
    FakeElement::FieldOptions windowed;
    windowed.exposesValue = false;   // read as a 512-unit window before the caret
    // 600 + 7 + 300 = 907 units, with "world" starting at 601. That start lies beyond 512, so an
    // offset counted inside a window instead of the document would hit the wrong place.
    const QString longText = QString(600, u'a') + QStringLiteral(" world ") + QString(300, u'b');

    struct Row
    {
        const char* name;
        QString text;
        TextRange selection;
        FakeElement::FieldOptions options;
        RewriteKind kind;
        // The text the engine must receive; the expected field text below it shows which range the
        // answer replaced.
        QString sent;
        QString expected;
    };
    // The second row holds "world" twice and selects the one at 12, so searching for the word from
    // the start would replace the wrong one. The first and fourth rows hide the selected range
    // alike: rewrite still works on the live selection, while bullets sends and replaces the whole
    // field. The last row must send all 907 units although the field is read in windows.
    const QList<Row> rows{
        {"caret pin, live selection", QStringLiteral("hello world"), {6, 5}, noRange, RewriteKind::rewrite,
         QStringLiteral("world"), QStringLiteral("hello WORLD")},
        {"selection-only pin", QStringLiteral("world hello world"), {12, 5}, selectionOnly, RewriteKind::shorten,
         QStringLiteral("world"), QStringLiteral("world hello WORLD")},
        {"selection past unit 512", longText, {601, 5}, windowed, RewriteKind::fix, QStringLiteral("world"),
         QString(600, u'a') + QStringLiteral(" WORLD ") + QString(300, u'b')},
        {"bullets, live selection the pin did not see", QStringLiteral("one two"), {4, 3}, noRange, RewriteKind::bullets,
         QStringLiteral("one two"), QStringLiteral("WORLD")},
        {"bullets of a pinned selection", QStringLiteral("one two three"), {4, 3}, {}, RewriteKind::bullets,
         QStringLiteral("two"), QStringLiteral("one WORLD three")},
        {"translation of a whole long field", longText, {907, 0}, windowed, RewriteKind::translateDE, longText,
         QStringLiteral("WORLD")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the previous row's request, so that the count of 1 and first() refer to this row.
        engine->calls.clear();
        auto f = field(row.text, row.selection, row.options);
        EXPECT_EQ(run(row.kind), QString());
        ASSERT_EQ(engine->calls.size(), 1);
        EXPECT_EQ(engine->calls.first()->text, row.sent);
        EXPECT_EQ(f->text(), row.expected);
    }
}

// Goes through the refusals first, which must not reach the engine, then an engine error, then a
// failed write. The steps build on each other's state, so their order matters.
TEST_F(RewriteCommandTest, ErrorSentences)
{
    // A caret without a selection. The field does hold text, yet fix and askAI both refuse, each
    // with its own sentence.
    field(QStringLiteral("hello"), {5, 0});
    EXPECT_EQ(run(RewriteKind::fix), QStringLiteral("Select some text in the field first."));
    EXPECT_EQ(run(RewriteKind::askAI), QStringLiteral("No text to send."));
    testplatform::pasteboard().writeItems({});
    EXPECT_EQ(run(RewriteKind::reply), QStringLiteral("Copy a message to the clipboard first, then tap Reply."));
    // A copy already there when the controller first looked is stale.
    m_controller.reset();
    // Copied while no controller exists, so the one built by the next c() finds the text already
    // there and cannot tell how old it is.
    testplatform::pasteboard().copyText(QStringLiteral("old news"));
    c().setRewriteEngine(engine);
    EXPECT_EQ(run(RewriteKind::reply), QStringLiteral("That copy is a while old. Copy the message again, then tap Reply."));
    EXPECT_TRUE(engine->calls.isEmpty());

    FakeElement::FieldOptions secure;
    secure.secure = true;
    // The whole text is selected, so the refusal can only come from the field being secure and not
    // from a missing selection.
    field(QStringLiteral("hunter2"), {0, 7}, secure);
    EXPECT_EQ(run(RewriteKind::fix), QStringLiteral("Murnavel doesn't work in password fields."));

    desktop->clearFrontmost();
    EXPECT_EQ(run(RewriteKind::fix), QStringLiteral("No focused UI element (click a text field first)."));

    // There is still no frontmost application at this point, so this also shows that missing
    // access is reported ahead of the missing field.
    desktop->setTrusted(false);
    EXPECT_EQ(run(RewriteKind::fix), QStringLiteral("Waiting on Accessibility access — grant it above, then try again."));
    desktop->setTrusted(true);
    // None of the refusals since the controller was rebuilt has sent text to the engine, the
    // password included.
    EXPECT_TRUE(engine->calls.isEmpty());

    auto f = field(QStringLiteral("hello world"), {6, 5});
    // run() left an automatic answer behind. Without this reset the engine would succeed before
    // the error could be handed in.
    engine->autoAnswer.reset();
    c().runRewrite(RewriteKind::fix);
    engine->calls.last()->result.resumeWithError(RewriteEngineError::of(RewriteEngineError::Kind::rateLimited));
    EXPECT_EQ(c().lastError(), QString::fromUtf16(u"You’re sending requests too quickly. Try again in a moment."));
    EXPECT_FALSE(c().rewriteBusy());
    // A failed rewrite leaves the field as it was and is not counted.
    EXPECT_EQ(f->text(), QStringLiteral("hello world"));
    EXPECT_EQ(rewritesCounted(QStringLiteral("fix")), 0);

    // The field refuses every write and the focus has moved on: nothing is pasted anywhere.
    f->options().pasteOnly = true;
    c().runRewrite(RewriteKind::fix);
    // The focus moves after the rewrite has started, so the result still belongs to the first
    // field while a paste would land in this one.
    desktop->focus(focusedField(QStringLiteral("elsewhere"), QStringLiteral("com.apple.TextEdit")));
    engine->calls.last()->result.resume(QStringLiteral("WORLD"));
    EXPECT_EQ(c().lastError(), QStringLiteral("The model responded, but Murnavel could not apply the text in the "
                                              "focused app: Accessibility API error (-25204)."));
    EXPECT_EQ(f->text(), QStringLiteral("hello world"));
    // The newly focused field is checked too, because that is where a stray paste would show up.
    EXPECT_EQ(desktop->focusedElement()->value(), QStringLiteral("elsewhere"));
}

TEST_F(RewriteCommandTest, WritesFallBackToSelectedTextThenPaste)
{
    FakeElement::FieldOptions stubborn;
    stubborn.ignoresWritesSilently = true;   // both accessibility writes claim success, change nothing
    auto f = field(QStringLiteral("hello world"), {6, 5}, stubborn);
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    // Both writes report success, so the fallback can only be triggered by noticing that the field
    // did not change. The answer then arrives through the clipboard.
    EXPECT_EQ(run(RewriteKind::rewrite, QStringLiteral("planet")), QString());
    EXPECT_EQ(f->text(), QStringLiteral("hello planet"));
    // A single 80 ms pause, as the application is already in front.
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(80)}));
    // The result stays on the clipboard right after the paste, and the user's copy comes back once
    // 450 ms have passed.
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("planet"));
    testplatform::clock().advance(std::chrono::milliseconds(450));
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));
}

TEST_F(RewriteCommandTest, PastingProfileActivatesAndRestoresAfterTwoSeconds)
{
    auto f = field(QStringLiteral("hello world"), {6, 5}, {}, QStringLiteral("com.google.Chrome"));
    auto other = desktop->addApplication(777, QStringLiteral("org.other"), QStringLiteral("Other"));
    testplatform::pasteboard().copyText(QStringLiteral("user copy"));
    // The engine must wait here, so that the switches between applications happen while the
    // rewrite is pending.
    engine->autoAnswer.reset();
    c().runRewrite(RewriteKind::rewrite);
    desktop->activate(777);   // the user looks elsewhere while the model works
    desktop->focus(f);        // ... and comes back to the field
    desktop->activate(777);
    // Application 777 is in front when the answer arrives, so pasting straight away would go to
    // the wrong application.
    engine->calls.first()->result.resume(QStringLiteral("WORLD"));
    EXPECT_EQ(c().lastError(), std::nullopt);
    EXPECT_EQ(desktop->frontmostApplication()->processID, 501);   // brought back before the paste
    EXPECT_EQ(f->text(), QStringLiteral("hello WORLD"));
    // One pause more than in the test above, where the application did not have to be brought
    // forward.
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(80), std::chrono::milliseconds(80)}));
    // The pasted item carries the transient marker beside its text, which shows that it is there
    // for the paste only.
    EXPECT_TRUE(testplatform::pasteboard().types().contains(Pasteboard::transientType.toString()));
    // 1999 ms and then 1 ms pin the restore to exactly 2000 ms: one step before it the result is
    // still there.
    testplatform::clock().advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("WORLD"));
    testplatform::clock().advance(std::chrono::milliseconds(1));
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("user copy"));

    // A copy of the user's own in between is kept.
    c().runRewrite(RewriteKind::rewrite);
    engine->calls.last()->result.resume(QStringLiteral("again"));
    testplatform::pasteboard().copyText(QStringLiteral("newer copy"));
    // The restore falls due here but must leave the clipboard alone, since it no longer holds the
    // pasted result.
    testplatform::clock().advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("newer copy"));
    Q_UNUSED(other);
}

// The answer " Sure!\n" is trimmed first, then gets a leading space only if the character before
// the caret is not whitespace. "Thanks" with the caret at 6 gives "Thanks Sure!", while after a
// space, after a line break or in an empty field nothing is added. The last row replaces the
// selected "draft", start 3 and length 5.
TEST_F(RewriteCommandTest, ReplyGoesInAtTheCaretWithASpaceWhenNeeded)
{
    struct Row
    {
        QString text;
        TextRange selection;
        QString expected;
    };
    const QList<Row> rows{
        {QStringLiteral("Thanks"), {6, 0}, QStringLiteral("Thanks Sure!")},
        {QStringLiteral("Thanks "), {7, 0}, QStringLiteral("Thanks Sure!")},
        {QStringLiteral("Line\n"), {5, 0}, QStringLiteral("Line\nSure!")},
        {QString(), {0, 0}, QStringLiteral("Sure!")},
        {QStringLiteral("Hi draft bye"), {3, 5}, QStringLiteral("Hi Sure! bye")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        auto f = field(row.text, row.selection);
        // The message is copied again for each row and the controller is told to look, so that it
        // counts as a new copy and not as a stale one.
        testplatform::pasteboard().copyText(QStringLiteral("Lunch at noon?"));
        c().refreshClipboardAvailability();
        EXPECT_EQ(run(RewriteKind::reply, QStringLiteral(" Sure!\n")), QString());
        // A reply sends the copied message; the field's own text is not what the engine receives.
        EXPECT_EQ(engine->calls.last()->text, QStringLiteral("Lunch at noon?"));
        EXPECT_EQ(f->text(), row.expected);
    }
    EXPECT_EQ(rewritesCounted(QStringLiteral("reply")), 5);
}

// What the user types while the model works is never overwritten: the result goes to the
// clipboard instead, with a notice.
TEST_F(RewriteCommandTest, ALateResultLeavesAFieldEditedMeanwhile)
{
    FakeElement::FieldOptions noRange;
    noRange.exposesSelectedRange = false;
    struct Row
    {
        const char* name;
        QString text;
        TextRange selection;
        FakeElement::FieldOptions options;
        RewriteKind kind;
        // Runs between the request and its answer, acting as the user who goes on typing.
        std::function<void(const FakeElementRef&)> edit;
        QString expected;
    };
    const QList<Row> rows{
        {"typed over the selection", QStringLiteral("hello world"), {6, 5}, {}, RewriteKind::rewrite,
         [this](const FakeElementRef&) { desktop->applyUnicodeText(QStringLiteral("Qw")); }, QStringLiteral("hello Qw")},
        {"typed before the selection", QStringLiteral("hello world"), {6, 5}, {}, RewriteKind::fix,
         [this](const FakeElementRef& f) {
             // Typing at the start moves "world" from 6 to 8 without changing it. Even so the
             // field counts as edited, because the remembered range no longer covers the same
             // text.
             f->setSelection({0, 0});
             desktop->applyUnicodeText(QStringLiteral("Qw"));
         },
         QStringLiteral("Qwhello world")},
        {"typed over a selection whose place the field does not tell", QStringLiteral("hello world"), {6, 5}, noRange,
         RewriteKind::shorten, [this](const FakeElementRef&) { desktop->applyUnicodeText(QStringLiteral("Qw")); },
         QStringLiteral("hello Qw")},
        {"typed into a field rewritten whole", QStringLiteral("one two"), {7, 0}, {}, RewriteKind::bullets,
         [this](const FakeElementRef&) { desktop->applyUnicodeText(QStringLiteral(" Qw")); }, QStringLiteral("one two Qw")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto f = field(row.text, row.selection, row.options);
        // A known copy is placed first, so the checks can tell the result from it and show that it
        // does not come back later.
        testplatform::pasteboard().copyText(QStringLiteral("user copy"));
        engine->autoAnswer.reset();
        c().runRewrite(row.kind);
        ASSERT_FALSE(engine->calls.isEmpty());
        row.edit(f);
        // The answer has spaces around it, and the clipboard must receive it trimmed.
        engine->calls.last()->result.resume(QStringLiteral(" WORLD\n"));
        EXPECT_FALSE(c().rewriteBusy());
        EXPECT_EQ(f->text(), row.expected);
        EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("WORLD"));
        EXPECT_EQ(c().lastError(), QString::fromUtf16(u"The text changed while the AI was working, so Murnavel left it "
                                                       u"as it is. The result is on the clipboard — paste it where you "
                                                       u"want it."));
        // Kept for the user: no restore takes the result back off the clipboard.
        testplatform::clock().advance(std::chrono::milliseconds(2000));
        EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("WORLD"));
    }
    // A result that went to the clipboard instead of the field is not counted as a rewrite, under
    // any of the four labels used above.
    EXPECT_EQ(rewritesCounted(QStringLiteral("rewrite")) + rewritesCounted(QStringLiteral("fix")) +
                  rewritesCounted(QStringLiteral("shorten")) + rewritesCounted(QStringLiteral("bullets")),
              0);
}

// The second tap is dropped, not queued: after the first answer the engine has still seen one
// request, and shorten is not counted.
TEST_F(RewriteCommandTest, OneRewriteAtATime)
{
    auto f = field(QStringLiteral("hello world"), {6, 5});
    int busyChanges = 0;
    QObject::connect(&c(), &MurnavelController::rewriteBusyChanged, [&] { ++busyChanges; });
    c().runRewrite(RewriteKind::fix);
    c().runRewrite(RewriteKind::shorten);   // a second quick tap
    ASSERT_EQ(engine->calls.size(), 1);
    EXPECT_TRUE(c().rewriteBusy());
    engine->calls.first()->result.resume(QStringLiteral("WORLD"));
    EXPECT_FALSE(c().rewriteBusy());
    // One change to busy and one back. The refused second tap must not signal anything.
    EXPECT_EQ(busyChanges, 2);
    EXPECT_EQ(f->text(), QStringLiteral("hello WORLD"));
    EXPECT_EQ(rewritesCounted(QStringLiteral("fix")), 1);
    EXPECT_EQ(rewritesCounted(QStringLiteral("shorten")), 0);
}

TEST(DictationReplaceContextTest, SpaceBeforeTheTextOnlyWhenNeeded)
{
    const auto at = [](const QString& text, qint64 caret) {
        // The second half of the returned pair is the text to insert, trimmed and with a space in
        // front where one is needed.
        return MurnavelController::dictationReplaceContext(TypingContext{text, {caret, 0}}, QStringLiteral(" hi \n")).second;
    };
    EXPECT_EQ(at(QStringLiteral("a"), 1), QStringLiteral(" hi"));
    EXPECT_EQ(at(QStringLiteral("a "), 2), QStringLiteral("hi"));
    EXPECT_EQ(at(QStringLiteral("a\n"), 2), QStringLiteral("hi"));
    EXPECT_EQ(at(QStringLiteral("a"), 0), QStringLiteral("hi"));
    // The emoji takes two UTF-16 units, so a caret at 1 has a lone surrogate before it. That is
    // not whitespace, so the space is added.
    EXPECT_EQ(at(QString::fromUtf16(u"😀"), 1), QStringLiteral(" hi"));   // half a surrogate pair before the caret
    const auto [context, text] =
        MurnavelController::dictationReplaceContext(TypingContext{QStringLiteral("abc"), {2, 9}}, QStringLiteral("x"));
    // The range {2, 9} reaches past the end of "abc" and is cut to the one unit left, 3 - 2 = 1.
    // The text replaces that selection without a space, although "b" stands before it.
    EXPECT_EQ(context.selectedRange, (TypingContext::Range{2, 1}));
    EXPECT_EQ(text, QStringLiteral("x"));
}

} // namespace
