/*
 * Checks the static word-shape predicates of VocabularyStore against tables of words, then the
 * spell checkers behind such answers. The WordShapeTest cases run on the fixture's fake checker,
 * whose known words and guesses each test sets up before asking the store. The two
 * HunspellSpellChecker tests do without the fixture and build the real checker themselves. Loops
 * over case tables open a SCOPED_TRACE, so a failing expectation names the row it came from.
 */
#include "vocabularytest.h"

#include "platform/linux/hunspellspellchecker.h"

#include <QDir>
#include <QFileInfo>

class WordShapeTest : public VocabularyTest
{
};

TEST_F(WordShapeTest, RepeatedRunsAndOneEditDistance)
{
    struct RunCase
    {
        QString word;
        bool expected;
    };
    // The limit lies between two and three: "balloon" has only the pairs "ll" and "oo", while
    // "aaah" has three equal letters. The last row is e plus a combining accent three times. No
    // two neighbouring UTF-16 units are equal there, so it passes only if base and accent count as
    // one character.
    const RunCase runs[] = {{u"balloon"_s, false}, {u"aaah"_s, true}, {u"shhhh"_s, true}, {u"zzz"_s, true},
                            {u"oops!!!"_s, true},  {QString(), false}, {u"e\u0301e\u0301e\u0301"_s, true}};
    for (const RunCase& c : runs) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_EQ(VocabularyStore::hasRepeatedCharacterRun(c.word), c.expected);
    }

    struct EditCase
    {
        const char* name;
        QString a;
        QString b;
        bool expected;
    };
    // A swap of two neighbours costs one edit, but "dorw" against "word" differs at both ends and
    // costs two. In the last row the strings have five and four UTF-16 units. Counted by unit,
    // that is a deletion and a substitution; counted by character, it is the single substitution
    // of the accented e by x.
    const EditCase edits[] = {
        {"equal", u"word"_s, u"word"_s, true},
        {"one substitution", u"word"_s, u"ward"_s, true},
        {"insertion in the middle", u"word"_s, u"wored"_s, true},
        {"deletion at the end", u"words"_s, u"word"_s, true},
        {"swap of neighbours", u"wrod"_s, u"word"_s, true},
        {"two substitutions", u"word"_s, u"wxrx"_s, false},
        {"swap of non-neighbours", u"dorw"_s, u"word"_s, false},
        {"length differs by two", u"word"_s, u"wordsy"_s, false},
        {"extra character at the start", u"sword"_s, u"word"_s, true},
        {"combining accent is one character", u"cafe\u0301"_s, u"cafx"_s, true},
    };
    for (const EditCase& c : edits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::isEditDistanceAtMostOne(c.a, c.b), c.expected);
        // Swapping the arguments must not change the answer, so each insertion row is also tested
        // as a deletion.
        EXPECT_EQ(VocabularyStore::isEditDistanceAtMostOne(c.b, c.a), c.expected);
    }
}

TEST_F(WordShapeTest, TypoOrTruncationLooksAtTheFirstThreeGuesses)
{
    // The capital M matters: "meetin" is a cut-off form of "Meeting" only when case is ignored.
    checker().setGuesses(u"meetin"_s, {u"Meeting"_s});
    // The phrase "re ceive" comes first and must not decide the result. Both later guesses are one
    // edit away: "relieve" by substituting c with l, "receive" by swapping i and e.
    checker().setGuesses(u"recieve"_s, {u"re ceive"_s, u"relieve"_s, u"receive"_s});
    // The near guess "zorblaxe" stands fourth on purpose. The three before it are more than one
    // edit away, so the expected false holds only while the search stops after three.
    checker().setGuesses(u"zorblax"_s, {u"zebra"_s, u"orbit"_s, u"borax"_s, u"zorblaxe"_s});
    checker().setGuesses(u"phnoe"_s, {u"phone"_s});
    struct Case
    {
        const char* name;
        QString word;
        bool expected;
    };
    const Case cases[] = {
        {"cut-off form of a guess", u"meetin"_s, true},
        {"phrase guesses are ignored, one edit is near", u"recieve"_s, true},
        {"only the fourth guess is near", u"zorblax"_s, false},
        {"swapped letters", u"phnoe"_s, true},
        {"no guesses", u"quuxly"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::looksLikeTypoOrTruncation(c.word), c.expected);
    }
}

TEST_F(WordShapeTest, NovelLearnedWords)
{
    checker().setGuesses(u"meetin"_s, {u"meeting"_s});
    struct Case
    {
        const char* name;
        QString word;
        bool expected;
    };
    // Each rejected row fails for a different reason, and "Zorblax" passes because it is long
    // enough, has no repeated run, is missing from the fake's word list and has no guesses set.
    const Case cases[] = {
        {"single letter", u"q"_s, false},
        {"number", u"2024"_s, false},
        {"tripled letter", u"zzzorb"_s, false},
        {"known word, any case", u"Hello"_s, false},
        {"typo of a known word", u"meetin"_s, false},
        {"unknown name", u"Zorblax"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::isNovelLearnedWord(c.word), c.expected);
    }
}

TEST_F(WordShapeTest, AnswersAreCachedPerWord)
{
    EXPECT_FALSE(VocabularyStore::isCommonEverydayWord(u"zorblax"_s));
    EXPECT_FALSE(VocabularyStore::looksLikeTypoOrTruncation(u"zorblax"_s));
    // The counters are read after the first two questions have filled the caches. The dictionary
    // and the guesses then change, yet the answers and both counters must stay as they were, which
    // shows that the checker was not asked again. This relies on SetUp clearing the caches, since
    // other tests also use "zorblax".
    const int checks = checker().checkCount();
    const int guesses = checker().guessCount();
    checker().addDictionaryWords({u"zorblax"_s});
    checker().setGuesses(u"zorblax"_s, {u"zorblax"_s});
    EXPECT_FALSE(VocabularyStore::isCommonEverydayWord(u"zorblax"_s));
    EXPECT_FALSE(VocabularyStore::looksLikeTypoOrTruncation(u"zorblax"_s));
    EXPECT_EQ(checker().checkCount(), checks);
    EXPECT_EQ(checker().guessCount(), guesses);
}

TEST_F(WordShapeTest, FirstMisspellingSkipsPunctuationAndNumbers)
{
    // The range is start and length: "hello" fills 0 to 4, the comma is 5, the space is 6, so
    // "wrold" starts at 7 and has 5 letters.
    EXPECT_EQ(checker().firstMisspelling(u"hello, wrold!"_s), (SpellChecker::Range{7, 5}));
    EXPECT_EQ(checker().firstMisspelling(u"\"hello\" 42 ..."_s), std::nullopt);
    // Starting at 5 passes over the unknown "zorb". The position returned still counts from the
    // start of the whole text, so "qux" is at 11, not 6.
    EXPECT_EQ(checker().firstMisspelling(u"zorb hello qux"_s, 5), (SpellChecker::Range{11, 3}));
}

TEST(HunspellSpellChecker, ChecksGuessesAndLearnsWithTheSystemDictionary)
{
    const QString directory = HunspellSpellChecker::defaultDirectory.toString();
    // The dictionary file is looked for before the checker is built, so a machine without it skips
    // the test instead of failing the isLoaded() assertion.
    if (!QFileInfo::exists(QDir(directory).filePath(u"en_US.dic"_s)))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    HunspellSpellChecker checker;
    ASSERT_TRUE(checker.isLoaded());
    EXPECT_EQ(checker.language(), u"en_US"_s);
    EXPECT_TRUE(checker.isCorrect(u"hello"_s));
    EXPECT_TRUE(checker.isCorrect(u"Hello"_s));
    EXPECT_FALSE(checker.isCorrect(u"zorblax"_s));
    // Only membership is checked, so the test does not depend on the order in which hunspell ranks
    // its guesses.
    EXPECT_TRUE(checker.guesses(u"recieve"_s).contains(u"receive"_s));
    EXPECT_EQ(checker.firstMisspelling(u"hello wrold"_s), (SpellChecker::Range{6, 5}));

    // The same word was rejected above, so its acceptance here comes from learning alone, and
    // unlearning has to undo both the acceptance and the learned mark.
    checker.learnWord(u"zorblax"_s);
    EXPECT_TRUE(checker.isCorrect(u"zorblax"_s));
    EXPECT_TRUE(checker.hasLearnedWord(u"zorblax"_s));
    checker.unlearnWord(u"zorblax"_s);
    EXPECT_FALSE(checker.isCorrect(u"zorblax"_s));
    EXPECT_FALSE(checker.hasLearnedWord(u"zorblax"_s));

    // Forgetting a dictionary word that was also taught must not drop it from the dictionary.
    checker.learnWord(u"hello"_s);
    checker.unlearnWord(u"hello"_s);
    EXPECT_TRUE(checker.isCorrect(u"hello"_s));
}

// With no dictionary the checker fails open: every word counts as correct and there are no
// guesses, so text is not flagged as misspelled just because nothing could be loaded.
TEST(HunspellSpellChecker, WithoutADictionaryAcceptsEverything)
{
    HunspellSpellChecker checker(u"/nonexistent"_s);
    EXPECT_FALSE(checker.isLoaded());
    EXPECT_TRUE(checker.language().isEmpty());
    EXPECT_TRUE(checker.isCorrect(u"zorblax"_s));
    EXPECT_TRUE(checker.guesses(u"zorblax"_s).isEmpty());
}
