// Accepting word chips through each channel, on the fake desktop.
#include "inputfixture.h"

#include "history/usageanalyticsstore.h"
#include "platform/log.h"

using namespace std::chrono_literals;
using Plan = SuggestionInsertionPlan;

// Several tests below call TearDown() and SetUp() in their body to start a further case on a fresh
// desktop and controller. Fields and references obtained before that belong to the old desktop and
// have to be fetched again.
class AcceptTest : public InputTest
{
};

// The same accept, "hello" over "hel", is run against hosts that need different ways of writing.
// Each must end with the whole word and one space, which is either in the field already or
// remembered as pending.
TEST_F(AcceptTest, ChipReplacesThePartialWordWithTheRightSpaceByHost)
{
    // `field` is the text expected after the accept. `pending` means the space has not been typed
    // yet, and `owned` that the trailing space in the field counts as the controller's own; in
    // these rows exactly one of the two holds.
    struct Row
    {
        const char* name;
        QString bundleID;
        FakeElement::FieldOptions options;
        QString field;
        bool pending;
        bool owned;
    };
    // A field that drops Accessibility writes without saying so. The expected text equals the
    // first row's, so the row passes only if the controller notices and gets the word in another
    // way.
    FakeElement::FieldOptions silent;
    silent.ignoresWritesSilently = true;
    const Row rows[] = {
        {"standard application: Accessibility replace and space", QStringLiteral("com.apple.TextEdit"), {},
         QStringLiteral("say hello "), false, true},
        {"Accessibility write not taken: keystrokes", QStringLiteral("com.apple.TextEdit"), silent,
         QStringLiteral("say hello "), false, true},
        {"keystroke-spacing host: the space waits", QStringLiteral("com.google.Chrome"), {}, QStringLiteral("say hello"),
         true, false},
        {"Messages: keystrokes and a typed space", QStringLiteral("com.apple.MobileSMS"), {}, QStringLiteral("say hello "),
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for each row: focusedField() reuses process 501, so without a new desktop the
        // later rows would keep the first row's bundle identifier.
        TearDown();
        SetUp();
        auto field = focusedField(QStringLiteral("say hel"), row.bundleID, row.options);
        const qint64 accepts = chipAccepts();
        const qint64 saved = keystrokesSaved();
        // The mirror is the controller's own copy of the text before the caret; it has to agree
        // with the field for "hel" to be taken as the partial word.
        c().adoptIncomingMirror(QStringLiteral("say hel"), false);
        c().acceptWord(QStringLiteral("hello"), false);
        EXPECT_EQ(field->text(), row.field);
        // A pending space is left out of the mirror too, so mirror and field agree in both cases.
        EXPECT_EQ(c().localPredictionContextText(), row.pending ? QStringLiteral("say hello") : QStringLiteral("say hello "));
        EXPECT_EQ(c().pendingSuggestionSpace(), row.pending);
        EXPECT_EQ(c().compositionState().trailingSpaceOwned(), row.owned);
        EXPECT_FALSE(c().hasPartialWord());
        EXPECT_EQ(chipAccepts() - accepts, 1);
        EXPECT_EQ(keystrokesSaved() - saved, 1);   // "hello" over "hel": 5 - 3 - 1
    }
}

TEST_F(AcceptTest, CaretBeforeASpaceAddsNoSpaceAndTheSameWordOnlyAddsTheSpace)
{
    auto field = focusedField(QStringLiteral("say hel"));
    // Location 7 is right after "say hel" (4 + 3), with the space of " there" next. Adding another
    // space would give two in a row.
    field->setText(QStringLiteral("say hel there"), TextRange{7, 0});
    c().adoptIncomingMirror(QStringLiteral("say hel"), false);
    c().acceptWord(QStringLiteral("hello"), false);
    EXPECT_EQ(field->text(), QStringLiteral("say hello there"));

    TearDown();
    SetUp();
    // Here the field already ends in the chip's word, so nothing is replaced: the space is added
    // and the accept is not counted.
    field = focusedField(QStringLiteral("say hello"));
    c().adoptIncomingMirror(QStringLiteral("say hello"), false);
    const qint64 accepts = chipAccepts();
    c().acceptWord(QStringLiteral("hello"), false);
    EXPECT_EQ(field->text(), QStringLiteral("say hello "));
    EXPECT_EQ(chipAccepts(), accepts);
}

TEST_F(AcceptTest, ASecondChipTypesTheFirstChipsDeferredSpaceFirst)
{
    auto field = focusedField(QStringLiteral("say hello"));
    c().adoptIncomingMirror(QStringLiteral("say hello"), false);
    // Sets up by hand the state a first chip leaves in a host where the space waits. The second
    // accept must pay that space before its word, or the field would read "say helloworld ".
    c().setPendingSuggestionSpace(true, QStringLiteral("test"));
    c().acceptWord(QStringLiteral("world"), false);
    EXPECT_EQ(field->text(), QStringLiteral("say hello world "));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("say hello world "));
    EXPECT_FALSE(c().pendingSuggestionSpace());
}

// The plan is written by hand and executed directly, so the test fixes the channel itself instead
// of relying on the host to lead to it.
TEST_F(AcceptTest, PasteChannelsDeleteThePartialAndPasteTheWord)
{
    Plan::Insert insert;
    insert.word = QStringLiteral("hello");
    insert.partialToDelete = QStringLiteral("hel");
    // Must equal the length of the partial: "hel" is 3, which leaves "say " for the word to
    // follow.
    insert.partialDeleteCount = 3;
    insert.prePasteDelayMicros = 20000;

    // Paste of the word with its space.
    auto field = focusedField(QStringLiteral("say hel"));
    c().adoptIncomingMirror(QStringLiteral("say hel"), false);
    // Stands for what the user had copied. The paste borrows the pasteboard, so this text has to
    // come back.
    testplatform::pasteboard().copyText(QStringLiteral("mine"));
    insert.preferredChannel = Plan::Channel::pasteWithSpaces;
    insert.trailingSpace = Plan::TrailingSpace::immediatePaste;
    c().executeSuggestionInsertion(insert, desktopTarget->readFocusedField(), true, false, 0, false);
    EXPECT_EQ(field->text(), QStringLiteral("say hello "));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("say hello "));
    EXPECT_TRUE(c().compositionState().trailingSpaceOwned());
    // The old contents are checked only after time has moved on, which leaves room for a delayed
    // restore.
    advance(2s);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("mine"));

    // Paste of the word alone; the space waits for the next glyph.
    TearDown();
    SetUp();
    field = focusedField(QStringLiteral("say hel"));
    c().adoptIncomingMirror(QStringLiteral("say hel"), false);
    // The plan is reused: word, partial and delete count stay, and only the channel and the
    // handling of the space change.
    insert.preferredChannel = Plan::Channel::pasteWord;
    insert.trailingSpace = Plan::TrailingSpace::deferred;
    const qint64 accepts = chipAccepts();
    c().executeSuggestionInsertion(insert, desktopTarget->readFocusedField(), true, true, 0, false);
    EXPECT_EQ(field->text(), QStringLiteral("say hello"));
    // The field ends without a space, so the debt must be remembered for the next glyph.
    EXPECT_TRUE(c().pendingSuggestionSpace());
    EXPECT_EQ(chipAccepts() - accepts, 1);
}

// The mirror is updated as if the paste had worked, so the mirror alone would show nothing to
// repair. The missing space is found by looking at the field.
TEST_F(AcceptTest, APastedSpaceTheFieldLostIsRepairedEvenThoughTheMirrorHasIt)
{
    FakeElement::FieldOptions options;
    options.ignoresPaste = true;   // Command-V lands nowhere
    auto field = focusedField(QStringLiteral("say"), QStringLiteral("com.apple.TextEdit"), options);
    c().adoptIncomingMirror(QStringLiteral("say"), false);
    Plan::Insert insert;
    insert.word = QStringLiteral("hello");
    // No partial is deleted here; the mirror grows from "say" by a space, the word and a space to
    // "say hello ".
    insert.needsLeadingSpace = true;
    insert.preferredChannel = Plan::Channel::pasteWithSpaces;
    insert.trailingSpace = Plan::TrailingSpace::immediatePaste;
    c().executeSuggestionInsertion(insert, desktopTarget->readFocusedField(), true, false, 0, false);
    // The field shows no space before the caret: a space key goes out.
    EXPECT_EQ(field->text(), QStringLiteral("say "));
    // Field and mirror differ on purpose at the end: the repair concerns the space and does not
    // bring back the lost word.
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("say hello "));
    EXPECT_TRUE(c().compositionState().trailingSpaceOwned());
}

TEST_F(AcceptTest, WithoutTrustNothingIsTypedAndTheNoticesAreRechecked)
{
    // One entry for each way of putting text in. They are expected to refuse alike, so a new way
    // in can be covered by adding a row.
    const std::pair<const char*, std::function<void(MurnavelController&)>> inputs[] = {
        {"word chip", [](MurnavelController& m) { m.acceptWord(QStringLiteral("hello"), false); }},
        {"insert chip",
         [](MurnavelController& m) {
             TextInsert insert;
             insert.trigger = QStringLiteral("hel");
             insert.expansion = QStringLiteral("help me");
             m.acceptInsert(insert);
         }},
        {"emoji", [](MurnavelController& m) { m.insertEmoji(QStringLiteral("\U0001F600")); }},
        {"clipboard history entry", [](MurnavelController& m) { m.pasteClipboardHistoryEntry(QStringLiteral("copied")); }},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        auto field = focusedField(QStringLiteral("hel"));
        // Trust is withdrawn before the input runs, while the field stays focused and readable, so
        // an unchanged text comes from the refusal and not from a missing target.
        desktop->setTrusted(false);
        int rechecks = 0;
        c().refreshPermissions = [&rechecks] { ++rechecks; };
        input(c());
        EXPECT_EQ(field->text(), QStringLiteral("hel"));
        EXPECT_EQ(c().lastError(), MurnavelController::accessibilityWaitingMessage.toString());
        // Exactly one recheck per refused input; neither silence nor a repeat passes.
        EXPECT_EQ(rechecks, 1);
    }
}

// Mend: the accepted word and the text before the caret are typed text; the log keeps neither.
TEST_F(AcceptTest, TheAcceptedWordAndTheMirrorTailNeverReachTheLog)
{
    auto field = focusedField(QStringLiteral("secret plan hel"));
    c().adoptIncomingMirror(QStringLiteral("secret plan hel"), false);
    // Cleared after the mirror is adopted, so the entries examined below come from the accept.
    LogStore::shared().clear();
    c().acceptWord(QStringLiteral("hello"), false);
    // Asserted first, because a log without the words proves nothing if the accept did not happen.
    ASSERT_EQ(field->text(), QStringLiteral("secret plan hello "));
    bool sawAcceptLine = false;
    for (const LogEntry& e : LogStore::shared().recent()) {
        // Guards against an empty pass: with no accept line in the log, the loop's checks would
        // hold without having tested anything.
        sawAcceptLine = sawAcceptLine || e.message.contains(u"acceptCompletion word=");
        EXPECT_FALSE(e.message.contains(u"hello") || e.message.contains(u"secret") || e.message.contains(u"plan"))
            << e.message.toStdString();
    }
    EXPECT_TRUE(sawAcceptLine);
}

TEST(ChipAcceptLineBreak, ArmedByTheFieldTheMirrorOrTheLivePrecedingText)
{
    // The three arguments are separate grounds and one is enough. Here the flag decides alone, as
    // the mirror "a" has no line break and there is no live text.
    EXPECT_TRUE(MurnavelController::chipAcceptArmedOnLineBreak(true, QStringLiteral("a"), std::nullopt));
    EXPECT_TRUE(MurnavelController::chipAcceptArmedOnLineBreak(false, QStringLiteral("a\n"), std::nullopt));
    // The paragraph separator U+2029 counts as a line break just as "\n" does, and the live text
    // counts even when the mirror shows none.
    EXPECT_TRUE(MurnavelController::chipAcceptArmedOnLineBreak(false, QStringLiteral("a"), QStringLiteral("b\u2029")));
    // Live text that is present but empty is no line break, and in the next case neither is an
    // empty mirror or a trailing space.
    EXPECT_FALSE(MurnavelController::chipAcceptArmedOnLineBreak(false, QStringLiteral("a"), QString()));
    EXPECT_FALSE(MurnavelController::chipAcceptArmedOnLineBreak(false, QString(), QStringLiteral("b ")));
}
