/*
 * Taps keys on the keyboard controller against a fake target application and checks what reaches
 * the field, the mirror, the usage counts and the predictions. A tap first settles latched
 * modifiers and any space still owed, then posts an event; only a successful post changes the
 * mirror and the counters. The fixture's target records the posted events and holds the text,
 * caret and selection, while advance() moves the time that delays and cool-downs depend on. Tests
 * that need a fresh start reset m_controller and prepare the field and the stored mirror before
 * they call controller() again.
 */
#include "typingfixture.h"

#include "platform/log.h"
#include "history/usagefile.h"
#include "support/fakes/platform/fakeeventtaps.h"
#include "keys/modifiermousetap.h"
#include "platform/service.h"
#include "settings/appprofile.h"
#include "settings/userpreferences.h"

using namespace std::chrono_literals;

namespace {
// A profile with keystroke insertion (a keystroke-spacing host) and one that pastes.
QString keystrokeHost()
{
    // Looked up on the first call and kept for the later ones.
    static const QString id = [] {
        for (const QString& candidate : {QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("com.hnc.discord"),
                                         QStringLiteral("com.microsoft.vscode")}) {
            const auto p = AppProfile::profile(candidate);
            // Both conditions matter: the test needs a host that is not served by standard
            // insertion and that also gets a space after punctuation.
            if (p && p->insertionMethod != InsertionMethod::standard && p->punctuationTrailingSpace)
                return candidate;
        }
        // An empty id tells the caller to skip its test.
        return QString();
    }();
    return id;
}
} // namespace

class KeyTapTest : public TypingTest
{
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        // A standard application that gets a space after punctuation.
        target->processes.insert(200, QStringLiteral("com.apple.textedit"));
        // The frontmost name is the same application as process 200, so a lookup by process and
        // one by frontmost application find the same profile.
        target->frontmost = QStringLiteral("com.apple.textedit");
        target->setField(QString());
    }
    // Every test runs within one day.
    UsageDailyBucket today() const
    {
        const auto& buckets = usage->data().buckets;
        // Before the first counted key there is no bucket, and an empty one lets the counters read
        // as 0.
        return buckets.isEmpty() ? UsageDailyBucket{} : buckets.last();
    }
    qint64 keystrokes() const { return today().keystrokes; }
};

TEST_F(KeyTapTest, WithoutTrustOnlyLatchesWork)
{
    target->trusted = false;
    auto& c = controller();
    // A modifier tap only changes the controller's own latches and posts nothing, so it works
    // without Accessibility access and sets no error.
    tap(keys::modifier(ModifierRole::option));
    EXPECT_TRUE(c.modifiers().optionSticky());
    EXPECT_EQ(c.lastError(), std::nullopt);
    tap(keys::letter(u'a'));
    EXPECT_EQ(c.lastError(), QStringLiteral("Waiting on Accessibility access — grant it above, then try again."));
    EXPECT_TRUE(target->events.isEmpty());
    // A key that was refused is not counted either.
    EXPECT_EQ(keystrokes(), 0);
    target->trusted = true;
    tap(keys::letter(u'a'));
    EXPECT_EQ(c.lastError(), std::nullopt);
}

// An error stays to be read: field reads leave it, the next key tap or 8 s clear it.
TEST_F(KeyTapTest, ErrorLineStaysUntilTheNextKeyOrEightSeconds)
{
    auto& c = controller();
    const QString failure = QStringLiteral("Could not reach the AI service.");
    c.setLastError(failure);
    c.refreshPredictionsNow();
    advance(2000ms);
    EXPECT_EQ(c.lastError(), failure) << "a field read cleared the error";
    // 2000 + 5900 = 7900 ms, just short of the 8 s limit; the next 100 ms reach it.
    advance(5900ms);
    EXPECT_EQ(c.lastError(), failure);
    advance(100ms);
    EXPECT_EQ(c.lastError(), std::nullopt) << "8 s after it came";

    c.setLastError(failure);
    advance(7000ms);
    c.setLastError(failure);   // reported again: read from now on
    // 14 s after the first report but only 7 s after the second, so the line still stands. A timer
    // left over from the first report would have cleared it by now.
    advance(7000ms);
    EXPECT_EQ(c.lastError(), failure);
    tap(keys::letter(u'a'));
    EXPECT_EQ(c.lastError(), std::nullopt) << "a key tap clears it";
}

TEST_F(KeyTapTest, KeyRoadFromLatchToPostToMirrorToRefresh)
{
    auto& c = controller();
    type(QStringLiteral("Hi "));
    // Cleared so that the last refresh seen below can only come from the "Y".
    predictions->refreshedTails.clear();
    tap(keys::modifier(ModifierRole::shift));
    tap(keys::letter(u'y'));
    EXPECT_EQ(target->events.last(), QStringLiteral("tap:Y+20000"));
    // The latch serves one letter and is then spent.
    EXPECT_FALSE(c.modifiers().shiftSticky());
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("Hi Y"));
    EXPECT_EQ(target->text, QStringLiteral("Hi Y"));
    ASSERT_FALSE(predictions->refreshedTails.isEmpty());
    EXPECT_EQ(predictions->refreshedTails.last(), QStringLiteral("Hi Y"));
    // "H", "i", the space and "Y" make 4; the tap on Shift is not counted. The one word is "Hi",
    // which the space ended.
    EXPECT_EQ(keystrokes(), 4);
    EXPECT_EQ(today().words, 1);
}

TEST_F(KeyTapTest, AutoShiftOncePerSentenceAndShiftDismissal)
{
    auto& c = controller();
    type(QStringLiteral("ab"));
    // Only the first letter is raised, because after it the caret no longer stands at a sentence
    // start.
    EXPECT_EQ(target->text, QStringLiteral("Ab"));

    // The first Shift at a sentence start turns the capital off; a second one latches.
    c.adoptIncomingMirror(QString(), true);
    target->setField(QString());
    tap(keys::modifier(ModifierRole::shift));
    // This tap is used up by turning the automatic capital off, so Shift is not latched and the
    // "x" stays small.
    EXPECT_TRUE(c.autoShiftSentenceStartDismissed());
    EXPECT_FALSE(c.modifiers().shiftSticky());
    tap(keys::letter(u'x'));
    EXPECT_EQ(target->text, QStringLiteral("x"));
}

TEST_F(KeyTapTest, CapsLockShiftsLettersOnlyAndArrowsGetNoShift)
{
    auto& c = controller();
    // Moves the caret off the sentence start, so the capital "B" below can only come from Caps
    // Lock.
    type(QStringLiteral("a "));
    tap(keys::modifier(ModifierRole::capsLock));
    tap(keys::letter(u'b'));
    tap(keys::character(QStringLiteral("1"), QStringLiteral("!")));
    tap(keys::arrowLeft());
    EXPECT_EQ(target->events.at(target->events.size() - 3), QStringLiteral("tap:B+20000"));
    // The digit stays "1" and does not become "!", which a latched Shift would have made of it.
    EXPECT_EQ(target->events.at(target->events.size() - 2), QStringLiteral("tap:1"));
    EXPECT_EQ(target->events.last(), QStringLiteral("tap:<arrow>"));
    // Unlike a latch, Caps Lock is still on after three keys.
    EXPECT_TRUE(c.modifiers().capsLockOn());
}

TEST_F(KeyTapTest, FunctionLayerMapsTheMediaRowAndTurnsOff)
{
    auto& c = controller();
    const auto rows = c.preferences().activeLayout()->rows();
    std::optional<KeyboardKey> media;
    for (const KeyRow& row : rows)
        for (const KeyboardKey& k : row)
            if (!media && k.kind.kind() == KeyKind::Case::media && c.preferences().activeLayout()->functionLayerKey(k))
                media = k;
    ASSERT_TRUE(media);
    tap(keys::fnToggle());
    tap(keys::letter(u'q'));
    EXPECT_TRUE(c.functionLayerActive());   // a key without a function counterpart keeps the layer
    tap(*media);
    EXPECT_FALSE(c.functionLayerActive());
    // Only the "F" is compared, since the layout decides which function key it is.
    EXPECT_TRUE(target->events.last().startsWith(u"tap:F")) << target->events.last().toStdString();
}

// Mend: nothing typed into a password field reaches the mirror, the model, the chips or a log.
TEST_F(KeyTapTest, SecureFieldKeepsNothing)
{
    auto& c = controller();
    type(QStringLiteral("hello "));
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    // Lets delayed work from "hello " finish before the mirror is noted and the log is cleared, so
    // later changes belong to the password field.
    advance(2000ms);
    const QString mirrorBefore = c.localPredictionContextText();
    predictions->refreshedTails.clear();
    LogStore::shared().clear();
    target->secure = true;
    target->setField(QString());
    const qint64 before = keystrokes();
    const auto codesBefore = today().keyCounts;

    type(QStringLiteral("swordfish"));
    c.refreshPredictionsNow();
    advance(2000ms);

    EXPECT_EQ(target->text, QStringLiteral("swordfish"));   // lowercase: no auto-shift under secure input
    // The password letters go to the field alone; the mirror still ends with what was typed
    // before.
    EXPECT_EQ(c.localPredictionContextText(), mirrorBefore);
    for (const QString& tail : predictions->refreshedTails)
        EXPECT_FALSE(tail.contains(u"sword")) << tail.toStdString();
    EXPECT_FALSE(c.pendingSuggestionSpace());
    // Nine letters raise the total by 9, yet the counts by key stay as they were, since they would
    // tell which letters the password has.
    EXPECT_EQ(keystrokes(), before + 9);
    EXPECT_EQ(today().keyCounts, codesBefore);   // counted without a key code
    EXPECT_NE(testplatform::defaults().stringReading(QStringLiteral("murnavel.typingMirrorTail")).value_or(QString()).indexOf(u"sword"), 0);
    for (const LogEntry& e : LogStore::shared().recent())
        EXPECT_FALSE(e.message.contains(u"sword") || e.message.contains(u"fish")) << e.message.toStdString();
}

// Mend: a key that could not be posted leaves the mirror and the counters untouched.
TEST_F(KeyTapTest, FailedPostChangesNothing)
{
    auto& c = controller();
    type(QStringLiteral("ok"));
    const QString mirror = c.localPredictionContextText();
    const qint64 before = keystrokes();
    const qint64 words = today().words;
    for (const KeyboardKey& key : {keys::letter(u'x'), keys::space(), keys::del(), keys::ret()}) {
        SCOPED_TRACE(key.id.toStdString());
        // Set again for each key, so every one of the four meets a failing post of its own.
        target->failPosts = 1;
        tap(key);
        EXPECT_EQ(c.localPredictionContextText(), mirror);
        EXPECT_EQ(keystrokes(), before);
        // Space and Return would otherwise end "ok" and count it as a word.
        EXPECT_EQ(today().words, words);
    }
}

TEST_F(KeyTapTest, UsageCodesOfKeys)
{
    controller();
    tap(keys::letter(u'a'));   // a virtual key: its own code
    KeyboardKey comma = keys::character(QStringLiteral(","));
    comma.id = QStringLiteral("z.,");
    target->frontmost = QStringLiteral("org.example.unknown");   // no profile: no smart spacing rules apply twice
    tap(keys::space());
    tap(keys::ret());
    const auto counts = today().keyCounts;
    // The counts are filed under the macOS virtual key code written as decimal text: 0 is A, 49 is
    // Space and 36 is Return.
    EXPECT_EQ(counts.value(QStringLiteral("0")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("49")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("36")), 1);
}

TEST_F(KeyTapTest, DeferredChipSpaceBeforeTheNextKey)
{
    struct Row
    {
        const char* name;
        KeyboardKey key;
        QString field;
        bool stillPending;
    };
    // Each row starts from "hello" with a space owed but not yet in the field. That is why Delete
    // takes the "o" and why Space leaves one space, not two. The comma drops the owed space and
    // brings its own after it: "hello, ".
    const Row rows[] = {
        {"letter types the space first", keys::letter(u'a'), QStringLiteral("hello a"), false},
        {"arrow drops it", keys::arrowLeft(), QStringLiteral("hello"), false},
        {"delete drops it", keys::del(), QStringLiteral("hell"), false},
        {"space stands for the space", keys::space(), QStringLiteral("hello "), false},
        {"comma tightens", keys::character(QStringLiteral(",")), QStringLiteral("hello, "), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_controller.reset();
        target->setField(QStringLiteral("hello"));
        // Stored before the controller is made, so that the new one starts with the same text as
        // the field.
        testplatform::defaults().setValue(QStringLiteral("murnavel.typingMirrorTail"), QStringLiteral("hello"));
        auto& c = controller();
        c.setPendingSuggestionSpace(true, QStringLiteral("test"));
        tap(r.key);
        EXPECT_EQ(target->text, r.field);
        EXPECT_EQ(c.pendingSuggestionSpace(), r.stillPending);
    }
}

TEST_F(KeyTapTest, DeferredSpaceInAKeystrokeHostAtALineBreakGoesWithTheGlyph)
{
    if (keystrokeHost().isEmpty())
        GTEST_SKIP() << "no keystroke-insertion profile in the table";
    target->processes.insert(200, keystrokeHost());
    // The caret stands right before a line break, with more text on the next line.
    target->setField(QStringLiteral("hello"), QStringLiteral("\nmore"));
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("hello"), false);
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    tap(keys::letter(u'a'));
    // The owed space and the "a" travel in one event to process 200, so the space is never the
    // last thing before the line break.
    EXPECT_EQ(target->events.last(), QStringLiteral("unicode: a@200"));
    // The space is now followed by a glyph, so there is no trailing space for a later key to
    // replace or swallow.
    EXPECT_FALSE(c.compositionState().trailingSpaceOwned());
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("hello a"));

    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    tap(keys::character(QStringLiteral("#")));
    // With "#" the space goes out as an event of its own and the key follows as an ordinary tap.
    EXPECT_EQ(target->events.at(target->events.size() - 2), QStringLiteral("unicode: @200"));
    EXPECT_EQ(target->events.last(), QStringLiteral("tap:#"));

    // With Option the glyph is the Option layer's; a shortcut types no glyph and still goes out.
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    tap(keys::modifier(ModifierRole::option));
    tap(keys::letter(u'a'));
    // Option+A gives "å" on the US layout, and the space goes in the same event with that glyph.
    EXPECT_EQ(target->events.last(), QStringLiteral("unicode: \u00E5@200"));
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    tap(keys::modifier(ModifierRole::command));
    tap(keys::letter(u'v'));
    EXPECT_EQ(target->events.at(target->events.size() - 2), QStringLiteral("unicode: @200"));
    // 100000 is the Command flag; the shortcut is tapped after the space and not merged with it.
    EXPECT_EQ(target->events.last(), QStringLiteral("tap:v+100000"));
}

TEST_F(KeyTapTest, PunctuationAfterDigitsAndWords)
{
    struct Row
    {
        QString typed;
        QString field;
    };
    // After a digit the space waits, because a decimal may follow: "3.1" stays closed, while the
    // letter in "3.a" brings the space in late. A single letter such as "e." gets none, as in an
    // abbreviation, but a longer word gets its space at once.
    const Row rows[] = {
        {QStringLiteral("3.1"), QStringLiteral("3.1")},
        {QStringLiteral("3.a"), QStringLiteral("3. a")},
        {QStringLiteral("e."), QStringLiteral("e.")},
        {QStringLiteral("word."), QStringLiteral("word. ")},
        {QStringLiteral("12,"), QStringLiteral("12,")},
        {QStringLiteral("ok,"), QStringLiteral("ok, ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        m_controller.reset();
        target->setField(QString());
        controller().setAutoShiftSentenceStartDismissed(true);
        for (const QChar ch : r.typed)
            tap(ch.isLetter() ? keys::letter(ch) : keys::character(QString(ch)));
        // Lowered before comparing, because the rows are about spaces and a capital put in after a
        // period would not matter.
        EXPECT_EQ(target->text.toLower(), r.field);
    }
}

TEST_F(KeyTapTest, QuestionMarkBeforeALetterGetsNoSpace)
{
    target->setField(QStringLiteral("why"), QStringLiteral("x"));
    testplatform::defaults().setValue(QStringLiteral("murnavel.typingMirrorTail"), QStringLiteral("why"));
    controller();
    advance(300ms);
    tap(keys::character(QStringLiteral("/"), QStringLiteral("?")));   // unshifted: "/" is not punctuation here
    advance(300ms);   // past the controller's own last edit, the field is asked
    tap(keys::modifier(ModifierRole::shift));
    tap(keys::character(QStringLiteral("/"), QStringLiteral("?")));
    // The "?" would normally bring a space, but the letter "x" stands right after the caret, so
    // none is added.
    EXPECT_EQ(target->text, QStringLiteral("why/?x"));
}

TEST_F(KeyTapTest, DoubleSpaceToPeriod)
{
    struct Row
    {
        const char* name;
        std::chrono::milliseconds gap;
        bool dwell;
        QString field;
    };
    // Without dwell the second space converts after 500 ms and no longer after 1600 ms. With dwell
    // the limit is wider, so even 3900 ms still counts as a double space.
    const Row rows[] = {
        {"quick", 500ms, false, QStringLiteral("Hello. ")},
        {"too slow", 1600ms, false, QStringLiteral("Hello  ")},
        {"slow with dwell", 3900ms, true, QStringLiteral("Hello. ")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_controller.reset();
        target->setField(QString());
        auto& c = controller();
        // Set to on or off in every row, so no row depends on the setting of the one before.
        c.preferences().setDwellEnabled(r.dwell);
        type(QStringLiteral("Hello "));
        advance(r.gap);
        tap(keys::space());
        EXPECT_EQ(target->text, r.field);
        if (r.field.endsWith(u". "))
            EXPECT_TRUE(c.compositionState().trailingSpaceOwned());
    }
}

TEST_F(KeyTapTest, ThirdSpaceIsOrdinaryAndOwnedSpaceIsNotDoubled)
{
    auto& c = controller();
    type(QStringLiteral("Hello  "));
    EXPECT_EQ(target->text, QStringLiteral("Hello. "));
    // The controller typed that space itself: a Space right after is swallowed once.
    tap(keys::space());
    EXPECT_EQ(target->text, QStringLiteral("Hello. "));
    // Swallowing gives up the ownership, so the next Space is typed: one space becomes two.
    EXPECT_FALSE(c.compositionState().trailingSpaceOwned());
    tap(keys::space());
    EXPECT_EQ(target->text, QStringLiteral("Hello.  "));
}

TEST_F(KeyTapTest, DoubleSpaceWithCommandLatchedDoesNotConvert)
{
    auto& c = controller();
    type(QStringLiteral("Hello "));
    c.modifiers().toggle(ModifierRole::command);
    tap(keys::space());
    // The fake field takes the tap as a plain space, so two spaces and no period show that nothing
    // was converted.
    EXPECT_EQ(target->text, QStringLiteral("Hello  "));
}

// Mend: a field that reads differently from the mirror is not edited on the mirror's word.
TEST_F(KeyTapTest, StaleMirrorDoesNotDeleteInTheField)
{
    auto& c = controller();
    type(QStringLiteral("Hello "));
    target->setField(QStringLiteral("Hello"));   // the field lost the space (another editor changed it)
    tap(keys::space());
    EXPECT_EQ(target->text, QStringLiteral("Hello "));
    // Code 51 is Delete. The mirror still ends in a space, and converting on its word would have
    // deleted the "o" of "Hello".
    EXPECT_FALSE(target->events.contains(QStringLiteral("code:51")));

    // Unreadable field: the mirror decides alone.
    m_controller.reset();
    target->setField(QString());
    controller();
    type(QStringLiteral("Hello "));
    // Made unreadable only after the typing, so the mirror already holds "Hello " when the second
    // space comes.
    target->readable = false;
    tap(keys::space());
    EXPECT_EQ(target->text, QStringLiteral("Hello. "));   // the frontmost application's profile decides
    Q_UNUSED(c);
}

// Mend: keys aimed at the last activated application re-check that it is the same process.
TEST_F(KeyTapTest, ReusedProcessIdentifierTakesTheSessionPath)
{
    auto& c = controller();
    target->processes.insert(300, QStringLiteral("org.example.mail"));
    c.applicationActivated(300);
    // With no other target given, keys go to the process activated last.
    EXPECT_EQ(c.resolveInjectionTarget(std::nullopt, false), 300);
    target->processes.insert(300, QStringLiteral("org.example.other"));   // the process ended, its id was reused
    // The number 300 now belongs to another application, so no process is returned and the keys
    // take the session path. Nothing may be activated either, or the wrong application would come
    // to the front.
    EXPECT_EQ(c.resolveInjectionTarget(std::nullopt, true), std::nullopt);
    EXPECT_TRUE(target->activations.isEmpty());
}

TEST_F(KeyTapTest, DeleteOverALiveSelectionClearsTheMirror)
{
    auto& c = controller();
    type(QStringLiteral("Hello world"));
    // Selects "world": five characters from position 6.
    target->caret = 6;
    target->selectionLength = 5;
    c.refreshPredictionsNow();
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    // Hidden panel: no field read right after re-seeds the mirror from the field.
    c.isKeyboardPanelVisible = [] { return false; };
    tap(keys::del());
    EXPECT_EQ(target->text, QStringLiteral("Hello "));
    // One Delete removed five characters, which the mirror cannot work out by itself. It is
    // emptied, because shortening it by one would leave "Hello worl", which the field does not
    // hold.
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
    EXPECT_FALSE(c.pendingSuggestionSpace());
}

// A field whose last read failed is not read again by every Delete until the cool-down ends.
TEST_F(KeyTapTest, ReadCooldownHoldsBackTheSelectionRead)
{
    auto& c = controller();
    type(QStringLiteral("Hello"));
    target->readable = false;
    // This read fails and starts the cool-down.
    c.refreshPredictionsNow();
    target->readable = true;
    target->caret = 0;
    // The field answers again and all of "Hello" is selected, so a read during the Delete would
    // find the selection and empty the mirror.
    target->selectionLength = 5;
    const int reads = target->reads;
    tap(keys::del());
    EXPECT_EQ(target->reads, reads);
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("Hell"));   // an ordinary Delete for the mirror
}

// Where a read waits on the other application, keys that end words, spaces and deletes go
// out without one once a read has answered, and type what they type where reads are free.
TEST_F(KeyTapTest, WhereReadsWaitKeysGoByTheLastAnswer)
{
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "reads wait" : "reads are free");
        m_controller.reset();
        target->setField(QString());
        target->waits = waits;
        auto& c = controller();
        // Gives the controller one answer to go by before the reads are counted.
        c.refreshPredictionsNow();
        const int reads = target->reads;
        type(QStringLiteral("Hello world, it works"));
        tap(keys::del());
        // The comma and the period bring their own spaces, so the Space typed after each is
        // swallowed. Both runs must therefore end with the same text, with single spaces.
        type(QStringLiteral("s. Ok "));
        EXPECT_EQ(target->text, QStringLiteral("Hello world, it works. Ok "));
        if (waits)
            EXPECT_EQ(target->reads, reads);
        else
            EXPECT_GT(target->reads, reads);
    }

    // Another application: its first key reads once, the keys after it go by that answer.
    auto& c = controller();
    c.applicationActivated(200);
    const int reads = target->reads;
    type(QStringLiteral("so "));
    EXPECT_EQ(target->reads, reads + 1);
}

TEST_F(KeyTapTest, ChipCasingUnderLatches)
{
    auto& c = controller();
    // A tail in the middle of a sentence, so the word is not raised by itself.
    predictions->tail = QStringLiteral("I said ");
    EXPECT_EQ(c.formattedSuggestion(QStringLiteral("hello")), QStringLiteral("hello"));
    c.modifiers().toggle(ModifierRole::shift);
    EXPECT_EQ(c.formattedSuggestion(QStringLiteral("hello")), QStringLiteral("Hello"));
    c.modifiers().toggle(ModifierRole::capsLock);
    // Shift is still latched here, and Caps Lock wins over it.
    EXPECT_EQ(c.formattedSuggestion(QStringLiteral("hello")), QStringLiteral("HELLO"));
    c.modifiers().clearAll();
    // An empty tail counts as a sentence start, so the capital comes without a latch.
    predictions->tail = QString();
    EXPECT_EQ(c.formattedSuggestion(QStringLiteral("hello")), QStringLiteral("Hello"));
    // Nothing stands before the caret but "world" follows it, and once a refresh has read that,
    // the chip is no longer raised.
    target->setField(QString(), QStringLiteral("world"));
    c.refreshPredictionsNow();
    EXPECT_EQ(c.formattedSuggestion(QStringLiteral("hello")), QStringLiteral("hello"));
}

TEST_F(KeyTapTest, ClicksResolveDeferredSpacesAndSpendLatches)
{
    auto& c = controller();
    type(QStringLiteral("Hi"));
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    c.globalMouseDown();   // the space is typed before the click moves the caret
    EXPECT_EQ(target->text, QStringLiteral("Hi "));
    EXPECT_FALSE(c.pendingSuggestionSpace());
    // The controller typed this space itself, so it counts as its own, like the one after a
    // period.
    EXPECT_TRUE(c.compositionState().trailingSpaceOwned());

    c.modifiers().toggle(ModifierRole::shift);
    c.setPendingPunctuationSpace(true, QStringLiteral("test"));
    // The click may have moved the caret, so besides spending the latch it drops the owed
    // punctuation space and gives up the trailing space.
    c.handleModifiedClickCompleted();
    EXPECT_FALSE(c.modifiers().shiftSticky());
    EXPECT_FALSE(c.pendingPunctuationSpace());
    EXPECT_FALSE(c.compositionState().trailingSpaceOwned());

    // An unreadable field keeps the space owed.
    c.setPendingSuggestionSpace(true, QStringLiteral("test"));
    target->readable = false;
    c.globalMouseDown();
    EXPECT_TRUE(c.pendingSuggestionSpace());
}

TEST_F(KeyTapTest, LatchedModifiersInstallTheClickTap)
{
    auto taps = std::make_shared<FakeEventTaps>();
    // Installed before the controller is made, so the controller finds these taps from the start.
    platform::install<EventTaps>(taps);
    auto& c = controller();
    ASSERT_NE(c.modifierMouseTap(), nullptr);
    c.modifiers().toggle(ModifierRole::command);
    EXPECT_TRUE(c.modifierMouseTap()->isInstalled());
    // The tap carries the latched flags, so that a click can be stamped with Command.
    EXPECT_EQ(c.modifierMouseTap()->stamper.latchedFlags, ModifierStateMachine::commandFlag);
    c.handleModifiedClickCompleted();   // the click spent the latch
    EXPECT_FALSE(c.modifierMouseTap()->isInstalled());

    taps->setTapsAllowed(false);   // no trust: the tap cannot be created, the latch stays
    c.modifiers().toggle(ModifierRole::shift);
    EXPECT_TRUE(c.modifiers().shiftSticky());
    EXPECT_EQ(c.lastError(), QStringLiteral("Waiting on Accessibility access — grant it above, then try again."));
    // The controller goes first, so it is not left running after the event taps are taken away.
    m_controller.reset();
    platform::install<EventTaps>(nullptr);
}
