// The typing mirror: trimming, shortcut keys, hint values, Option-Delete, the stored tail.
#include "typingfixture.h"

#include "platform/defaultsstore.h"
#include "typing/typingmirroredits.h"

using namespace std::chrono_literals;

namespace {
// The tests set this key to play a tail left by an earlier run, and read it to see what the
// controller has saved.
const QString tailKey = QStringLiteral("murnavel.typingMirrorTail");

// Makes a key that carries its text, unlike the virtual key from keys::letter, so the shortcut
// test covers both kinds.
KeyboardKey commandKey(const QString& text)
{
    return keys::character(text);
}
} // namespace

class MirrorTest : public TypingTest
{
};

// The appended x makes 2049 characters. A plain cut to the last 1024 would start at index 1025,
// one letter into a repeat ("bcdefg "), so the test passes only if the cut moves on to the start
// of a word.
TEST_F(MirrorTest, PassingTwoThousandFortyEightKeepsAnAlignedTail)
{
    auto& c = controller();
    QString text;
    while (text.size() < 2048)
        text += QStringLiteral("abcdefg ");
    text = text.left(2048);          // ends inside a word
    c.adoptIncomingMirror(text, false);
    c.appendToLocalPredictionContext(QStringLiteral("x"));
    const QString mirror = c.localPredictionContextText();
    EXPECT_LE(mirror.size(), 1024);
    EXPECT_TRUE((text + u'x').endsWith(mirror));
    EXPECT_TRUE(mirror.startsWith(QStringLiteral("abcdefg "))) << "starts at a whole word";
}

TEST_F(MirrorTest, ShortcutsClearOrKeepTheMirror)
{
    target->setField(QStringLiteral("hello"));
    auto& c = controller();
    // With the panel hidden no refresh reads the field. Otherwise a read could put "hello" back
    // into the mirror and hide the clearing that Command-V and Command-X must do.
    c.isKeyboardPanelVisible = [] { return false; };
    c.adoptIncomingMirror(QStringLiteral("hello"), false);
    c.toggleModifier(ModifierRole::command);
    tap(commandKey(QStringLiteral("c")));
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("hello"));
    // Command is latched anew for each shortcut, which counts on the tap before having used the
    // latch up.
    c.toggleModifier(ModifierRole::command);
    tap(commandKey(QStringLiteral("v")));
    // A paste puts in text that the keys never saw, so the old mirror no longer tells what stands
    // before the caret; a copy changes nothing and keeps it.
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());

    // The QWERTY letters are virtual keys: their Command-X clears the mirror just the same.
    c.adoptIncomingMirror(QStringLiteral("hello"), false);
    c.toggleModifier(ModifierRole::command);
    tap(keys::letter(u'x'));
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
}

// The length takes trailing spaces together with the word before them: "world" and two spaces make
// 7. An apostrophe or hyphen inside a word belongs to it ("x-ray" is 5), a closing full stop goes
// alone, and empty text still gives 1, never 0.
TEST(TypingMirrorEdits, OptionDeleteLengths)
{
    EXPECT_EQ(TypingMirrorEdits::wordDeletionLength(QStringLiteral("hello world  ")), 7);
    EXPECT_EQ(TypingMirrorEdits::wordDeletionLength(QStringLiteral("don't")), 5);
    EXPECT_EQ(TypingMirrorEdits::wordDeletionLength(QStringLiteral("end.")), 1);
    EXPECT_EQ(TypingMirrorEdits::wordDeletionLength(QString()), 1);
    EXPECT_EQ(TypingMirrorEdits::wordDeletionLength(QStringLiteral("a x-ray")), 5);
}

TEST_F(MirrorTest, ShortcutHintValuesAreNotAdoptedUnlessTheMirrorHasThem)
{
    auto& c = controller();
    c.adoptIncomingMirror(QStringLiteral("\u2318K to search"), false);
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
    c.appendToLocalPredictionContext(QStringLiteral("see \u2318K to search"));
    c.adoptIncomingMirror(QStringLiteral("\u2318K to search"), false);
    // The mirror already ended with this text, so it counts as typed and is adopted; it replaces
    // the longer mirror, and "see " is gone.
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("\u2318K to search"));
    // At 121 characters the value is too long to be taken for a hint, so it is adopted in spite of
    // its glyph.
    const QString long121 = QString(120, u'a') + QStringLiteral("\u2318");
    c.adoptIncomingMirror(long121, false);
    EXPECT_EQ(c.localPredictionContextText(), long121);
    // Characters, not UTF-16 units: 61 emoji and a hint glyph are 62 characters.
    QString emojiHint;
    for (int i = 0; i < 61; ++i)
        emojiHint += QStringLiteral("\U0001F600");
    emojiHint += QStringLiteral("\u2318");
    c.adoptIncomingMirror(emojiHint, false);
    // The emoji take two units each, so the value has 123 units, more than the 121 adopted above;
    // only a count of characters makes it a hint. Refusing it also empties the mirror instead of
    // leaving the earlier text there.
    EXPECT_TRUE(c.localPredictionContextText().isEmpty());
}

TEST_F(MirrorTest, TheTailIsWrittenOncePerQuietSpellAndRemovedWhenEmpty)
{
    auto& defaults = testplatform::defaults();
    auto& c = controller();
    c.appendToLocalPredictionContext(QStringLiteral("see you"));
    advance(1000ms);
    c.appendToLocalPredictionContext(QStringLiteral(" tom"));
    advance(1000ms);
    // Two seconds after the first edit but only one after the second: each edit starts the wait
    // again, or the first would have been written by now.
    EXPECT_FALSE(defaults.stringReading(tailKey).has_value());
    advance(600ms);
    EXPECT_EQ(defaults.stringReading(tailKey), QStringLiteral("see you tom"));
    // An emptied mirror removes the key after the same wait, instead of storing an empty string.
    c.adoptIncomingMirror(QString(), true);
    advance(1600ms);
    EXPECT_FALSE(defaults.stringReading(tailKey).has_value());

    target->secure = true;   // a password field has the keyboard
    c.appendToLocalPredictionContext(QStringLiteral("pw"));
    advance(2s);
    EXPECT_FALSE(defaults.stringReading(tailKey).has_value());
}

TEST_F(MirrorTest, ARestoredTailPaintsButTheFirstKeyStartsAfresh)
{
    // The tail must be in the store before the controller is asked for, since it is picked up at
    // the start.
    testplatform::defaults().setValue(tailKey, QStringLiteral("see you tom"));
    // With no readable field the restored tail cannot be checked against anything, so it stays
    // pending until a key comes.
    target->readable = false;
    auto& c = controller();
    EXPECT_TRUE(c.restoredMirrorPendingReconcile());
    c.refreshPredictions();
    EXPECT_EQ(predictions->refreshedTails.last(), QStringLiteral("see you tom"));
    tap(keys::letter(u'a'));
    EXPECT_EQ(c.localPredictionContextText(), QStringLiteral("a"));

    // A Delete first: the tail is gone from the keys' capitals and from the store.
    TearDown();
    // A second round in the same test needs a new controller; from here on only fresh is used, not
    // c.
    SetUp();
    testplatform::defaults().setValue(tailKey, QStringLiteral("see you tom"));
    target->readable = false;
    auto& fresh = controller();
    ASSERT_FALSE(fresh.autoCapitalizePreview());
    tap(keys::del());
    EXPECT_TRUE(fresh.localPredictionContextText().isEmpty());
    // With the mirror empty the next letter counts as the start of a text, so the capital comes
    // back; with "see you tom" in it there was none.
    EXPECT_TRUE(fresh.autoCapitalizePreview());
    advance(2s);
    EXPECT_FALSE(testplatform::defaults().stringReading(tailKey).has_value());
}

// What went into a field of unknown kind may be a password: it is stored only once a read finds
// a plain field that holds all of it, never while the mirror holds more than the field shows.
TEST_F(MirrorTest, TextTypedIntoAFieldOfUnknownKindIsStoredOnlyOnceAPlainFieldShowsAllOfIt)
{
    struct Case
    {
        const char* name;
        QString fieldAfterwards;   // empty: the field as typed
        bool stored;
    };
    const Case cases[] = {
        {"the field holds all of the mirror", QString(), true},
        {"the field holds only its end", QStringLiteral("go "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The store is emptied between the cases, so a tail saved by the first cannot pass for one
        // saved by the second.
        testplatform::defaults().clear();
        SetUp();
        target->setField(QString());
        target->readable = false;
        target->kindKnown = false;
        auto& controller = this->controller();
        type(QStringLiteral("xqzvbnt go "));
        advance(2s);
        // Asks for the save directly, to show that the field's unknown kind holds it back and not
        // just the wait.
        controller.persistTypingMirrorNow();
        EXPECT_FALSE(testplatform::defaults().contains(tailKey));

        target->readable = true;
        target->kindKnown = true;
        if (!c.fieldAfterwards.isEmpty())
            target->setField(c.fieldAfterwards);
        // This read finds a plain field. In the second case it shows only "go " while the mirror
        // also has the word before it, so the tail must stay out of the store.
        controller.refreshPredictionsNow();
        advance(2s);
        controller.persistTypingMirrorNow();
        EXPECT_EQ(testplatform::defaults().contains(tailKey), c.stored) << controller.localPredictionContextText().toStdString();
    }
}
