/*
 * Covers how word suggestions from several sources are cleaned, merged and laid out for display.
 * Candidates from the local and system lists are fused by weighted position, words from the
 * on-device model are slotted in behind the leading ones, and the row puts corrections and inserts
 * ahead of words. Repeats are dropped regardless of case at these stages, with the earlier
 * spelling kept. The last test covers the text fragments cut from what was typed. Only the
 * completion test needs the fake checker; the others work on the values passed in.
 */
#include "prediction/foundationmodelsnextwordservice.h"
#include "prediction/localcompletionservice.h"
#include "prediction/predictionengine.h"
#include "prediction/suggestionfusion.h"
#include "prediction/suggestionrow.h"

#include "support/testplatform.h"

#include <gtest/gtest.h>

namespace {

// Splits on spaces, so an entry that itself contains a space has to be written as an explicit
// list.
QStringList words(const char* spaced)
{
    return QString::fromUtf8(spaced).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// A word scores its list's weight divided by its position counted from 1, and a word in both lists
// adds up both scores. In the first row "the" gets 1/1 + 2/2 = 2 and "there" gets 2/1 = 2; the
// local list is read first, so "the" wins the tie. "they" and "then" follow with 1/2 and 1/3.
TEST(SuggestionFusion, FuseOrderTable)
{
    const struct
    {
        const char* name;
        QStringList local;
        QStringList system;
        qsizetype limit;
        QStringList expected;
    } rows[] = {
        {"tie goes to the word seen first", words("the they then"), words("there the"), 12, words("the there they then")},
        {"local spelling wins", words("iPhone"), words("iphone"), 12, words("iPhone")},
        {"empty system dedups local", words("a A b c"), {}, 12, words("a b c")},
        {"empty local", {}, words("x X y"), 12, words("x y")},
        // "A" is skipped but still takes position 1, so "b" scores 1/3 and the system's "c" 2/1.
        {"skipped entries keep positions", words("a A b"), words("c"), 12, words("c a b")},
        {"system top outranks local top", words("one two"), words("uno"), 12, words("uno one two")},
        {"limit", words("a b c"), {}, 2, words("a b")},
        {"limit 0", words("a b c"), words("d"), 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SuggestionFusion::fuse(row.local, row.system, 2.0, 1.0, row.limit), row.expected);
    }
}

// Entries are trimmed before they are compared, so "Help\n" survives as "Help" and "hello" is a
// repeat of " Hello ". "hel" is dropped because it only repeats the partial word, and "good bye"
// because it is a phrase.
TEST(SuggestionFusion, CleanSystemCandidates)
{
    const QStringList raw{QStringLiteral(" Hello "), QStringLiteral("hello"), QStringLiteral("hel"),
                          QStringLiteral("good bye"), QString(), QStringLiteral("Help\n")};
    EXPECT_EQ(SuggestionFusion::cleanSystemCandidates(raw, QStringLiteral("Hel")),
              (QStringList{QStringLiteral("Hello"), QStringLiteral("Help")}));
    EXPECT_EQ(SuggestionFusion::cleanSystemCandidates(words("the there"), QString()), words("the there"));
}

// The row aims at nine items, and only words give way: two corrections and one insert leave six
// places, while ten inserts are all kept and leave none.
TEST(SuggestionRow, OrderAndNeverCutCorrectionsOrInserts)
{
    const SpellCorrectionService::Candidate fix{QStringLiteral("teh"), QStringLiteral("the"), 1};
    const auto insert = [](int n) {
        TextInsert item;
        // n must be a single digit: it completes the eight hex digits of the first group, and a
        // ninth would make the id unparsable.
        item.id = QUuid::fromString(QStringLiteral("{0000000%1-aaaa-bbbb-cccc-dddddddddddd}").arg(n));
        item.trigger = QStringLiteral("t%1").arg(n);
        return item;
    };
    QList<TextInsert> tenInserts;
    for (int i = 0; i < 10; ++i)
        tenInserts.append(insert(i));
    const QStringList twelve = words("a b c d e f g h i j k l");
    // Reduces a row to one letter per item, so that order and counts can be compared as a short
    // string.
    const auto kinds = [](const QList<SuggestionRowItem>& row) {
        QString out;
        for (const auto& item : row)
            out += item.kind() == SuggestionRowItem::Kind::correction ? u'C'
                   : item.kind() == SuggestionRowItem::Kind::insert   ? u'I'
                                                                      : u'W';
        return out;
    };
    const struct
    {
        const char* name;
        QList<SpellCorrectionService::Candidate> corrections;
        QList<TextInsert> inserts;
        QStringList words;
        const char* expectedKinds;
    } rows[] = {
        {"2 + 1 + 10", {fix, fix}, {insert(1)}, words("a b c d e f g h i j"), "CCIWWWWWW"},
        {"words only", {}, {}, twelve, "WWWWWWWWW"},
        {"ten inserts", {}, tenInserts, words("a b c"), "IIIIIIIIII"},
        {"empty", {}, {}, {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto composed = SuggestionRow::compose(row.corrections, row.inserts, row.words);
        EXPECT_EQ(kinds(composed), QString::fromUtf8(row.expectedKinds));
    }
    // A word the row already shows, as the correction or an earlier word in any case, is left
    // out and leaves its place to the next word.
    const auto row = SuggestionRow::compose({fix}, {insert(3)}, words("the b The zoril B Zoril c"));
    // One correction, one insert and the three words left of seven: "the" and "The" repeat the
    // correction, "B" and "Zoril" repeat earlier words. The size is asserted because the at()
    // calls below need five items.
    ASSERT_EQ(row.size(), 5);
    EXPECT_EQ(row.at(0).id(), QStringLiteral("correction-teh") + QChar(0x1F) + QStringLiteral("the"));
    // The id is in upper case although QUuid writes lower case, so the row converts it.
    EXPECT_EQ(row.at(1).id(), QStringLiteral("insert-00000003-AAAA-BBBB-CCCC-DDDDDDDDDDDD"));
    EXPECT_EQ(row.at(2).id(), QStringLiteral("suggest-b"));
    EXPECT_EQ(row.at(3).id(), QStringLiteral("suggest-zoril"));
    EXPECT_EQ(row.at(4).text(), QStringLiteral("c"));
}

// The dictionary holds sixteen different words beyond "th" itself, more than the limit of twelve,
// so the size check has something to cut. The spaces around the prefix must not prevent a match.
TEST(LocalCompletionService, CompletesFromTheCheckerWithoutThePrefixOrRepeats)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    checker.addDictionaryWords(words("th The the there Theatre tHe then thin thumb those three throw thank "
                                     "thick thief third thirst this thread"));
    checker.setCompletionRanks({{QStringLiteral("there"), 1}, {QStringLiteral("then"), 2}});
    const QStringList completed = LocalCompletionService::complete(QStringLiteral(" th "), QStringLiteral("en"));
    EXPECT_LE(completed.size(), 12);
    QSet<QString> lowered;
    for (const QString& word : completed) {
        // Compared in lower case, since "The", "the" and "tHe" would otherwise pass as three
        // different completions.
        EXPECT_NE(word.toLower(), QStringLiteral("th"));
        EXPECT_FALSE(lowered.contains(word.toLower())) << word.toStdString();
        lowered.insert(word.toLower());
    }
    EXPECT_TRUE(LocalCompletionService::complete(QStringLiteral("  "), QStringLiteral("en")).isEmpty());
    // Equal overlap keeps the checker's order; overlap is case-insensitive.
    EXPECT_EQ(LocalCompletionService::rerankCompletions(words("Theatre there tHe"), QStringLiteral("the")),
              words("Theatre there tHe"));
    // "the" shares three leading letters with the prefix and "tab" only one, so it moves ahead.
    EXPECT_EQ(LocalCompletionService::rerankCompletions(words("tab the"), QStringLiteral("the")), words("the tab"));
}

// The limit counts kept words and not lines: in the second row "and" stands on the fourth line but
// is still taken, as the repeats before it used no place. A line of several words gives its first,
// a list number is skipped, and a comma-separated line gives nothing.
TEST(FoundationModelsNextWordRunner, ParseThreeLines)
{
    const struct
    {
        const char* text;
        QStringList expected;
    } rows[] = {
        {"Hello\nworld\nfoo bar\nbaz", words("Hello world foo")},
        {"1. the\nthe\nThe\nand", words("the and")},
        {"yes, no, maybe", {}},
        {"\n\n  it's  \r\ncaf\u00E9\n", {QStringLiteral("it's"), QStringLiteral("caf\u00E9")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FoundationModelsNextWordRunner::parseThreeLines(QString::fromUtf8(row.text)), row.expected);
    }
    const QString prompt = FoundationModelsNextWordRunner::prompt(QStringLiteral("see you"));
    // The fixed text has 279 characters before the fragment and 121 after it, with 7 for "see you"
    // itself. Any change to the prompt's wording needs these numbers changed too.
    EXPECT_EQ(prompt.indexOf(QStringLiteral("see you")), 279);
    EXPECT_EQ(prompt.size(), 279 + 7 + 121);
}

// The first five words never move, so late answers do not shift what leads the list. New words go
// in behind them, the rest follow, and the total is cut to twelve: 5 + 3 leaves room for "f g h
// i", and "j k l" fall off. A new word already in the list, such as "c", is skipped and keeps its
// old place.
TEST(PredictionEngine, FoundationTailMergePositions)
{
    const struct
    {
        const char* name;
        QStringList current;
        QStringList foundation;
        QStringList expected;
    } rows[] = {
        {"model words after the first five", words("a b c d e f g"), words("x y c"), words("a b c d e x y f g")},
        {"short list", words("a b c"), words("x y z"), words("a b c x y z")},
        {"twelve", words("a b c d e f g h i j k l"), words("x y z"), words("a b c d e x y z f g h i")},
        {"phrases, blanks and repeats skipped", words("hello b c d e"),
         {QStringLiteral("New York"), QStringLiteral("  "), QStringLiteral("Hello"), QStringLiteral("x")},
         words("hello b c d e x")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PredictionEngine::foundationTailMerge(row.current, row.foundation, 5, 12), row.expected);
    }
}

// The context for the next word is at most the last ten words, without the closing period; blank
// text gives an empty fragment with a count of zero.
TEST(PredictionEngine, TextFragments)
{
    const auto fragment = PredictionEngine::truncateNextWordContext(QStringLiteral("Short one."));
    EXPECT_EQ(fragment.fragment, QStringLiteral("Short one"));
    EXPECT_EQ(fragment.wordCount, 2);
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(QStringLiteral("w%1").arg(i));
    const auto long30 = PredictionEngine::truncateNextWordContext(thirty.join(u' '));
    // The words run from w0 to w29, so the last ten start at index 20.
    EXPECT_EQ(long30.fragment, thirty.mid(20).join(u' '));
    EXPECT_EQ(long30.wordCount, 10);
    EXPECT_EQ(PredictionEngine::truncateNextWordContext(QStringLiteral("   ")), PredictionEngine::Fragment{});
    EXPECT_EQ(PredictionEngine::substringLastWords(QStringLiteral("Hello, big world!"), 2), QStringLiteral("big world"));
    // With no word to find, the text comes back unchanged and not empty.
    EXPECT_EQ(PredictionEngine::substringLastWords(QStringLiteral("!!!"), 2), QStringLiteral("!!!"));
    EXPECT_EQ(PredictionEngine::lastSentenceSubstring(QStringLiteral("One. Two three")), QStringLiteral("Two three"));

    // Despite the name, any last character that is not whitespace counts, even a period.
    const struct
    {
        const char* text;
        bool expected;
    } ends[] = {{"", false}, {"word ", false}, {"word\n", false}, {"word", true}, {"3", true}, {".", true}};
    for (const auto& row : ends) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(PredictionEngine::endsInWordNotWhitespace(QString::fromUtf8(row.text)), row.expected);
    }
}
