// Autocorrect on a finishing key, its revert, the rejected-word memory and typed expansions,
// on the fake desktop.
#include "inputfixture.h"

#include "platform/defaultsstore.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"
#include "typing/spellingautocorrectrules.h"

using namespace std::chrono_literals;

namespace {
// The list is stored in lower case with the newest word last. Tests write it to prepare a history
// and read it back to see what was saved.
const QString rejectedKey = QStringLiteral("spellAutoFixRejectedWords");
}

// Adds one spelling fix and one contraction to the rule table. They are kept apart because the
// setting that enableAutoFix turns on governs the spelling fix only; the contraction also applies
// with it off.
class AutocorrectTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        rules->fixes.insert(QStringLiteral("teh"), QStringLiteral("the"));
        rules->contractions.insert(QStringLiteral("im"), QStringLiteral("I'm"));
    }
    void enableAutoFix()
    {
        c().preferences().setAutoCorrectOnSpaceEnabled(true);
    }
};

TEST_F(AutocorrectTest, SpaceFixesTehDeleteRevertsAndTheWordIsNeverFixedAgain)
{
    // Field and mirror both begin with "so ", so teh stands mid-sentence and its fix stays lower
    // case; in an empty field the same keys would give The.
    auto field = focusedField(QStringLiteral("so "));
    enableAutoFix();
    c().adoptIncomingMirror(QStringLiteral("so "), false);
    typeKeys(QStringLiteral("teh "));
    EXPECT_EQ(field->text(), QStringLiteral("so the "));
    ASSERT_TRUE(c().pendingSpellAutoFixUndo().has_value());
    EXPECT_EQ(c().pendingSpellAutoFixUndo()->original, QStringLiteral("teh"));

    // A Delete right after the fix takes back the whole step, space included: "so the " becomes
    // "so teh", where a plain Delete would leave "so the".
    c().handleKeyTap(keys::del());
    EXPECT_EQ(field->text(), QStringLiteral("so teh"));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("so teh"));
    EXPECT_FALSE(c().pendingSpellAutoFixUndo().has_value());
    EXPECT_TRUE(c().isRejectedSpellAutoFixWord(QStringLiteral("TEH")));
    EXPECT_EQ(testplatform::defaults().stringArrayReading(rejectedKey), QStringList{QStringLiteral("teh")});

    c().handleKeyTap(keys::space());
    EXPECT_EQ(field->text(), QStringLiteral("so teh "));
}

// Switching applications with the physical keyboard ends the chance to revert: the next
// field may end with the same word, and its Delete must stay a Delete.
TEST_F(AutocorrectTest, AnotherApplicationsDeleteNeverRevertsTheFix)
{
    focusedField(QStringLiteral("so "));
    enableAutoFix();
    c().adoptIncomingMirror(QStringLiteral("so "), false);
    typeKeys(QStringLiteral("teh "));
    ASSERT_TRUE(c().pendingSpellAutoFixUndo().has_value());

    auto other = desktop->addApplication(502, QStringLiteral("org.example.notes"), QStringLiteral("Notes"));
    // Ends with the corrected word and its space, just as the first field does, so comparing text
    // alone could not tell the two fields apart.
    auto otherField = desktop->addTextField(desktop->addWindow(other, QStringLiteral("Note")), {}, QStringLiteral("see the "));
    desktop->focus(otherField);
    c().applicationActivated(502);
    EXPECT_EQ(reader->lastActivatedNonHostAppPID, 502);
    EXPECT_FALSE(c().pendingSpellAutoFixUndo().has_value());
    // A revert here would turn the text into "see teh" and reject the word. A plain Delete removes
    // only the space and leaves the rejected list alone.
    c().handleKeyTap(keys::del());
    EXPECT_EQ(otherField->text(), QStringLiteral("see the"));
    EXPECT_FALSE(c().isRejectedSpellAutoFixWord(QStringLiteral("teh")));
}

TEST_F(AutocorrectTest, PunctuationFixesWithoutAnUndoRecordAndOtherKeysForgetIt)
{
    auto field = focusedField(QString());
    enableAutoFix();
    // The field is empty, so the word opens a sentence and its fix comes out as The. Only the
    // start is compared, which leaves open what follows the comma.
    typeKeys(QStringLiteral("teh,"));
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("The,"))) << qPrintable(field->text());
    EXPECT_FALSE(c().pendingSpellAutoFixUndo().has_value());

    typeKeys(QStringLiteral("teh "));
    ASSERT_TRUE(c().pendingSpellAutoFixUndo().has_value()) << qPrintable(field->text() + u'|' + c().localPredictionContextText());
    typeKeys(QStringLiteral("a"));   // any other key ends the chance to revert
    EXPECT_FALSE(c().pendingSpellAutoFixUndo().has_value());
    // Delete removes just the a. Had the undo record survived, the same key would have brought teh
    // back, so the ending "the " shows that the fix stands.
    c().handleKeyTap(keys::del());
    EXPECT_TRUE(field->text().endsWith(QStringLiteral("the "))) << qPrintable(field->text());
}

TEST_F(AutocorrectTest, RejectedWordsKeepTheNewestFiveHundredWithoutDuplicates)
{
    QStringList words;
    // Fills the list exactly to its limit with w0 to w499, oldest first, so that the next new word
    // has to push one out.
    for (int i = 0; i < 500; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    testplatform::defaults().setValue(rejectedKey, words);

    // With 501 words there is one too many: w0 leaves at the front and new joins at the end, which
    // makes w1 the first.
    MurnavelController::rememberRejectedSpellAutoFixWord(QStringLiteral("new"));
    auto stored = testplatform::defaults().stringArrayReading(rejectedKey).value_or(QStringList());
    ASSERT_EQ(stored.size(), 500);
    EXPECT_EQ(stored.first(), QStringLiteral("w1"));
    EXPECT_EQ(stored.last(), QStringLiteral("new"));

    // w7 is stored already, so it moves to the end instead of being added a second time. The size
    // stays at 500 and nothing else is dropped.
    MurnavelController::rememberRejectedSpellAutoFixWord(QStringLiteral("w7"));
    stored = testplatform::defaults().stringArrayReading(rejectedKey).value_or(QStringList());
    EXPECT_EQ(stored.size(), 500);
    EXPECT_EQ(stored.count(QStringLiteral("w7")), 1);
    EXPECT_EQ(stored.last(), QStringLiteral("w7"));
}

TEST_F(AutocorrectTest, WhichRulesApplyByHostAndSetting)
{
    // Each row types into an empty field, so the first letter is capitalised whether or not a rule
    // applies. Teh in the expected text therefore means that no fix was made, and The that the
    // word was fixed.
    struct Row
    {
        // More than a label: the loop searches it for "inside" to prepare the caret row, so
        // renaming that row can take away its set-up.
        const char* name;
        QString bundleID;
        bool autoFix;
        QString typed;
        QString expected;
        // The web classes of the field and of its window; none when empty.
        QStringList fieldClasses = {};
        QStringList windowClasses = {};
    };
    // For the web-class editor the class lists decide. With none the field counts as code, and so
    // does a plain field under a monaco-editor window; a search-input field under monaco-workbench
    // is an ordinary input and gets the fix.
    const Row rows[] = {
        {"contraction with auto-fix off", QStringLiteral("com.apple.TextEdit"), false, QStringLiteral("im "), QStringLiteral("I'm ")},
        {"no spelling fix with auto-fix off", QStringLiteral("com.apple.TextEdit"), false, QStringLiteral("teh "), QStringLiteral("Teh ")},
        {"spelling fix keeps the typed capital", QStringLiteral("com.apple.TextEdit"), true, QStringLiteral("teh "), QStringLiteral("The ")},
        {"terminal: nothing", QStringLiteral("com.apple.Terminal"), true, QStringLiteral("im teh "), QStringLiteral("Im teh ")},
        {"kitty: nothing", QStringLiteral("net.kovidgoyal.kitty"), true, QStringLiteral("teh "), QStringLiteral("Teh ")},
        {"web-class editor without classes counts as code", QStringLiteral("com.microsoft.VSCode"), true,
         QStringLiteral("teh "), QStringLiteral("Teh ")},
        {"web-class editor: an ordinary input is fixed", QStringLiteral("com.microsoft.VSCode"), true,
         QStringLiteral("teh "), QStringLiteral("The "), {QStringLiteral("search-input")},
         {QStringLiteral("monaco-workbench")}},
        {"web-class editor: an ancestor marks code", QStringLiteral("com.microsoft.VSCode"), true,
         QStringLiteral("teh "), QStringLiteral("Teh "), {QStringLiteral("plain")}, {QStringLiteral("monaco-editor")}},
        {"caret inside a word: no rewrite", QStringLiteral("com.apple.TextEdit"), true, QStringLiteral("teh "),
         QStringLiteral("Teh x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // gtest runs SetUp before the body and TearDown after it, so this pair keeps the calls
        // balanced while giving every row a fresh fixture with no text or settings from the row
        // before.
        TearDown();
        SetUp();
        const bool insideWord = QString::fromLatin1(row.name).contains(u"inside");
        auto field = focusedField(QString(), row.bundleID);
        if (!row.fieldClasses.isEmpty())
            field->setDOMClassList(row.fieldClasses);
        if (!row.windowClasses.isEmpty())
            field->fakeParent()->setDOMClassList(row.windowClasses);
        // The caret sits before the x. When Space arrives it stands between "Teh" and "x", so the
        // letters on its left are not a whole word.
        if (insideWord)
            field->setText(QStringLiteral("x"), TextRange{0, 0});
        c().preferences().setAutoCorrectOnSpaceEnabled(row.autoFix);
        for (const QChar ch : row.typed) {   // at a human pace, so the field is read between keys
            typeKeys(QString(ch));
            advance(250ms);
        }
        EXPECT_EQ(field->text(), insideWord ? QStringLiteral("Teh x") : row.expected);
    }
}

TEST_F(AutocorrectTest, SavedWordsAndModelCasingAreNeverFixed)
{
    auto field = focusedField(QString());
    enableAutoFix();
    ASSERT_FALSE(vocabulary->add(QStringLiteral("teh"), VocabularyList::typing).has_value());
    typeKeys(QStringLiteral("teh "));
    // The capital comes from the sentence start. The letters stay as typed although the rules hold
    // a fix for teh, because the saved word takes precedence.
    EXPECT_EQ(field->text(), QStringLiteral("Teh "));
}

TEST_F(AutocorrectTest, TypedTriggerIsReplacedByItsExpansionAndTheClipboardComesBack)
{
    auto field = focusedField(QString());
    testplatform::pasteboard().copyText(QStringLiteral("the user's copy"));
    ASSERT_FALSE(inserts->add(QStringLiteral("addr"), QStringLiteral("1 Main Street"), InsertsStore::Scope::typing).has_value());
    // The trigger is saved as addr, so this also checks that a capital does not stop the match.
    typeKeys(QStringLiteral("Addr "));
    EXPECT_EQ(field->text(), QStringLiteral("1 Main Street "));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("1 Main Street "));
    // Four posts, as many as the trigger has letters: the typed word is removed from the field
    // before the expansion goes in.
    EXPECT_EQ(desktop->postedKeys().count(QStringLiteral("51/0")), 4);
    advance(450ms);
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("the user's copy"));
}

// As on X11, where the application fetches the pasted text only once our event loop turns: a
// Space key posted after the paste would land before the expansion.
TEST_F(AutocorrectTest, SpaceAfterATriggerLandsAfterTheExpansion)
{
    auto field = focusedField(QStringLiteral("Ok "), QStringLiteral("com.apple.TextEdit"), {.pastesOnNextTurn = true});
    c().adoptIncomingMirror(QStringLiteral("Ok "), false);
    ASSERT_FALSE(inserts->add(QStringLiteral("brb"), QStringLiteral("be right back"), InsertsStore::Scope::typing).has_value());
    typeKeys(QStringLiteral("brb "));
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Ok be right back "));
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("Ok be right back "));
    // No Space key may be posted, so the trailing space has to travel with the pasted text, where
    // it cannot overtake the expansion.
    EXPECT_FALSE(desktop->postedKeys().contains(QStringLiteral("49/0")));
}

// The other keys that finish a trigger, with the same slow paste: each must land after the
// expansion. Punctuation, Tab and Return keep their own handling after a one-line expansion.
TEST_F(AutocorrectTest, PunctuationTabAndReturnAfterATriggerLandAfterTheExpansion)
{
    ASSERT_FALSE(inserts->add(QStringLiteral("brb"), QStringLiteral("be right back"), InsertsStore::Scope::typing).has_value());
    // The line break makes this the multi-line case, after which the comma comes out bare. After
    // the one-line brb the full stop still brings its own space.
    ASSERT_FALSE(inserts->add(QStringLiteral("sig"), QStringLiteral("Best,\nAnn"), InsertsStore::Scope::typing).has_value());
    KeyboardKey tab;
    tab.id = QStringLiteral("a.tab");
    tab.kind = KeyKind::tab();
    const struct
    {
        const char* name;
        QString trigger;
        KeyboardKey key;
        QString field;
    } rows[] = {
        {"a full stop", QStringLiteral("brb"), keys::character(QStringLiteral(".")), QStringLiteral("Ok be right back. ")},
        {"Return", QStringLiteral("brb"), keys::ret(), QStringLiteral("Ok be right back\n")},
        {"Tab", QStringLiteral("brb"), tab, QStringLiteral("Ok be right back\t")},
        {"a comma after a multi-line expansion", QStringLiteral("sig"), keys::character(QStringLiteral(",")),
         QStringLiteral("Ok Best,\nAnn,")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto field = focusedField(QStringLiteral("Ok "), QStringLiteral("com.apple.TextEdit"),
                                  {.multiLine = true, .pastesOnNextTurn = true});
        // The fixture is not rebuilt between these rows, so the mirror has to be set back to match
        // the new field each time.
        c().adoptIncomingMirror(QStringLiteral("Ok "), false);
        typeKeys(row.trigger);
        c().handleKeyTap(row.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), row.field);
    }
}

TEST_F(AutocorrectTest, ExpansionWithoutTrustIsTypedAndLeavesTheClipboardAlone)
{
    auto field = focusedField(QStringLiteral("addr"));
    c().adoptIncomingMirror(QStringLiteral("addr"), false);
    testplatform::pasteboard().copyText(QStringLiteral("mine"));
    // The count is compared as well as kept apart from the text: a paste followed by a restore
    // would leave the same text but a changed count.
    const auto before = testplatform::pasteboard().changeCount();
    desktop->setTrusted(false);
    c().applyInsertExpansion(QStringLiteral("addr"), QStringLiteral("1 Main Street"));
    EXPECT_EQ(testplatform::pasteboard().changeCount(), before);
    EXPECT_EQ(c().localPredictionContextText(), QStringLiteral("1 Main Street"));
}

// The prediction layer's rules behind the controller: the spell checker answers as hunspell's
// en_US does, the seed ranks are the bundled ones.
TEST_F(AutocorrectTest, RealRulesFixOnlyAClearSlipWhereFixesBelong)
{
    // undo marks a row whose fix Delete could revert. The contraction is applied too, yet leaves
    // no record, so its row keeps the default false.
    struct Row
    {
        const char* name;
        QString bundleID;
        QString typed;
        QString expected;
        bool undo = false;
    };
    const Row rows[] = {
        {"a swap with a common fix", QStringLiteral("com.apple.TextEdit"), QStringLiteral("teh "), QStringLiteral("so the "), true},
        {"top guess two edits away", QStringLiteral("com.apple.TextEdit"), QStringLiteral("helo "), QStringLiteral("so helo ")},
        {"shifted in mid-sentence", QStringLiteral("com.apple.TextEdit"), QStringLiteral("teh "), QStringLiteral("so Teh ")},
        {"contraction", QStringLiteral("com.apple.TextEdit"), QStringLiteral("im "), QStringLiteral("so I'm ")},
        {"rejected before", QStringLiteral("com.apple.TextEdit"), QStringLiteral("teh "), QStringLiteral("so teh ")},
        {"terminal", QStringLiteral("com.apple.Terminal"), QStringLiteral("teh im "), QStringLiteral("so teh im ")},
        // Its text is read through the selection only, so the sentence start is assumed.
        {"web-class editor with no class list", QStringLiteral("com.microsoft.VSCode"), QStringLiteral("teh "),
         QStringLiteral("so Teh ")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // The model's state is static and outlives the fixture, so it is reset before each row and
        // once more after the loop.
        ModelFallback::resetForTesting();
        auto& spell = testplatform::spellChecker();
        spell.addDictionaryWords({QStringLiteral("so"), QStringLiteral("the"), QStringLiteral("hole"), QStringLiteral("help"),
                                  QStringLiteral("hello")});
        // The order of the guesses matters. For teh the first is the, one swap of neighbouring
        // letters away, and the fix is made. For helo the first is hole, with two letters changed,
        // so the word stays, even though the nearer hello comes later in the list.
        spell.setGuesses(QStringLiteral("teh"), {QStringLiteral("the"), QStringLiteral("eh"), QStringLiteral("teth"),
                                                 QStringLiteral("tech"), QStringLiteral("tee")});
        spell.setGuesses(QStringLiteral("helo"), {QStringLiteral("hole"), QStringLiteral("help"), QStringLiteral("helot"),
                                                  QStringLiteral("hello"), QStringLiteral("halo"), QStringLiteral("hero")});
        if (QString::fromLatin1(row.name).startsWith(u"rejected"))
            testplatform::defaults().setValue(rejectedKey, QStringList{QStringLiteral("teh")});
        autocorrect = std::make_shared<SpellingAutocorrectRules>();
        auto field = focusedField(QStringLiteral("so "), row.bundleID);
        enableAutoFix();
        // Shift is tapped once ahead of the word, so its capital is deliberate. Mid-sentence that
        // is enough to leave "Teh" as typed.
        if (QString::fromLatin1(row.name).startsWith(u"shifted"))
            c().handleKeyTap(keys::modifier(ModifierRole::shift));
        typeKeys(row.typed);
        EXPECT_EQ(field->text(), row.expected);
        EXPECT_EQ(c().pendingSpellAutoFixUndo().has_value(), row.undo);
    }
    ModelFallback::resetForTesting();
}
