/*
 * Drives FocusedAppReader's write paths against fake text fields and checks both the reported
 * result and what the field and the pasteboard hold afterwards. The ReaderWrite tests cover direct
 * writes, above all that a field which claims success but does not change is not taken for a
 * success. The RichPaste tests cover replaceText, which puts the text on the pasteboard, has the
 * field paste it and later gives the user's items back. That restore hangs on the fake clock, so a
 * test has to advance it by hand before looking at the pasteboard again.
 */
#include "desktopfixture.h"

#include "platform/keyeventposter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace std::chrono_literals;
using ReaderWrite = DesktopTest;

TEST_F(ReaderWrite, ReplacesThePartialWordBeforeTheCaret)
{
    auto field = focusedField(QStringLiteral("I like ap and more"));
    // Offset 9 is just behind "ap", so units 7 to 9 are replaced and the caret ends at 7 + 5 = 12.
    field->setSelection({9, 0});
    FocusedAppReader reader;
    EXPECT_TRUE(reader.replacePartialWordAtCaret(field, QStringLiteral("ap"), QStringLiteral("apple")));
    EXPECT_EQ(field->text(), QStringLiteral("I like apple and more"));
    EXPECT_EQ(field->selection(), (TextRange{12, 0}));

    // A partial longer than the text before the caret leaves the field alone.
    field->setSelection({2, 0});
    // The partial has 6 units and only 2 stand before the caret, so the range would have to start
    // at -4.
    EXPECT_FALSE(reader.replacePartialWordAtCaret(field, QStringLiteral("I like"), QStringLiteral("x")));
    EXPECT_EQ(field->text(), QStringLiteral("I like apple and more"));
    EXPECT_EQ(field->selection(), (TextRange{2, 0}));
}

TEST_F(ReaderWrite, PartialWordAfterAnEmojiCountsUtf16Units)
{
    // The emoji is a surrogate pair, so the text is 2 + 1 + 4 = 7 units long and the partial
    // starts at 7 - 4 = 3. Counting the emoji as one would put the start at 2 and swallow the
    // space.
    auto field = focusedField(QStringLiteral("\U0001F600 caf\u00E9"));
    FocusedAppReader reader;
    EXPECT_TRUE(reader.replacePartialWordAtCaret(field, QStringLiteral("caf\u00E9"), QStringLiteral("caf\u00E9s")));
    EXPECT_EQ(field->text(), QStringLiteral("\U0001F600 caf\u00E9s"));
}

TEST_F(ReaderWrite, InsertAtCaretCollapsesASelectionAndVerifiesTheCaretMoved)
{
    auto field = focusedField(QStringLiteral("one three"));
    // Selects "three". The insertion has to go in at offset 4, the start of the selection, not
    // replace it.
    field->setSelection({4, 5});
    FocusedAppReader reader;
    EXPECT_TRUE(reader.insertPlainTextAtCaretVerified(field, QStringLiteral("two ")));
    EXPECT_EQ(field->text(), QStringLiteral("one two three"));   // the selected text stays
    // With nothing to insert the caret has no reason to move, so this must count as done without
    // waiting for a move.
    EXPECT_TRUE(reader.insertPlainTextAtCaretVerified(field, QString()));

    // A field that reports success but never changes: four reads, about 45 ms, then false.
    auto stuck = desktop->addTextField(window, {.ignoresWritesSilently = true}, QStringLiteral("abc"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(reader.insertPlainTextAtCaretVerified(stuck, QStringLiteral("x")));
    // QElapsedTimer runs on real time, not on the fake clock. There is only a lower bound,
    // somewhat under the expected 45 ms, so a slow machine cannot make the test fail.
    EXPECT_GE(timer.elapsed(), 40);
    EXPECT_EQ(stuck->text(), QStringLiteral("abc"));
}

TEST_F(ReaderWrite, SelectedTextReplacementVerification)
{
    auto field = focusedField(QStringLiteral("the cat sat"));
    FocusedAppReader reader;
    // Same length in and out: the unchanged document length is no sign of failure.
    auto result = reader.replaceTextViaSelectedTextIfPossible(field, {field->text(), {4, 3}}, QStringLiteral("dog"));
    EXPECT_EQ(value(result), true);
    EXPECT_EQ(field->text(), QStringLiteral("the dog sat"));
    EXPECT_EQ(field->selection(), (TextRange{7, 0}));

    // A field that ignores the write, with no readable caret: the count did not move, so the
    // insertion is not reported as done.
    auto deaf = desktop->addTextField(window, {.ignoresWritesSilently = true, .exposesSelectedRange = false},
                                      QStringLiteral("abc"));
    result = reader.replaceTextViaSelectedTextIfPossible(deaf, {QStringLiteral("abc"), {3, 0}}, QStringLiteral("d"));
    EXPECT_EQ(value(result), false);

    // Missing trust is reported as an error of its own, not as false, even when the context passed
    // is empty.
    desktop->setTrusted(false);
    EXPECT_EQ(errorOf(reader.replaceTextViaSelectedTextIfPossible(field, {}, QStringLiteral("x"))),
              FocusedAppReaderError::notTrusted());
}

TEST_F(ReaderWrite, PlainTextOnlyReportsAWriteThatChangedNothing)
{
    auto field = focusedField(QStringLiteral("abc def"), {.ignoresWritesSilently = true});
    FocusedAppReader reader;
    // The write is answered with success while the text stays "abc def", so the error can only
    // come from looking at the field again after writing.
    EXPECT_EQ(reader.replaceTextPlainTextOnly(field, {field->text(), {4, 3}}, QStringLiteral("xy")),
              FocusedAppReaderError::axFailure(AXError::cannotComplete));
    // A field that cannot be written ends in the same error as one that ignores the write, so
    // callers need to handle just one case.
    auto readOnly = desktop->addTextField(window, {.readOnly = true}, QStringLiteral("fixed"));
    EXPECT_EQ(reader.replaceTextPlainTextOnly(readOnly, {QStringLiteral("fixed"), {0, 5}}, QStringLiteral("x")),
              FocusedAppReaderError::axFailure(AXError::cannotComplete));
}

// Fixture for the paste route. It keeps a copy of what the user had on the pasteboard, so a test
// can compare the restored items with it. copyUserContents has to run before the first
// replaceText, or the reader would back up an empty pasteboard.
class RichPaste : public DesktopTest
{
protected:
    // The user's clipboard: two items of three types each, one a marker with empty data.
    void copyUserContents()
    {
        PasteboardItem first;
        first.setData(QStringLiteral("text/plain"), "first");
        first.setData(QStringLiteral("text/html"), "<b>first</b>");
        // A type without bytes still has to survive backup and restore: clipboard tools look at
        // its presence, not its content. A backup that skipped empty data would lose it.
        first.setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
        PasteboardItem second;
        second.setData(QStringLiteral("text/plain"), "second");
        second.setData(QStringLiteral("text/uri-list"), "file:///x");
        second.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
        userItems = {first, second};
        pasteboard->writeItems(userItems);
    }

    QList<PasteboardItem> userItems;
};

TEST_F(RichPaste, PastesWithTheLookOfTheTextAndRestoresThePasteboardWhole)
{
    auto field = focusedField(QStringLiteral("Hello world"));
    // The attributes span all 11 units, so the replaced word carries both a colour and a link. The
    // colour should go along with the new text; the link should not, as it belonged to the old
    // words.
    field->setAttributes({0, 11}, {{QStringLiteral("fg-color"), QStringLiteral("255,0,0")},
                                   {AXNames::linkAttribute.toString(), QStringLiteral("https://example.com")}});
    copyUserContents();
    FocusedAppReader reader;
    // No error, std::nullopt, is how replaceText reports success. The range {6, 5} covers "world".
    EXPECT_EQ(reader.replaceText(field, {field->text(), {6, 5}}, QStringLiteral("there")), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("Hello there"));

    // While the paste is pending, the pasteboard holds our text, marked transient, without the link.
    const auto html = QString::fromUtf8(pasteboard->data(QStringLiteral("text/html")).value_or(QByteArray()));
    // The field's "255,0,0" has to arrive as a CSS colour in the HTML flavour, the one that
    // carries the look of the text.
    EXPECT_TRUE(html.contains(QStringLiteral("color:rgb(255,0,0)"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("example.com"))) << html.toStdString();
    EXPECT_TRUE(pasteboard->types().contains(Pasteboard::transientType.toString()));
    EXPECT_TRUE(reader.ownedPasteboardBackup().has_value());

    // The restore is due exactly 450 ms after the paste: at 449 ms our text must still be there
    // for a slow application to fetch, and one millisecond later the user's items are back.
    testplatform::clock().advance(449ms);
    EXPECT_NE(pasteboard->items(), userItems);
    testplatform::clock().advance(1ms);
    EXPECT_EQ(pasteboard->items(), userItems);
    EXPECT_FALSE(reader.ownedPasteboardBackup().has_value());
    // An empty backup together with a change count of -1 is the idle state, in which the reader no
    // longer lays claim to the pasteboard.
    EXPECT_EQ(reader.ownedPasteboardChangeCount(), -1);
}

TEST_F(RichPaste, SamplesTheFirstCharacterAtTheStartOfAField)
{
    auto field = focusedField(QStringLiteral("ab"));
    // Only the "a" is bold. With the insertion at offset 0 there is no character before it to copy
    // the look from, so the one after it has to be sampled; the weight in the HTML shows that it
    // was.
    field->setAttributes({0, 1}, {{QStringLiteral("weight"), QStringLiteral("700")}});
    FocusedAppReader reader;
    EXPECT_EQ(reader.replaceText(field, {field->text(), {0, 0}}, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("xab"));
    EXPECT_TRUE(pasteboard->data(QStringLiteral("text/html")).value_or(QByteArray()).contains("font-weight:700"));
}

TEST_F(RichPaste, UserCopyDuringThePasteIsKept)
{
    auto field = focusedField(QStringLiteral("Hello world"));
    copyUserContents();
    FocusedAppReader reader;
    ASSERT_EQ(reader.replaceText(field, {field->text(), {0, 5}}, QStringLiteral("Howdy")), std::nullopt);
    testplatform::clock().advance(200ms);
    pasteboard->copyText(QStringLiteral("copied meanwhile"));
    // 200 + 300 = 500 ms, so the restore's moment at 450 ms falls within this step. It must leave
    // the newer copy alone and yet drop the backup, or a later paste could bring back outdated
    // items.
    testplatform::clock().advance(300ms);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("copied meanwhile"));
    EXPECT_FALSE(reader.ownedPasteboardBackup().has_value());
}

TEST_F(RichPaste, SecondPasteVoidsTheFirstRestoreAndBringsBackTheOriginal)
{
    auto field = focusedField(QStringLiteral("one two"));
    copyUserContents();
    FocusedAppReader reader;
    ASSERT_EQ(reader.replaceText(field, {field->text(), {0, 3}}, QStringLiteral("1")), std::nullopt);
    // Kept to show that a second paste moves the generation on, which tells the pending first
    // restore apart from the current one.
    const qint64 firstGeneration = reader.ownedPasteboardRestoreGeneration();
    testplatform::clock().advance(100ms);
    // The field now reads "1 two", hence {2, 3} for "two". The pasteboard still holds the reader's
    // own "1" at this point; backing that up afresh would lose the user's items for good.
    ASSERT_EQ(reader.replaceText(field, {field->text(), {2, 3}}, QStringLiteral("2")), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("1 2"));
    EXPECT_GT(reader.ownedPasteboardRestoreGeneration(), firstGeneration);

    // The first paste was at 0 ms and the second at 100 ms, so their restores fall due at 450 and
    // 550 ms. Were the first to run, it would take away the second text while that paste may still
    // be pending.
    testplatform::clock().advance(350ms);   // the first restore's moment: void
    EXPECT_NE(pasteboard->items(), userItems);
    testplatform::clock().advance(100ms);
    EXPECT_EQ(pasteboard->items(), userItems);
}

TEST_F(RichPaste, PasteOnlyHostTakesTheTextByPaste)
{
    auto field = focusedField(QStringLiteral("Dear Sir"), {.pasteOnly = true});
    FocusedAppReader reader;
    EXPECT_EQ(reader.replaceText(field, {field->text(), {5, 3}}, QStringLiteral("Madam")), std::nullopt);
    EXPECT_EQ(field->text(), QStringLiteral("Dear Madam"));
}

TEST_F(RichPaste, APasteThatLandsAfterTheCallIsWrittenOnce)
{
    // As on X11: the application takes the pasted text only once our event loop turns.
    auto field = focusedField(QStringLiteral("Hello world"), {.pastesOnNextTurn = true});
    FocusedAppReader reader;
    EXPECT_EQ(reader.replaceText(field, {field->text(), {6, 5}}, QStringLiteral("there")), std::nullopt);
    // The field is still unchanged when the call returns. That must not be read as a failed paste
    // and answered with another write, or the word would land twice once the event loop turns.
    EXPECT_EQ(desktop->postedKeys(), QStringList{QStringLiteral("9/100000")});
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), QStringLiteral("Hello there"));
    EXPECT_EQ(field->selection(), (TextRange{11, 0}));
}

TEST_F(RichPaste, AContextThatIsNotTheWholeFieldIsNeverWrittenWhole)
{
    auto field = focusedField(QStringLiteral("Hello world"));
    FocusedAppReader reader;
    // A window of the text only: neither the paste nor the value rewrite may run.
    EXPECT_EQ(reader.replaceText(field, {QStringLiteral("world"), {0, 5}}, QStringLiteral("there")),
              FocusedAppReaderError::axFailure(AXError::cannotComplete));
    EXPECT_EQ(field->text(), QStringLiteral("Hello world"));
    EXPECT_TRUE(pasteboard->items().isEmpty());
    EXPECT_FALSE(FocusedAppReader::isSafeFullDocumentValueContext(field, {QStringLiteral("world"), {}}));
    // Eleven x's share no character with the field and still pass, so it is the length that is
    // compared here, not the text.
    EXPECT_TRUE(FocusedAppReader::isSafeFullDocumentValueContext(field, {QStringLiteral("xxxxxxxxxxx"), {}}));
}

TEST_F(RichPaste, BackupCapturesEveryItemAndType)
{
    copyUserContents();
    const auto backup = FocusedAppReader::PasteboardBackup::capture(*pasteboard);
    ASSERT_EQ(backup.items.size(), 2);
    // Three types each, so the marker without data has been captured too.
    EXPECT_EQ(backup.items[0].size(), 3);
    EXPECT_EQ(backup.items[1].size(), 3);
    pasteboard->copyText(QStringLiteral("other"));
    backup.restore(*pasteboard);
    EXPECT_EQ(pasteboard->items(), userItems);
    // A backup without items empties the pasteboard instead of leaving it as it is, which is right
    // for a user who had nothing copied before the paste.
    FocusedAppReader::PasteboardBackup{}.restore(*pasteboard);
    EXPECT_TRUE(pasteboard->items().isEmpty());
}

namespace {

// A field whose caret can be read twice, after which every read of it fails (as when the
// application stops answering), while writes report success and change nothing.
class CaretReadTwice : public FakeElement
{
public:
    using FakeElement::FakeElement;
    std::optional<TextRange> selectedTextRange() const override
    {
        // The counter is compared before it goes up: the first two calls see 0 and 1 and get the
        // real caret, the third sees 2 and gets nothing.
        if (m_reads++ > 1)
            return std::nullopt;
        return FakeElement::selectedTextRange();
    }
    // Mutable because the override is const; public so that the test can check the number of
    // tries.
    mutable int m_reads = 0;
};

} // namespace

TEST_F(ReaderWrite, AFailedCaretReadIsNeverTakenForAnInsertion)
{
    // Built directly, since the fixture's helpers make their own elements. It need not be focused
    // on the desktop, as the reader is handed the element itself.
    auto field = std::make_shared<CaretReadTwice>(nullptr, FakeElement::Kind::textField, appPID, QStringLiteral("AXTextField"));
    field->options().ignoresWritesSilently = true;
    field->setText(QStringLiteral("abc"));
    FocusedAppReader reader;
    // A missing reading differs from the old caret as well, so a bare test for "not the same as
    // before" would report an insertion here.
    EXPECT_FALSE(reader.insertPlainTextAtCaretVerified(field, QStringLiteral("x")));
    EXPECT_EQ(field->m_reads, 6);   // two readings before the write, then four failed tries
}
