/*
 * Checks the text rules behind capitals and punctuation: where a sentence starts, where the word
 * being typed begins, how brand names are cased and when a double space becomes a period. Each
 * test runs a table of literal texts through one stateless function, so rows can be added or
 * reordered freely. Many texts end in a space because the functions look at what stands before the
 * caret.
 */
#include "prediction/suggestioncasing.h"

#include <gtest/gtest.h>

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

// A line break starts a sentence whatever precedes it. Otherwise a sentence end must come before
// the space, looking past closing quotes and brackets. Two or three typed dots do not count,
// though the single ellipsis character does, and "no." is treated as an abbreviation.
TEST(SuggestionCasing, SentenceStart)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"Done. ", true},
        {"Really?\u201D ", true},
        {"Wait\u2026 ", true},
        {"line\n   ", true},
        {"line\r\n\t", true},
        {"Hi, ", false},
        {"Note: ", false},
        {"Ask Dr. ", false},
        {"I like fruit, e.g. ", false},
        {"I said no. ", false},
        {"He left. ", true},
        {"Wait.. ", false},
        {"Wait... ", false},
        {"(See above.) ", true},
        {"\"Go!\" ", true},
        {"semi; ", false},
        {"He said \"", false},
        {"Long text before. And then (", false},
        {"Long text before, then e.g. ", false},
        {"Long text before, then Go.\u201D) ", true},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SuggestionCasing::isAtSentenceStart(s(text)), expected);
    }
}

// The period is part of the test, so "Dr" alone fails. One letter with a period passes as an
// initial; a digit does not.
TEST(SuggestionCasing, Abbreviations)
{
    const std::pair<const char*, bool> cases[] = {
        {"Dr.", true}, {"e.g.", true}, {"J.", true}, {"Etc.", true}, {"left.", false}, {"3.", false}, {"", false},
        {"Dr", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SuggestionCasing::endsWithAbbreviation(s(text)), expected);
    }
}

// The cut must fall between whole characters: a combining accent goes with its letter, and an
// emoji of two UTF-16 units stays in the context undivided.
TEST(SuggestionCasing, ContextBeforeTrailingPartialWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Hello wor", "Hello "},
        {"don't", ""},
        {"Hello ", "Hello "},
        {"x caf\u00E9", "x "},
        // Combining marks, and characters of two units, inside or before the word.
        {"x cafe\u0301", "x "},
        {"x cafe\u0301s", "x "},
        {"x e\u0301", "x "},
        {"\U0001F44Dabc", "\U0001F44D"},
        {"a\u0301 \u00E9t\u00E9", "a\u0301 "},
        {"line\r\nnext", "line\r\n"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SuggestionCasing::contextBeforeTrailingPartialWord(s(text)), s(expected));
    }
}

// Only whole words match, so "ipad2" stays as typed, but a possessive ending is no obstacle.
TEST(SuggestionCasing, BrandTokens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"my iphone and macbook", "my iPhone and MacBook"},
        {"IOS", "iOS"},
        {"ipad2", "ipad2"},
        {"iphone15", "iphone15"},
        {"iphone's", "iPhone's"},
        {"AIRPODS, xcode!", "AirPods, Xcode!"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SuggestionCasing::normalizeAllowlistedTokens(s(text)), s(expected));
    }
}

// The text is what precedes the second space: it must end in exactly one space, with a character
// before it on the same line that does not already end or introduce a sentence. A comma still
// converts.
TEST(SuggestionCasing, DoubleSpaceToPeriod)
{
    const std::pair<const char*, bool> cases[] = {
        {"Hello ", true}, {"Hello, ", true}, {"Hello. ", false}, {"Hello? ", false}, {"Hello: ", false},
        {"Hello  ", false}, {"\n ", false}, {" ", false}, {"first\n\t ", false}, {"x", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SuggestionCasing::shouldConvertDoubleSpaceToPeriod(s(text)), expected);
    }
}

// "\r\n" arrives as one string of two units and must count as a single line break.
TEST(SuggestionCasing, RearmCharacters)
{
    for (const char* c : {"\n", "\r\n", "\u2029", ".", "!", "?"}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(SuggestionCasing::isSentenceStartRearmCharacter(s(c)));
    }
    for (const char* c : {",", ";", "a", " ", ""}) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(SuggestionCasing::isSentenceStartRearmCharacter(s(c)));
    }
}

} // namespace
