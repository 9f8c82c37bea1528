/*
 * Feeds the spacing helpers plain strings and flags and compares what they return, with no
 * controller, text field or clock behind them. The two larger tests run from tables where one row
 * holds a set of inputs and the decision they must give. Rows share no state, so they can be added
 * or reordered freely.
 */
#include "typing/spacingrules.h"

#include <gtest/gtest.h>

using namespace SpacingRules;

TEST(SpacingRules, LineBreaksAndLetterRuns)
{
    // The last entry is two UTF-16 units that must count as one break, so a test of a single QChar
    // would not be enough.
    for (const QString& c : {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\u0085"),
                             QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\r\n")})
        EXPECT_TRUE(isLineBreak(c)) << c.toStdString();
    EXPECT_FALSE(isLineBreak(u" "));
    EXPECT_EQ(trailingLetterRunCount(QStringLiteral("e")), 1);
    // Counting runs back from the end and stops at the first non-letter: the space after "so"
    // leaves 4, not 6.
    EXPECT_EQ(trailingLetterRunCount(QStringLiteral("so word")), 4);
    EXPECT_EQ(trailingLetterRunCount(QStringLiteral("word ")), 0);
    EXPECT_EQ(trailingLetterRunCount(QStringLiteral("caf\u00e9")), 4);
    // The emoji is a surrogate pair, two QChars. Taking or dropping a single QChar would leave
    // half a character behind.
    EXPECT_EQ(lastCharacter(QStringLiteral("a\U0001F44D")), QStringLiteral("\U0001F44D"));
    EXPECT_EQ(droppingLastCharacters(QStringLiteral("ab\U0001F44D"), 1), QStringLiteral("ab"));
}

TEST(SpacingRules, SpaceAndGlyphCombineOnlyForOneLetterOrNumber)
{
    EXPECT_EQ(pendingSpaceAndGlyphPayload(QStringLiteral("a"), true), QStringLiteral(" a"));
    EXPECT_EQ(pendingSpaceAndGlyphPayload(QStringLiteral("7"), true), QStringLiteral(" 7"));
    EXPECT_EQ(pendingSpaceAndGlyphPayload(QStringLiteral("a"), false), std::nullopt);
    // nullopt means there is no combined payload, which is the answer for a symbol, for two
    // letters and for a missing glyph even with the flag set.
    EXPECT_EQ(pendingSpaceAndGlyphPayload(QStringLiteral("#"), true), std::nullopt);
    EXPECT_EQ(pendingSpaceAndGlyphPayload(QStringLiteral("ab"), true), std::nullopt);
    EXPECT_EQ(pendingSpaceAndGlyphPayload(std::nullopt, true), std::nullopt);
}

TEST(SpacingRules, SpaceAfterPunctuation)
{
    struct Row
    {
        const char16_t* glyph;
        std::optional<QString> before;
        int letterRun;
        bool addSpace, beforeWhitespace, inFrontOfWord;
        PunctuationSpace expected;
    };
    const QString d = QStringLiteral("3"), l = QStringLiteral("d");
    // Letter run separates the first two rows: a period after four letters gets its space, after a
    // single letter it gets none. After a digit the mark decides: a period is deferred, a comma or
    // colon gets nothing, a question mark gets its space at once.
    const Row rows[] = {
        {u".", l, 4, true, false, false, PunctuationSpace::typed},          // word. 
        {u".", QStringLiteral("e"), 1, true, false, false, PunctuationSpace::none},   // e.g.
        {u".", d, 0, true, false, false, PunctuationSpace::deferredAfterDigit},
        {u",", d, 0, true, false, false, PunctuationSpace::none},           // 1,000
        {u":", d, 0, true, false, false, PunctuationSpace::none},           // 10:30
        {u",", l, 2, true, false, false, PunctuationSpace::typed},
        {u"?", l, 2, true, false, true, PunctuationSpace::none},            // before a letter
        {u"!", l, 2, true, true, false, PunctuationSpace::none},            // before a space
        {u"!", l, 2, false, false, false, PunctuationSpace::none},          // no profile
        {u"?", d, 0, true, false, false, PunctuationSpace::typed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.glyph).toStdString() + " after " + r.before.value_or(QString()).toStdString());
        EXPECT_EQ(spaceAfterPunctuation(QString::fromUtf16(r.glyph), r.before, r.letterRun, r.addSpace,
                                        r.beforeWhitespace, r.inFrontOfWord),
                  r.expected);
    }
}

TEST(SpacingRules, OwnedSpaceRemovalTable)
{
    const QString space = QStringLiteral(" "), nl = QStringLiteral("\n"), x = QStringLiteral("x");
    struct Row
    {
        const char* name;
        OwnedSpaceFacts facts;
        OwnedSpaceRemoval expected;
    };
    // Facts are positional: mirror holds a space, text after the caret, text before it, mail,
    // paste host. nullopt on both sides means nothing could be read, and then the paste host flag
    // alone decides. In the last row the x before the caret proves the field was read and shows no
    // space, so the same flag no longer causes a deletion.
    const Row rows[] = {
        {"mirror has no space", {false, space, space, false, false}, OwnedSpaceRemoval::mirrorOnly},
        {"space after caret", {true, space, x, false, false}, OwnedSpaceRemoval::deleteForward},
        {"space before caret", {true, x, space, false, false}, OwnedSpaceRemoval::deleteBackward},
        {"mail line break", {true, nl, x, true, false}, OwnedSpaceRemoval::deleteForward},
        {"field shows no space", {true, x, x, false, true}, OwnedSpaceRemoval::mirrorOnly},
        {"end, space before", {true, std::nullopt, space, false, false}, OwnedSpaceRemoval::deleteBackward},
        {"end, mail", {true, std::nullopt, x, true, false}, OwnedSpaceRemoval::deleteForward},
        {"unreadable paste host", {true, std::nullopt, std::nullopt, false, true}, OwnedSpaceRemoval::deleteBackward},
        {"unreadable other host", {true, std::nullopt, std::nullopt, false, false}, OwnedSpaceRemoval::mirrorOnly},
        {"read, paste host, no space", {true, std::nullopt, x, false, true}, OwnedSpaceRemoval::mirrorOnly},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ownedSpaceRemoval(r.facts), r.expected);
    }
}
