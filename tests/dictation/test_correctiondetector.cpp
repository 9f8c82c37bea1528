/*
 * Checks how corrections are recognised by comparing dictated text with its later state. The
 * building blocks are tested alone first: locating the changed span, splitting text into words,
 * aligning two word lists and judging whether a replacement looks like a misheard word. Whole
 * texts then go through corrections(), which reports word pairs from the dictated range, and
 * rebase() carries that range over to an edited text. A TextRange is a start and a length in
 * UTF-16 units, while an IndexRange is a start and an exclusive end in words.
 */
#include "dictation/dictationcorrectiondetector.h"

#include <gtest/gtest.h>

namespace {

namespace D = DictationCorrectionDetector;

// Fixed answers for the distinctive-word test, so a result depends on the strings and on one known
// verdict.
const D::DistinctiveTest never = [](const QString&) { return false; };
const D::DistinctiveTest always = [](const QString&) { return true; };

TextRange whole(const QString& text)
{
    return {0, text.size()};
}

TEST(CorrectionDetectorTest, ChangedSpanWidensToWholeWords)
{
    const auto span = D::changedSpan(QStringLiteral("I met Sara today"), QStringLiteral("I met Sarah today"), true);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->baselineRange, (TextRange{6, 4}));
    EXPECT_EQ(span->currentRange, (TextRange{6, 5}));
    const auto raw = D::changedSpan(QStringLiteral("I met Sara today"), QStringLiteral("I met Sarah today"), false);
    EXPECT_EQ(raw->baselineRange, (TextRange{10, 0}));
    EXPECT_EQ(raw->currentRange, (TextRange{10, 1}));
    EXPECT_FALSE(D::changedSpan(QStringLiteral("same"), QStringLiteral("same"), true));
    // Prefix and suffix never overlap: "aa" -> "aaa" is one unit added.
    const auto grown = D::changedSpan(QStringLiteral("aa"), QStringLiteral("aaa"), false);
    // The prefix uses up both units of "aa". Counting them again as suffix would make the baseline
    // length 2 - 2 - 2 = -2.
    EXPECT_EQ(grown->baselineRange, (TextRange{2, 0}));
    EXPECT_EQ(grown->currentRange, (TextRange{2, 1}));
}

TEST(CorrectionDetectorTest, TokensStripPunctuationAndKeepRanges)
{
    // The opening quote is unit 0, so "Hi" starts at 1. The lone "--" yields no token, while the
    // apostrophe inside "Bob's" stays because punctuation is stripped at the ends of a word.
    const QString text = QStringLiteral("\"Hi,\" said -- Bob's dog.");
    const auto list = D::tokens(text, whole(text));
    QStringList words;
    for (const auto& t : list)
        words << t.text;
    EXPECT_EQ(words, (QStringList{QStringLiteral("Hi"), QStringLiteral("said"), QStringLiteral("Bob's"), QStringLiteral("dog")}));
    EXPECT_EQ(list.at(0).range, (TextRange{1, 2}));
    EXPECT_EQ(list.at(3).range, (TextRange{20, 3}));
}

TEST(CorrectionDetectorTest, AlignGroupsUnmatchedRuns)
{
    const auto a = D::align({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                            {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("d"),
                             QStringLiteral("e")});
    EXPECT_EQ(a.matchedCount, 2);
    ASSERT_EQ(a.blocks.size(), 2);
    // "a" and "d" match, and the words between them form one block: indexes 1 and 2 on both sides.
    // The added "e" gives a second block whose first side, {4, 4}, is empty, which is how a pure
    // insertion shows up.
    EXPECT_EQ(a.blocks.at(0).first, (D::IndexRange{1, 3}));
    EXPECT_EQ(a.blocks.at(0).second, (D::IndexRange{1, 3}));
    EXPECT_EQ(a.blocks.at(1).first, (D::IndexRange{4, 4}));
    EXPECT_EQ(a.blocks.at(1).second, (D::IndexRange{4, 5}));
    EXPECT_EQ(D::align({}, {QStringLiteral("a")}).matchedCount, 0);
}

TEST(CorrectionDetectorTest, PlausibleFixes)
{
    struct Case
    {
        const char16_t* original;
        const char16_t* corrected;
        bool distinctive;
        bool expected;
    };
    // The fractions are changed letters over the longer length. "on" to "onion" changes 3 of 5, a
    // smaller share than the accepted 5 of 8, and shares its first letter, so it is the length
    // rule that rejects it.
    const QList<Case> cases{
        {u"paris", u"Paris", false, true},            // case only
        {u"its", u"it\u2019s", false, true},          // apostrophe only
        {u"Sara", u"Sara", true, false},              // no change
        {u"Sara", u"Sarah", false, true},             // 1 of 5
        {u"cat", u"dog", true, false},                // 3 of 3, first letters differ
        {u"abcdefgh", u"azzzzzgh", true, true},       // 5 of 8, same first letter, distinctive
        {u"abcdefgh", u"azzzzzgh", false, false},     // ... not distinctive
        {u"abcdefgh", u"azzzzzzz", true, false},      // 7 of 8
        {u"on", u"onion", true, false},               // more than twice as long
        {u"...", u"Bob", true, false},                // no letters on one side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.original).toStdString() + " -> " + QString::fromUtf16(c.corrected).toStdString());
        EXPECT_EQ(D::isPlausibleMisrecognitionFix(QString::fromUtf16(c.original), QString::fromUtf16(c.corrected),
                                                  c.distinctive ? always : never),
                  c.expected);
    }
}

TEST(CorrectionDetectorTest, CorrectionsInsideTheDictatedWords)
{
    struct Case
    {
        const char16_t* name;
        QString baseline;
        TextRange dictated;
        QString current;
        QList<D::Correction> expected;
    };
    // "Hi Jon. " takes 8 units, so the dictated part is {8, 16}.
    const QString typedBefore = QStringLiteral("Hi Jon. I met Sara today");
    // Pairs come from words replaced inside the dictated range. Inserting "much" has no original
    // word to pair with, and "to the new shop" against "Tesco" is not one word for another. In the
    // rewrite just "will" survives in place out of five words. The John fix lies before the range,
    // so it is not reported, yet the one-unit shift it causes must not hide Sarah.
    const QList<Case> cases{
        {u"one fixed word", QStringLiteral("I met Sara today"), {0, 16}, QStringLiteral("I met Sarah today"),
         {{QStringLiteral("Sara"), QStringLiteral("Sarah")}}},
        {u"pure insertion", QStringLiteral("call me later"), {0, 13}, QStringLiteral("call me much later"), {}},
        {u"four words into one", QStringLiteral("go to the new shop now"), {0, 22}, QStringLiteral("go Tesco now"), {}},
        {u"a rewrite keeps too few words", QStringLiteral("we will meet you there"), {0, 22},
         QStringLiteral("they will see me here"), {}},
        {u"a fix before the dictated words", typedBefore, {8, 16}, QStringLiteral("Hi John. I met Sarah today"),
         {{QStringLiteral("Sara"), QStringLiteral("Sarah")}}},
        {u"only before the dictated words", typedBefore, {8, 16}, QStringLiteral("Hi John. I met Sara today"), {}},
        {u"no dictated range", QStringLiteral("I met Sara"), {0, 0}, QStringLiteral("I met Sarah"), {}},
        {u"equal texts", QStringLiteral("I met Sara"), {0, 10}, QStringLiteral("I met Sara"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        // With the distinctive test answering no, Sara to Sarah has to pass on closeness alone.
        EXPECT_EQ(D::corrections(c.baseline, c.dictated, c.current, never), c.expected);
    }
}

TEST(CorrectionDetectorTest, Rebase)
{
    const QString base = QStringLiteral("Note: call Jon now");
    const TextRange dictated{6, 12};   // "call Jon now"
    struct Case
    {
        const char16_t* name;
        QString current;
        std::optional<TextRange> expected;
    };
    // Edits before the range move its start: "Hello " adds 6, and "Note: " becoming "NB: " takes
    // away 2. Edits inside change its length: "right " turns 12 into 18. Text typed exactly at the
    // end, unit 18, stays outside. In "Nope Jon now" the edit covers units 2 to 10 of the base and
    // so crosses the start at 6, which leaves no position to map it to.
    const QList<Case> cases{
        {u"equal", base, dictated},
        {u"typed before", QStringLiteral("Hello Note: call Jon now"), TextRange{12, 12}},
        {u"typed at the very end", base + QStringLiteral("!"), dictated},
        {u"typed inside", QStringLiteral("Note: call Jon right now"), TextRange{6, 18}},
        {u"a word replaced inside", QStringLiteral("Note: call John now"), TextRange{6, 13}},
        {u"replaced before", QStringLiteral("NB: call Jon now"), TextRange{4, 12}},
        {u"dictated text deleted", QStringLiteral("Note: "), std::nullopt},
        {u"removed before", QStringLiteral("Note call Jon now"), TextRange{5, 12}},
        {u"edit from before into the range", QStringLiteral("Nope Jon now"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(D::rebase(dictated, base, c.current), c.expected);
    }
}

} // namespace
