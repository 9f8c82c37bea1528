/*
 * Runs the store's read-only queries: prefix completion, next-word suggestions, membership tests
 * and the filtered list of learned words. Each test fills a fresh store, then compares whole
 * ordered lists, so ranking is checked along with content. Starring works by the id the store
 * assigned, so a word has to be added before it can be starred. The learned-word test also feeds
 * the store from a callback and gives the spell checker a preset guess.
 */
#include "vocabularytest.h"

class QueriesTest : public VocabularyTest
{
protected:
    // An add returns an optional error, so ASSERT_FALSE means success. A failed assert leaves only
    // this helper, not the calling test. The star is a second step, matched by exact text, because
    // add has no parameter for it.
    void addTyping(VocabularyStore& store, const QString& text, bool starred = false)
    {
        ASSERT_FALSE(store.add(text, VocabularyList::typing));
        if (starred)
            for (const SavedWord& w : store.typingWords())
                if (w.text == text)
                    store.toggleStar(w.id, VocabularyList::typing);
    }
};

TEST_F(QueriesTest, CompletionListsStarredThenShorterEntries)
{
    VocabularyStore store;
    addTyping(store, u"sandy beach"_s);   // phrase, 11 characters
    addTyping(store, u"sx"_s);
    addTyping(store, u"sunny"_s, true);
    addTyping(store, u"Sun"_s);
    addTyping(store, u"sun city"_s);

    struct Case
    {
        const char* name;
        QString prefix;
        QStringList expected;
    };
    // For "s" the starred "sunny" leads in spite of its length; the rest follow by length: 2, 3, 8
    // and 11 characters. For "SUN" the saved "Sun" equals the prefix apart from case, so it is
    // dropped. A phrase typed in full is still offered.
    const Case cases[] = {
        {"one letter", u"s"_s, {u"sunny"_s, u"sx"_s, u"Sun"_s, u"sun city"_s, u"sandy beach"_s}},
        {"a saved word itself is not offered, a phrase is", u"SUN"_s, {u"sunny"_s, u"sun city"_s}},
        {"whole phrase", u"sun city"_s, {u"sun city"_s}},
        {"empty", QString(), {}},
        {"no match", u"q"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.completionMatches(c.prefix), c.expected);
    }
}

TEST_F(QueriesTest, NextWordOffersPhraseContinuationsAndScoredWords)
{
    VocabularyStore store;
    addTyping(store, u"zulu"_s, true);
    addTyping(store, u"alpha"_s, true);
    addTyping(store, u"mike"_s, true);
    addTyping(store, u"big red dog"_s, true);
    addTyping(store, u"bravo"_s);
    addTyping(store, u"charlie"_s);
    addTyping(store, u"delta"_s);
    // "bravo" and "delta" tie at 0.5 so that the cases can show list order breaking the tie.
    const QHash<QString, double> scores{{u"bravo"_s, 0.5}, {u"charlie"_s, 0.9}, {u"delta"_s, 0.5}, {u"zulu"_s, 0.0}};

    struct Case
    {
        const char* name;
        QString window;
        QHash<QString, double> scores;
        QStringList expected;
    };
    // A blank window ignores the scores and takes starred single words, at most two. Otherwise a
    // phrase continues only if the window matches its start from the first word, so "a big" yields
    // nothing. Scored words are capped at two: after "x", "charlie" (0.9) and "bravo" (0.5) fill
    // both places and "delta" falls out. The continuation "red" does not use up one of them.
    const Case cases[] = {
        {"sentence start: first two starred words", u" \n"_s, scores, {u"alpha"_s, u"mike"_s}},
        {"after the phrase's first word", u"BIG "_s, {}, {u"red"_s}},
        {"after its first two words", u"big red"_s, {}, {u"dog"_s}},
        {"the whole phrase adds nothing", u"big red dog"_s, {}, {}},
        {"other words before the phrase", u"a big"_s, {}, {}},
        {"scored words, best first, ties by order", u"x"_s, scores, {u"charlie"_s, u"bravo"_s}},
        {"phrase continuations come first", u"big"_s, scores, {u"red"_s, u"charlie"_s, u"bravo"_s}},
        {"no scores, no words", u"x"_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.nextWordMatches(c.window, c.scores), c.expected);
    }
    // A changed star must reach the next query.
    for (const SavedWord& w : store.typingWords())
        if (w.text == u"alpha"_s)
            store.toggleStar(w.id, VocabularyList::typing);
    // The starred phrase "big red dog" sorts before both results but is passed over, since only
    // single words start a sentence.
    EXPECT_EQ(store.nextWordMatches(QString(), {}), (QStringList{u"mike"_s, u"zulu"_s}));
}

TEST_F(QueriesTest, UserDefinedWordsComeFromEitherList)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(u"Kubernetes"_s, VocabularyList::dictation));
    ASSERT_FALSE(store.add(u"Murnavel"_s, VocabularyList::typing));
    EXPECT_TRUE(store.isUserDefinedWord(u"kUBERNETES"_s));
    EXPECT_TRUE(store.isUserDefinedWord(u"murnavel"_s));
    // A prefix of a saved word is not enough: the whole word has to match, though in any case.
    EXPECT_FALSE(store.isUserDefinedWord(u"kube"_s));
    EXPECT_FALSE(store.isUserDefinedWord(QString()));
}

TEST_F(QueriesTest, LearnedWordListsLeaveOutSavedWordsAndTypos)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(u"Zorblax"_s, VocabularyList::typing));
    checker().setGuesses(u"meetin"_s, {u"meeting"_s});
    int askedLimit = 0;
    // The provider is asked for far more than the five words wanted, because filtering comes
    // afterwards and could otherwise leave too few. The minimum score is passed on unchanged.
    store.setLearnedTypingWordsProvider([&](int limit, int minimumScore) {
        askedLimit = limit;
        EXPECT_EQ(minimumScore, 3);
        QList<LearnedWordSummary> words;
        for (const char* w : {"zorblax", "hello", "meetin", "aaah", "x", "42", "quuxly", "frobnik", "grelt", "splonk",
                              "vendrix", "wobbit"})
            words.append({QString::fromUtf8(w), 10});
        return words;
    });
    const QList<LearnedWordSummary> learned = store.learnedTypingWords(5, 3).result();
    EXPECT_EQ(askedLimit, 1000);
    QStringList words;
    for (const LearnedWordSummary& s : learned)
        words.append(s.word);
    // "zorblax" is saved in another case and "meetin" has a guess, so both go, as do "hello",
    // "aaah", "x" and "42". Six words survive in the provider's order, and the limit of 5 cuts
    // "wobbit".
    EXPECT_EQ(words, (QStringList{u"quuxly"_s, u"frobnik"_s, u"grelt"_s, u"splonk"_s, u"vendrix"_s}));

    EXPECT_TRUE(store.learnedDictationWords(5, 0).result().isEmpty()) << "no dictation learner wired";
}
