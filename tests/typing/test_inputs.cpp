// Insert chips, emoji, custom keys, clipboard-history pastes, blocking and erasing.
#include "inputfixture.h"

#include "platform/defaultsstore.h"
#include "prediction/modelfallback.h"
#include "prediction/suggestionrow.h"
#include "settings/userpreferences.h"

using namespace std::chrono_literals;

// Adds nothing to InputTest; the separate name makes these tests a suite of their own.
class InputsTest : public InputTest
{
};

TEST(InsertTriggerDeleteCount, LongerFittingPartialWins)
{
    struct Row
    {
        std::optional<QString> live;
        std::optional<QString> local;
        int expected;
    };
    // A partial fits when it begins the trigger in either case, and its length is the number of
    // characters to delete. "Addre" beats "addr" with 5; "xyz" does not begin "address", so the
    // local "ad" decides with 2. A missing partial is passed over, and an empty one counts 0.
    const Row rows[] = {
        {QStringLiteral("addr"), QStringLiteral("addr"), 4},
        {QStringLiteral("Addre"), QStringLiteral("addr"), 5},
        {QStringLiteral("xyz"), QStringLiteral("ad"), 2},
        {QStringLiteral("Addr"), std::nullopt, 4},
        {QString(), QString(), 0},
        {QStringLiteral("zip"), QStringLiteral("home"), 0},
    };
    for (const Row& row : rows) {
        // The dash makes a missing partial look different from an empty one when a row fails.
        SCOPED_TRACE(row.live.value_or(QStringLiteral("-")).toStdString() + " / "
                     + row.local.value_or(QStringLiteral("-")).toStdString());
        EXPECT_EQ(MurnavelController::insertTriggerDeleteCount(QStringLiteral("address"), row.live, row.local), row.expected);
    }
}

TEST_F(InputsTest, InsertChipReplacesTheTypedStartOfItsTrigger)
{
    auto field = focusedField(QStringLiteral("my addr"));
    // The mirror is the controller's own copy of the typed text. It is set to what the field
    // holds, so the live and the local partial are both "addr".
    c().adoptIncomingMirror(QStringLiteral("my addr"), false);
    TextInsert insert;
    insert.trigger = QStringLiteral("address");
    insert.expansion = QStringLiteral("1 Main Street");
    const qint64 saved = keystrokesSaved();
    c().acceptInsert(insert);
    EXPECT_EQ(field->text(), QStringLiteral("my 1 Main Street"));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("my 1 Main Street"));
    // The expansion has 13 characters; the four of "addr" already typed and one more come off,
    // which leaves 8. Taking the difference keeps savings counted earlier out of the check.
    EXPECT_EQ(keystrokesSaved() - saved, 13 - 4 - 1);

    // The caret moved away from the trigger: nothing is deleted.
    field->setText(QStringLiteral("zip "), TextRange{4, 0});
    c().adoptIncomingMirror(QStringLiteral("zip "), false);
    c().acceptInsert(insert);
    EXPECT_EQ(field->text(), QStringLiteral("zip 1 Main Street"));
}

TEST_F(InputsTest, EmojiFollowsAPendingChipSpaceAndBlankEmojiDoesNothing)
{
    auto field = focusedField(QStringLiteral("hi"));
    c().adoptIncomingMirror(QStringLiteral("hi"), false);
    c().setPendingSuggestionSpace(true, QStringLiteral("test"));
    // The blanks around the emoji are trimmed, as the recent list shows, so the one space in the
    // field is the space the chip still owed.
    c().insertEmoji(QStringLiteral(" \U0001F600 "));
    EXPECT_EQ(field->text(), QStringLiteral("hi \U0001F600"));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("hi \U0001F600"));
    EXPECT_FALSE(c().pendingSuggestionSpace());
    EXPECT_EQ(c().preferences().recentEmojis().value(0), QStringLiteral("\U0001F600"));

    c().insertEmoji(QStringLiteral("   "));
    EXPECT_EQ(field->text(), QStringLiteral("hi \U0001F600"));
    EXPECT_EQ(c().preferences().recentEmojis().size(), 1);
}

TEST_F(InputsTest, ChordsCarryLatchesArrowBitsAndCapsLockShift)
{
    focusedField(QString());
    c().pressCustomChords({{8, ModifierStateMachine::commandFlag}, {9, ModifierStateMachine::commandFlag}});
    // Each post reads as key code, slash, flags in hex; 100000 is Command. Two chords need one
    // pause, between them and not after the last.
    EXPECT_EQ(desktop->postedKeys(), (QStringList{QStringLiteral("8/100000"), QStringLiteral("9/100000")}));
    EXPECT_EQ(pauses.count(30ms), 1);

    c().toggleModifier(ModifierRole::capsLock);
    c().pressCustomChords({{123, 0}, {0, 0}});
    // The first two posts are skipped. An arrow gets the function and numeric-pad bits (800000 +
    // 200000 = a00000) but no Shift from Caps Lock, while key code 0, the letter A, gets Shift
    // (20000).
    EXPECT_EQ(desktop->postedKeys().mid(2), (QStringList{QStringLiteral("123/a00000"), QStringLiteral("0/20000")}));
}

TEST_F(InputsTest, CustomTextInAPasswordFieldIsTypedSlowlyAndNotRemembered)
{
    FakeElement::FieldOptions secure;
    secure.secure = true;
    auto field = focusedField(QString(), QStringLiteral("com.apple.TextEdit"), secure);
    // The mirror gets a text the field does not have, so anything added from the password field
    // would show as a change.
    c().adoptIncomingMirror(QStringLiteral("before"), false);
    c().insertCustomKeyText(QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("a")) << "one character now, the next 8 ms later";
    // Two gaps of 8 ms: "b" comes after the first and "c" after the second.
    advance(16ms);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("before"));
}

// A custom key's text of thousands of characters goes out a part per turn of the event loop, so
// the keyboard keeps answering; the next key stops what is left of it.
TEST_F(InputsTest, ALongCustomTextGoesOutInPartsAndTheNextKeyStopsIt)
{
    auto field = focusedField(QString());
    const QString text = QStringLiteral("0123456789").repeated(400);
    c().insertCustomKeyText(text);
    EXPECT_EQ(field->text(), text.left(16)) << "the first part at once";
    // No time has to pass for the other 3984 characters; they wait for turns of the event loop,
    // not for a delay.
    advance(0ms);
    EXPECT_EQ(field->text(), text);
    // Comparing the last 16 characters is enough to see that the end arrived, however much of the
    // text the mirror keeps.
    EXPECT_EQ(c().localPredictionContextText().right(16), text.right(16));

    field->setText(QString(), TextRange{0, 0});
    c().adoptIncomingMirror(QString(), false);
    c().insertCustomKeyText(text);
    // The key comes before the event loop turns, so only the first 16 characters are out. The
    // second that follows gives any leftover part time to appear after the "z".
    c().handleKeyTap(keys::letter(u'z'));
    advance(1s);
    EXPECT_EQ(field->text(), text.left(16) + u"z"_qs);
}

TEST_F(InputsTest, ClipboardHistoryEntryIsPastedAndTheClipboardRestored)
{
    auto field = focusedField(QStringLiteral("x "));
    testplatform::pasteboard().copyText(QStringLiteral("current"));
    c().pasteClipboardHistoryEntry(QStringLiteral("older entry"));
    EXPECT_EQ(field->text(), QStringLiteral("x older entry"));
    // The paste borrows the clipboard, so its earlier text has to be back once the entry is in the
    // field.
    advance(450ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("current"));
}

TEST_F(InputsTest, BlockingTrimsTheWordAndIgnoresBlanks)
{
    focusedField(QString());
    c().blockSuggestion(QStringLiteral("  hello "));
    EXPECT_TRUE(ModelFallback::blocklist().contains(QStringLiteral("hello")));
    const auto before = ModelFallback::blocklist();
    c().blockSuggestion(QStringLiteral("   "));
    // The whole list is compared, so an empty word added to it would fail here too.
    EXPECT_EQ(ModelFallback::blocklist(), before);
}

TEST_F(InputsTest, EraseLeavesNothingTypedBehind)
{
    auto& defaults = testplatform::defaults();
    focusedField(QString());
    c().preferences().setAutoCorrectOnSpaceEnabled(true);
    c().adoptIncomingMirror(QStringLiteral("my secret plans"), false);
    c().persistTypingMirrorNow();
    MurnavelController::rememberRejectedSpellAutoFixWord(QStringLiteral("teh"));
    // The stored tail must exist before the erase, or its absence afterwards would prove nothing.
    ASSERT_TRUE(defaults.stringReading(QStringLiteral("murnavel.typingMirrorTail")).has_value());
    ModelFallback::addToBlocklist(QStringLiteral("plans"));

    // add() returns a value only when it refuses the word, so no value means it was stored.
    ASSERT_FALSE(vocabulary->add(QStringLiteral("plansworthy"), VocabularyList::typing).has_value());
    usage->recordKeystroke(97, std::nullopt);

    c().eraseAllUserData();
    EXPECT_TRUE(c().localPredictionContextText().isEmpty());
    EXPECT_FALSE(c().isRejectedSpellAutoFixWord(QStringLiteral("teh")));
    EXPECT_TRUE(vocabulary->typingWords().isEmpty());
    EXPECT_TRUE(usage->data().buckets.isEmpty());
    EXPECT_FALSE(defaults.stringReading(QStringLiteral("murnavel.typingMirrorTail")).has_value());
    // The rejected word is checked in the controller above and in the stored list here, since a
    // list left on disk could bring it back.
    EXPECT_FALSE(defaults.stringArrayReading(QStringLiteral("spellAutoFixRejectedWords")).has_value());
    EXPECT_TRUE(ModelFallback::blocklist().isEmpty());
    EXPECT_EQ(defaults.setAsideRemovalCount(), 1) << "a settings file once set aside holds learned words";
    advance(2s);   // no write of the mirror is still pending
    EXPECT_FALSE(defaults.stringReading(QStringLiteral("murnavel.typingMirrorTail")).has_value());
}

TEST_F(InputsTest, SuggestionRowHoldsCorrectionsThenInsertsThenWordsUpToNine)
{
    focusedField(QStringLiteral("so ad"));
    c().adoptIncomingMirror(QStringLiteral("so ad"), false);
    ASSERT_FALSE(inserts->add(QStringLiteral("addr"), QStringLiteral("1 Main Street"), InsertsStore::Scope::typing).has_value());
    // The store gives the insert its id, so it is read back for the expected row below.
    const TextInsert insert = inserts->inserts().first();
    predictions->corrections = {{QStringLiteral("ad"), QStringLiteral("and"), 1}};
    predictions->published = {QStringLiteral("add"), QStringLiteral("address"), QStringLiteral("admit"), QStringLiteral("adult"),
                              QStringLiteral("advice"), QStringLiteral("adopt"), QStringLiteral("adore"), QStringLiteral("adorn"),
                              QStringLiteral("advent")};

    const QList<SuggestionRowItem> row = c().currentSuggestionRowItems();
    QStringList ids;
    for (const SuggestionRowItem& item : row)
        ids.append(item.id());
    QStringList expected{QStringLiteral("correction-ad\u001Fand"), QStringLiteral("insert-") + insert.id.toString(QUuid::WithoutBraces).toUpper()};
    // One correction and one insert leave 9 - 2 = 7 places, so the last two of the nine published
    // words, "adorn" and "advent", drop out.
    for (const QString& word : predictions->published.first(7))
        expected.append(QStringLiteral("suggest-") + word);
    EXPECT_EQ(ids, expected);
}
