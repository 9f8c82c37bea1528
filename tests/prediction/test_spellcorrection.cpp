/*
 * Pins down how a typed word is judged and corrected, from raw edit distance up to the decision to
 * replace it unasked. The first tests call helpers that work on plain strings; later ones go
 * through corrections() and autoFixDecision(), which take their guesses from the fake checker, so
 * its words and guesses have to be set before the call they serve. Auto-fix scores also depend on
 * how common a word is, so those tests load a seed list with known ranks. The last two tests cover
 * where a fix may be applied and the contractions, which are looked up from the word alone.
 */
#include "modelfallbackfixture.h"

#include "prediction/spellcorrectionservice.h"
#include "prediction/typingautocorrect.h"

#include <gtest/gtest.h>

using namespace SpellCorrectionService;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The bound cuts the answer short: once the distance exceeds max, the result is max + 1 and not
// the true distance. "a" to "abcd" needs 3 insertions but gives 2 with max 1. An empty side is the
// exception, giving the other side's full length (5 for "hello" with max 1). A swap of
// neighbouring letters counts as one edit, and case counts, so "Abc" and "abc" differ by 1.
TEST(SpellCorrectionService, EditDistanceBoundedWithTranspositions)
{
    const struct
    {
        const char* a;
        const char* b;
        int max;
        int expected;
    } rows[] = {
        {"teh", "the", 2, 1},       {"kitten", "sitting", 2, 3}, {"a", "abcd", 1, 2},
        {"", "hello", 1, 5},        {"Abc", "abc", 2, 1},        {"same", "same", 0, 0},
        {"hello", "", 1, 5},        {"abcdef", "badcfe", 2, 3},  {"world", "wrld", 1, 1},
    };
    for (const auto& row : rows) {
        // The std::string is needed because two char pointers cannot be joined with +; the trace
        // tells which row failed.
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(editDistance(s(row.a), s(row.b), row.max), row.expected);
    }
}

// A token is refused when it is as short as "ok", holds a digit, or has no letter at all; an
// apostrophe inside a word is fine.
TEST(SpellCorrectionService, CorrectableTokensAndCasing)
{
    EXPECT_FALSE(isCorrectableToken(s("ok")));
    EXPECT_FALSE(isCorrectableToken(s("abc1")));
    EXPECT_TRUE(isCorrectableToken(s("don't")));
    EXPECT_FALSE(isCorrectableToken(s("'''")));

    // The typed word's casing is carried over to the fix, but a capital the fix already has is
    // never lowered: "teh" with "The" stays "The". A single capital counts as a capitalised word
    // and not as all capitals, so "A" turns "an" into "An" and not "AN".
    const struct
    {
        const char* typed;
        const char* fix;
        const char* expected;
    } rows[] = {{"HELLO", "help", "HELP"}, {"Teh", "the", "The"}, {"teh", "The", "The"},
                {"A", "an", "An"},         {"", "x", "x"},         {"i", "I", "I"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(applyCasing(s(row.typed), s(row.fix)), s(row.expected));
    }
}

TEST(SpellCorrectionService, RankingFiltersAndKeepsCheckerOrderAmongEqualDistances)
{
    // Five of the nine guesses must go: "TEH" is the typed word in another case, "t eh" has a
    // space, "Ten" repeats "ten", "tehxyz" is three edits away and "te-h" has a hyphen, although
    // it is only one edit away. The four left are all at distance 1, so their order can only come
    // from the checker's.
    const QStringList guesses{s("TEH"),  s("t eh"), s("ten"), s("Ten"), s("tehxyz"),
                              s("the"),  s("tea"),  s("te-h"), s("eh")};
    const QList<Candidate> ranked = rankCandidates(s("teh"), guesses, 10);
    QStringList corrections;
    // Word and distance are joined into one string so that a single comparison checks the filter,
    // the order and the distances.
    for (const auto& candidate : ranked)
        corrections.append(candidate.correction + u':' + QString::number(candidate.editDistance));
    EXPECT_EQ(corrections, (QStringList{s("ten:1"), s("the:1"), s("tea:1"), s("eh:1")}));
    // Ranking already applies the typed casing, so callers get "The" for "Teh". value(0) yields a
    // default candidate for an empty list, which fails the check instead of stopping the program.
    EXPECT_EQ(rankCandidates(s("Teh"), {s("the")}, 3).value(0).correction, s("The"));
    EXPECT_EQ(rankCandidates(s("teh"), guesses, 2).size(), 2);
}

// A three-letter word gets one chip even when a second guess is equally close. For "wrod", "wood"
// is dropped as a follower two edits away, and "wod" is dropped although it is one edit away,
// because three chips are already taken.
TEST(SpellCorrectionService, ChipsOneForShortWordsAndOnlyOneEditFollowers)
{
    const auto c = [](const char* original, const char* correction, int d) {
        return Candidate{s(original), s(correction), d};
    };
    EXPECT_EQ(selectChips({c("teh", "the", 1), c("teh", "ten", 1)}), (QList<Candidate>{c("teh", "the", 1)}));
    EXPECT_EQ(selectChips({c("wrod", "word", 1), c("wrod", "wood", 2), c("wrod", "rod", 1), c("wrod", "prod", 1),
                           c("wrod", "wod", 1)}),
              (QList<Candidate>{c("wrod", "word", 1), c("wrod", "rod", 1), c("wrod", "prod", 1)}));
    EXPECT_TRUE(selectChips({}).isEmpty());
    // The id joins both words with the unit separator U+001F, so the same correction of two
    // different typos keeps two ids. The suggestion row builds its own ids on this format.
    EXPECT_EQ(c("teh", "the", 1).id(), s("teh") + QChar(0x1F) + s("the"));
}

TEST(SpellCorrectionService, NeighboursAndSlips)
{
    // The sets hold letters only, so keys beside punctuation, such as "l" and "m", have fewer
    // neighbours. Adjacency itself ignores case, as "A" with "s" shows.
    EXPECT_EQ(qwertyNeighbours().value(u'a'), (QSet<QChar>{u's', u'q', u'w', u'z'}));
    EXPECT_EQ(qwertyNeighbours().value(u'w'), (QSet<QChar>{u'q', u'e', u's', u'a'}));
    EXPECT_EQ(qwertyNeighbours().value(u'o'), (QSet<QChar>{u'i', u'p', u'l', u'k'}));
    EXPECT_EQ(qwertyNeighbours().value(u'l'), (QSet<QChar>{u'k', u'o', u'p'}));
    EXPECT_EQ(qwertyNeighbours().value(u'm'), (QSet<QChar>{u'n', u'j', u'k'}));
    EXPECT_TRUE(areKeyboardAdjacent(u'A', u's'));

    // Points say how plausible the slip is, from 4 for a swap or a missed double letter down to 0.
    // The kinds are tested in order: "o" and "i" are both vowels and neighbours, and the neighbour
    // key wins. One vowel for another earns 3 in "definately" but nothing in the short "bag". An
    // extra letter earns points only beside a neighbouring key: "p" next to "o" in "worpld" does,
    // "m" in "wormld" does not.
    const struct
    {
        const char* typed;
        const char* fix;
        const char* kind;
        int points;
    } rows[] = {
        {"thw", "the", "neighbour key", 3},    {"bog", "big", "neighbour key", 3},
        {"definately", "definitely", "vowel", 3}, {"bag", "big", "other", 0},
        {"teh", "the", "swap", 4},             {"leter", "letter", "doubled letter", 4},
        {"helo", "hello", "doubled letter", 4}, {"wrld", "world", "missing letter", 2},
        {"worpld", "world", "extra neighbour key", 3}, {"wormld", "world", "extra letter", 0},
        {"wld", "world", "other", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + " -> " + row.fix);
        EXPECT_EQ(slipScore(s(row.typed), s(row.fix)), (Slip{s(row.kind), row.points}));
    }
}

// The fake keeps guesses under the exact spelling, so "Thw" and "thw" are separate entries.
TEST(SpellCorrectionService, CorrectionsAskTheCheckerOnlyForMisspelledWords)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    checker.addDictionaryWords({s("the"), s("them")});
    checker.setGuesses(s("Thw"), {s("the"), s("thaw"), s("them"), s("thy")});
    EXPECT_TRUE(corrections(s("the"), QString(), 3).isEmpty());
    EXPECT_TRUE(corrections(std::nullopt, QString(), 3).isEmpty());
    EXPECT_TRUE(corrections(s("th"), QString(), 3).isEmpty());
    // This has to stand before the next call: it shows that a correct word, a missing word and a
    // two-letter word were all turned away without asking for guesses.
    EXPECT_EQ(checker.guessCount(), 0);
    const auto ranked = corrections(s(" Thw "), QString(), 3);
    ASSERT_EQ(ranked.size(), 3);
    // The surrounding spaces are gone from the original too, so the candidate names the word
    // itself and not the text passed in.
    EXPECT_EQ(ranked.first(), (Candidate{s("Thw"), s("The"), 1}));

    // A capitalised typo is corrected like its lower-case form, not to hunspell's capitalised words.
    checker.setGuesses(s("Teh"), {s("Te"), s("Th"), s("Eh")});
    checker.setGuesses(s("teh"), {s("the"), s("eh")});
    EXPECT_EQ(selectChips(corrections(s("Teh"), QString(), 3)), (QList<Candidate>{{s("Teh"), s("The"), 1}}));
}

// ---- Auto-fix -----------------------------------------------------------------------------------

class AutoFixTest : public ModelFallbackTest
{
protected:
    // Ranks are positions in the unigram list, counted from 0. Bigrams and trigrams stay empty, so
    // only these ranks can influence a score.
    void SetUp() override
    {
        ModelFallbackTest::SetUp();
        // "the" rank 0, "they" 1, "then" 2, "world" 3, "hey" 4, "yes" 5, "big" 6, "bug" 7, "beg" 8,
        // "bag" 9; "thaw" 1200.
        QByteArray unigrams = R"(["the", "they", "then", "world", "hey", "yes", "big", "bug", "beg", "bag")";
        // Filler i lands at position i, because ten words come before it; the loop ends at 1199
        // and so puts "thaw" at exactly 1200.
        for (int i = 10; i < 1200; ++i)
            unigrams += ", \"filler" + QByteArray::number(i) + '"';
        unigrams += R"(, "thaw"])";
        useSeeds(R"({"unigrams": )" + unigrams + R"(, "bigrams": {}, "trigrams": {}})");
    }
};

// A score adds the slip's points, a length part (-1 for three letters, 0 for four, +1 for five)
// and a rank part (+3 for the commonest words, +1 for "thaw" at 1200, -3 for an unranked word).
// "teh" gives 4 - 1 + 3 = 6 and is fixed; "dont" gives 2 + 0 - 3 = -1 and is not. Refusals made
// before scoring report 0. Only the first guess can become the fix, so "wrold" fails on "would"
// although "world" is a single swap away.
TEST_F(AutoFixTest, DecisionsTable)
{
    FakeSpellChecker& checker = testplatform::spellChecker();
    checker.addDictionaryWords({s("the"), s("world")});
    const struct
    {
        const char* typed;
        QStringList guesses;
        std::optional<QString> correction;
        int score;
        const char* reason;
    } rows[] = {
        {"teh", {s("the")}, s("the"), 6, "swap, rank 0"},
        {"Teh", {s("the")}, s("The"), 6, "swap, rank 0"},
        {"the", {}, std::nullopt, 0, "spelled correctly"},
        {"te", {}, std::nullopt, 0, "not a correctable word"},
        {"wrold", {s("would"), s("world")}, std::nullopt, 0, "no one-edit fix"},
        {"heyy", {s("hey")}, std::nullopt, 0, "stretched for emphasis"},
        {"yess", {s("yes")}, s("yes"), 7, "doubled letter, rank 5"},
        {"parris", {s("Paris")}, std::nullopt, 0, "becomes a proper noun"},
        {"wellbeing", {s("well-being")}, std::nullopt, 0, "adds punctuation"},
        {"dont", {s("don't")}, std::nullopt, -1, "missing letter, uncommon fix"},
        {"xyzzy", {}, std::nullopt, 0, "no one-edit fix"},
        // A 5-letter neighbour-key slip to an unranked word: 3 + 1 - 3.
        {"qorld", {s("qprld")}, std::nullopt, 1, "neighbour key, uncommon fix"},
        // The top guess "thaw" is a missing letter (2); "the" is a neighbour-key slip (3).
        {"thw", {s("thaw"), s("the")}, std::nullopt, 2, "likelier fix \"the\""},
        // Equal slips (other, 0) that are more common compete: three cost 2, not 3.
        {"bxg", {s("bag"), s("big"), s("bug"), s("beg")}, std::nullopt, 0, "other, rank 9, 3 competitor(s)"},
        // A less common equal competitor does not count.
        {"bxg", {s("big"), s("bag")}, std::nullopt, 2, "other, rank 6"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // Set anew for each row, since "bxg" appears twice with different guesses and the later
        // list must replace the earlier one.
        checker.setGuesses(s(row.typed), row.guesses);
        const AutoFixDecision decision = autoFixDecision(s(row.typed), QString());
        EXPECT_EQ(decision.correction, row.correction);
        EXPECT_EQ(decision.score, row.score);
        EXPECT_EQ(decision.reason, s(row.reason));
    }
    // The language is checked first: the same word is fixed in the table above.
    EXPECT_EQ(autoFixDecision(s("teh"), s("fr_FR")).reason, s("not English"));

    // Hunspell offers capitalised words first for a capitalised typo; its lower-case form's
    // guesses lead when their best is one edit away, so a name keeps its own guesses.
    const struct
    {
        const char* typed;
        QStringList guesses;
        QStringList lowerGuesses;
        std::optional<QString> correction;
        const char* reason;
    } capitalised[] = {
        {"Thw", {s("Th"), s("Thu"), s("The")}, {s("the"), s("thaw")}, s("The"), "neighbour key, rank 0"},
        {"Wrold", {s("World")}, {s("would"), s("world")}, s("World"), "swap, rank 3"},
    };
    for (const auto& row : capitalised) {
        SCOPED_TRACE(row.typed);
        checker.setGuesses(s(row.typed), row.guesses);
        // Both spellings need their guesses. For "Wrold" the lower-case list starts with "would",
        // more than one edit away, so the capitalised word's own "World" is used; for "Thw" the
        // lower-case "the" leads instead.
        checker.setGuesses(s(row.typed).toLower(), row.lowerGuesses);
        const AutoFixDecision decision = autoFixDecision(s(row.typed), QString());
        EXPECT_EQ(decision.correction, row.correction);
        EXPECT_EQ(decision.reason, s(row.reason));
    }
}

// The guesses are passed in directly, so the checker plays no part here; the ranks still come from
// the seeds loaded in SetUp.
TEST_F(AutoFixTest, AWeakerSlipDoesNotCompeteEvenWhenMoreCommon)
{
    // "they" for "tehy" is a swap (4): length 4, rank 1 → 4 + 0 + 3 = 7. "the" is more common
    // but an extra letter (0), far below the swap, so it neither blocks nor competes.
    const AutoFixDecision decision = scoreAutoFix(QStringLiteral("tehy"), {QStringLiteral("they"), QStringLiteral("the")});
    EXPECT_EQ(decision.correction, std::optional<QString>(QStringLiteral("they")));
    EXPECT_EQ(decision.score, 7);
    EXPECT_EQ(decision.reason, QStringLiteral("swap, rank 1"));
}

// A capitalised word inside a sentence may be a name and is left alone; at a sentence start the
// capital says nothing, so a fix is allowed. A capital further inside, as in "iPhone", is refused
// anywhere. Application ids match as whole dotted parts: "com.jetbrains.intellij" is blocked,
// "com.jetbrainsx" is not. For an editor such as "code" the field's classes decide:
// "monaco-editor" is the code area, while another class allows the fix. With no classes known, the
// editor stays blocked.
TEST(SpellCorrectionService, AutoFixAllowedByPlaceAndApplication)
{
    const struct
    {
        const char* word;
        const char* preceding;
        std::optional<QString> bundle;
        std::optional<QStringList> classes;
        bool allowed;
    } rows[] = {
        {"Paris", "I saw ", std::nullopt, std::nullopt, false},
        {"Paris", "", std::nullopt, std::nullopt, true},
        {"Paris", "Done. ", std::nullopt, std::nullopt, true},
        {"Paris", "line\n", std::nullopt, std::nullopt, true},
        {"Paris", "Really?\u201D ", std::nullopt, std::nullopt, true},
        {"Paris", "e.g. ", std::nullopt, std::nullopt, false},
        {"Paris", "I said no. ", std::nullopt, std::nullopt, false},
        {"iPhone", "", std::nullopt, std::nullopt, false},
        {"", "", std::nullopt, std::nullopt, false},
        {"teh", "", s("com.jetbrains.intellij"), std::nullopt, false},
        {"teh", "", s("com.jetbrainsx"), std::nullopt, true},
        {"teh", "", s("org.alacritty"), std::nullopt, false},
        {"teh", "", s("com.microsoft.vscode"), std::nullopt, false},
        {"teh", "", s("com.microsoft.VSCode"), QStringList{s("editor")}, true},
        {"teh", "", s("com.microsoft.vscode"), QStringList{s("monaco-editor")}, false},
        {"teh", "", s("org.gnome.gedit"), std::nullopt, true},
        // Linux ids of terminals and editors count as what they stand for.
        {"teh", "", s("org.gnome.Terminal"), std::nullopt, false},
        {"teh", "", s("XTerm"), std::nullopt, false},
        {"teh", "", s("jetbrains-pycharm-ce"), std::nullopt, false},
        {"teh", "", s("code"), QStringList{s("monaco-editor")}, false},
        {"teh", "", s("code"), QStringList{s("editor")}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.word) + " after [" + row.preceding + "] in " + row.bundle.value_or(s("-")).toStdString());
        EXPECT_EQ(autoFixAllowed(s(row.word), s(row.preceding), row.bundle, row.classes), row.allowed);
    }
    // Adding or removing an id changes this count, so update it together with the list.
    EXPECT_EQ(codeHostBundleIDs().size(), 14);
}

TEST(TypingAutocorrect, ContractionsInTheWordsCasing)
{
    const struct
    {
        const char* word;
        std::optional<QString> expected;
    } rows[] = {
        {"dont", s("don't")}, {"Dont", s("Don't")}, {"DONT", s("DON'T")}, {"im", s("I'm")},   {"IM", s("I'M")},
        {"i", s("I")},        {"I", std::nullopt},  {"its", std::nullopt}, {"", std::nullopt}, {"cant", s("can't")},
        {"shant", s("shan't")}, {"yall", s("y'all")}, {"oclock", s("o'clock")}, {"maam", s("ma'am")},
        {"cmon", s("c'mon")}, {"whatre", s("what're")}, {"ive", s("I've")}, {"well", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(TypingAutocorrect::correction(s(row.word)), row.expected);
    }
    // Counts the whole table, so a new contraction needs this number raised as well.
    EXPECT_EQ(TypingAutocorrect::contractions().size(), 61);
}
