/*
 * Checks how a typing context cuts text around a caret into windows, partial words, sentences and
 * selections, and how a locally kept copy of the text is weighed against what the field reports.
 * Most tests run a table of inputs and expected strings through one function, with a trace naming
 * the failing row. Contexts are built from a text plus a {start, length} selection, or with the
 * caret at the end. The window limit is shared by the whole process, so the fixture resets it
 * after each test.
 */
#include "prediction/typingcontext.h"
#include "settings/typingwindowlimit.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

namespace {

// Keeps "no value" apart from an empty string: nullptr gives nullopt, while "" gives an optional
// holding an empty QString, which compares unequal to nullopt.
std::optional<QString> opt(const char* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

class TypingContextTest : public ::testing::Test
{
protected:
    // Tests change the limit directly or through UserPreferences; without this reset, a later test
    // expecting 512 would depend on the order of the run.
    void TearDown() override { TypingWindowLimit::setMaxChars(512); }
};

TEST_F(TypingContextTest, WindowIsClampedAndBoundedInUtf16Units)
{
    const QString text = QString(600, u'a');
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. A caret at -5 is clamped to 0, so nothing precedes it; 99 in the next check is
    // clamped to the length, 5.
    EXPECT_EQ((TypingContext{text, {-5, 0}}).precedingWindowAtCaret(), QString());
    EXPECT_EQ((TypingContext{QStringLiteral("hello"), {99, 0}}).precedingWindowAtCaret(), QStringLiteral("hello"));
    EXPECT_EQ(TypingContext::atEnd(text).precedingWindowAtCaret().size(), 512);
    // A selection plays no part: the window ends at its start.
    EXPECT_EQ((TypingContext{QStringLiteral("abcdef"), {2, 3}}).precedingWindowAtCaret(), QStringLiteral("ab"));

    TypingWindowLimit::setMaxChars(10);
    // The limit has a floor: asking for 10 still gives a window of 64.
    EXPECT_EQ(TypingContext::atEnd(text).precedingWindowAtCaret().size(), 64);

    // Emoji count two units each: 300 of them are 600 units, and the window holds 512 of them.
    QString emoji;
    for (int i = 0; i < 300; ++i)
        emoji += QStringLiteral("\U0001F600");
    TypingWindowLimit::setMaxChars(512);
    EXPECT_EQ(TypingContext::atEnd(emoji).precedingWindowAtCaret().size(), 512);
}

TEST_F(TypingContextTest, WindowFollowsTheContextWindowSettingOnceSaved)
{
    const QString text = QString(3000, u'a');
    // Each value is below the text's 3000 characters, so the window's size equals the limit. Going
    // from 2048 to 100 shows that it shrinks as well as grows.
    for (const qint64 chars : {qint64(1000), qint64(2048), qint64(100)}) {
        SCOPED_TRACE(chars);
        UserPreferences prefs(testplatform::defaults());
        // Measured after construction, because constructing UserPreferences itself applies the
        // saved limit.
        const qint64 before = TypingContext::atEnd(text).precedingWindowAtCaret().size();
        prefs.setPredictionContextWindowChars(chars);
        EXPECT_EQ(TypingContext::atEnd(text).precedingWindowAtCaret().size(), before);
        prefs.persist();
        EXPECT_EQ(TypingContext::atEnd(text).precedingWindowAtCaret().size(), chars);
        // A fresh start reads the saved value.
        TypingWindowLimit::setMaxChars(512);
        // Constructing the object is the step under test. The limit was just set to 512, which is
        // none of the three values, so a match below must come from the saved setting.
        UserPreferences reloaded(testplatform::defaults());
        EXPECT_EQ(TypingContext::atEnd(text).precedingWindowAtCaret().size(), chars);
    }
}

TEST_F(TypingContextTest, TrailingPartialWord)
{
    struct Case
    {
        const char* text;
        const char* partial; // null: none
    };
    // Hyphen and underscore end a word, while straight and curly apostrophes belong to it. A digit
    // at the caret gives no partial at all: "abc1" does not fall back to "abc".
    const Case cases[] = {
        {"I can't", "can't"},
        {"rock-n", "n"},
        {"abc1", nullptr},
        {"hello ", nullptr},
        {"", nullptr},
        {"l\u2019\u00E9t\u00E9", "l\u2019\u00E9t\u00E9"},
        {"say cafe\u0301", "cafe\u0301"},   // the combining accent stays with its letter
        {"ok \U0001F44D", nullptr},          // an emoji is no word character
        {"\U0001F44Dh\u00E9llo", "h\u00E9llo"},
        {"my_var", "var"},
        {"\u041F\u0440\u0438\u0432\u0435\u0442", "\u041F\u0440\u0438\u0432\u0435\u0442"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TypingContext::atEnd(QString::fromUtf8(c.text)).trailingPartialWord(), opt(c.partial));
    }
    const QString letters(100, u'x');
    // The second argument caps the result: 100 letters come back as 64.
    EXPECT_EQ(TypingContext::trailingPartialWordRaw(letters, 64), QString(64, u'x'));
}

TEST_F(TypingContextTest, SnapToSentenceStart)
{
    // The cut falls after the first boundary that has text behind it, so "a. b. c" keeps "b. c".
    // With no such boundary the text returns unchanged, trailing spaces included.
    const std::pair<const char*, const char*> cases[] = {
        {"end of one. The next", "The next"},
        {"Hello.", "Hello."},
        {"no terminator  ", "no terminator  "},
        {"a. b. c", "b. c"},
        {"line one\nline two", "line two"},
        {"first\r\nsecond", "first\r\nsecond"}, // a CRLF pair is one character, not a line feed
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TypingContext::snapToSentenceStart(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
}

TEST_F(TypingContextTest, SentenceSnippetIsCutFromTheFront)
{
    const QString sentence = QStringLiteral("Before. ") + QString(200, u'w');
    const QString snippet = TypingContext::atEnd(sentence).sentenceSnippetTruncated(140);
    // The ellipsis counts towards the limit: 1 + 139 = 140. Unlike snapToSentenceStart, the
    // snippet starts at the last sentence, so "Before. " is gone before the length is cut.
    EXPECT_EQ(snippet, QStringLiteral("\u2026") + QString(139, u'w'));
    EXPECT_EQ(TypingContext::atEnd(QString()).sentenceSnippetTruncated(140), QString());
    EXPECT_EQ(TypingContext::atEnd(QStringLiteral("One. Two is here. Three")).sentenceSnippetTruncated(140),
        QStringLiteral("Three"));
}

TEST_F(TypingContextTest, SelectedText)
{
    const QString text = QStringLiteral("0123456789");
    // The length is clamped to what remains, 10 - 3 = 7. In the last check the start -4 becomes 0
    // and the length stays 2, giving "01".
    EXPECT_EQ((TypingContext{text, {3, 100}}).selectedText(), QStringLiteral("3456789"));
    EXPECT_EQ((TypingContext{text, {3, 0}}).selectedText(), QString());
    EXPECT_EQ((TypingContext{text, {-4, 2}}).selectedText(), QStringLiteral("01"));
}

TEST_F(TypingContextTest, ReconciledPartialForAcceptDeletion)
{
    struct Case
    {
        const char* live;
        const char* local;
        const char* suggestion;
        bool correction;
        const char* expected;
    };
    // Without a correction, a partial must begin the suggestion, ignoring case. If both do, the
    // longer wins ("the" over "th"), and on equal length the local one. A correction replaces text
    // that need not match, so the live "teh" is used as it is. An empty local partial counts as
    // none.
    const Case cases[] = {
        {"th", "the", "there", false, "the"},
        {"thx", "th", "there", false, "th"},
        {"Th", "th", "there", false, "th"},
        {"teh", "te", "the", true, "teh"},
        {"xy", "zz", "there", false, nullptr},
        {nullptr, "", "there", false, nullptr},
        {"Ther", nullptr, "there", false, "Ther"},
    };
    for (const Case& c : cases) {
        // A null pointer may not be turned into a std::string, so "-" stands in for it.
        SCOPED_TRACE(std::string(c.live ? c.live : "-") + "/" + (c.local ? c.local : "-"));
        EXPECT_EQ(TypingContext::reconciledPartialForAcceptDeletion(
                      opt(c.live), opt(c.local), QString::fromUtf8(c.suggestion), c.correction),
            opt(c.expected));
    }
}

TEST_F(TypingContextTest, ShouldRetainLocalMirrorOverAX)
{
    struct Case
    {
        const char* local;
        const char* incoming;
        bool retain;
    };
    // The mirror is kept when the incoming text is a prefix of it, equal to it, empty, or longer
    // by line breaks alone. Other differences, such as "abd" against "abc", give way to the field.
    const Case cases[] = {
        {"hello wor", "hello w", true},
        {"abc", "abd", false},
        {"note", "note\n\n", true},
        {"note", "notes", false},
        {"same", "same", true},
        {"anything", "", true},
        {"hello wor", "hello ", true},     // the field lags one word behind the mirror
        {"hello wor", "hello world", false},
        {"ab cd", "ab c", true},
        {"hi you", "hi yo!", true},        // same length, the field has no partial word yet
        {"hello world", "hello wxrld", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " | " + c.incoming);
        EXPECT_EQ(TypingContext::shouldRetainLocalMirrorOverAX(QString::fromUtf8(c.local), QString::fromUtf8(c.incoming)),
            c.retain);
    }
}

TEST_F(TypingContextTest, AlignedLocalMirrorTail)
{
    // The first word may have lost its beginning, so it is dropped and the tail starts at the next
    // word, skipping punctuation and emoji. A leading space shows that the first word is whole. If
    // no further word follows, the text stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"llo world foo", "world foo"},
        {" world", " world"},
        {"abc", "abc"},
        {"abc   ", "abc   "},
        {"", ""},
        {"lo, \U0001F600 next", "next"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TypingContext::alignedLocalMirrorTail(QString::fromUtf8(text)), QString::fromUtf8(expected));
    }
}

} // namespace
