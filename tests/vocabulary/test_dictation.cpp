/*
 * Exercises the dictation side of VocabularyStore: ranking key terms, importing the old
 * comma-separated setting, learning from corrections and undoing that. Saving is delayed, so tests
 * move the test clock on by 400 ms before they reload a store or check whether a save is pending.
 * The learning tests pass in their own small list of common words, while the last test relies on
 * the fixture's checker.
 */
#include "vocabularytest.h"

#include <QSignalSpy>

namespace {

// Everyday words for these tests; everything else is distinctive.
const VocabularyStore::CommonWordTest everyday = [](const QString& word) {
    // Built once and matched exactly, so a capitalised form of these words does not count as
    // common here.
    static const QSet<QString> words{u"the"_s, u"meeting"_s, u"notes"_s, u"cube"_s, u"light"_s};
    return words.contains(word);
};

} // namespace

class DictationTest : public VocabularyTest
{
};

TEST_F(DictationTest, KeytermListPutsStarredTermsFirstAndTwice)
{
    VocabularyStore store;
    // add returns an optional error, so a false result means the term was accepted.
    for (const char* term : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        ASSERT_FALSE(store.add(QString::fromUtf8(term), VocabularyList::dictation));
    // Positions 1 and 3 are Bravo and Delta.
    store.toggleStar(store.dictationWords().at(1).id, VocabularyList::dictation);
    store.toggleStar(store.dictationWords().at(3).id, VocabularyList::dictation);
    EXPECT_EQ(store.biasedDictationTerms(100),
              (QStringList{u"Bravo"_s, u"Bravo"_s, u"Delta"_s, u"Delta"_s, u"Alpha"_s, u"Charlie"_s, u"Echo"_s}));
    // The limit counts entries, repeats included: five terms with two starred make seven entries,
    // and a limit of 3 cuts between the two Deltas.
    EXPECT_EQ(store.biasedDictationTerms(3), (QStringList{u"Bravo"_s, u"Bravo"_s, u"Delta"_s}));
    EXPECT_EQ(store.keytermString(), u"Bravo, Bravo, Delta, Delta, Alpha, Charlie, Echo"_s);
}

TEST_F(DictationTest, ParseTermsSplitsAtCommasAndLineBreaks)
{
    // Spaces around a term go, the one inside "Bravo Two" stays, and empty pieces between
    // separators yield no term.
    EXPECT_EQ(VocabularyStore::parseTerms(u" Alpha ,\n, Bravo Two\r\n  Charlie  ,,  \r"_s),
              (QStringList{u"Alpha"_s, u"Bravo Two"_s, u"Charlie"_s}));
    EXPECT_TRUE(VocabularyStore::parseTerms(u" , \n "_s).isEmpty());
}

TEST_F(DictationTest, MigrationImportsTheOldSettingOnce)
{
    QStringList raw;
    // The 51-character term is dropped and "ALPHA" repeats "Alpha" in another case, so these four
    // leave two. Dropped terms still use up places in the 100.
    raw << repeated(u'x', 51) << u"zeta"_s << u"Alpha"_s << u"ALPHA"_s;
    for (int i = 0; i < 120; ++i)
        raw << QStringLiteral("term%1").arg(i, 3, 10, QLatin1Char('0'));
    {
        VocabularyStore store;
        store.migrateFromKeytermsRawIfNeeded(raw.join(u", "_s));
        EXPECT_TRUE(store.didMigrateKeyterms());
        // Only the first 100 raw terms are looked at: 2 kept of the first 4, then 96 more.
        EXPECT_EQ(store.dictationWords().size(), 98);
        EXPECT_EQ(store.dictationWords().first().text, u"Alpha"_s);
        EXPECT_EQ(store.dictationWords().last().text, u"zeta"_s);
        EXPECT_TRUE(store.hasPendingSave());
        // Lets the delayed save run before this store is destroyed, so that the second store finds
        // the terms and the flag.
        testplatform::clock().advance(400ms);
    }
    VocabularyStore again;
    EXPECT_TRUE(again.didMigrateKeyterms());
    // Erasing clears the migration flag as well as the terms. The import that follows sets it
    // again, which is why "later" is ignored.
    again.eraseAllData();
    again.migrateFromKeytermsRawIfNeeded(u"new one"_s);
    EXPECT_EQ(texts(again.dictationWords()), QStringList{u"new one"_s}) << "erasing allows a new import";
    again.migrateFromKeytermsRawIfNeeded(u"later"_s);
    EXPECT_EQ(texts(again.dictationWords()), QStringList{u"new one"_s});
}

TEST_F(DictationTest, MigrationWithExistingTermsOnlySetsTheFlag)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(u"Kept"_s, VocabularyList::dictation));
    // Flushes the save caused by add. Without this the last check could not show that the skipped
    // import leaves no save pending.
    testplatform::clock().advance(400ms);
    store.migrateFromKeytermsRawIfNeeded(u"a, b"_s);
    EXPECT_TRUE(store.didMigrateKeyterms());
    EXPECT_EQ(texts(store.dictationWords()), QStringList{u"Kept"_s});
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(DictationTest, LearningAddsAKeytermFirstAndARuleFromTheSecondCorrection)
{
    VocabularyStore store;
    QStringList synced;
    const auto sync = [&](const QString& keyterms) { synced.append(keyterms); };
    QSignalSpy changed(&store, &VocabularyStore::changed);

    struct Case
    {
        const char* name;
        QString original;
        QString corrected;
        int times;
        DictationCorrectionOutcome expected;
    };
    using Rule = DictationCorrectionOutcome::Rule;
    // Rows build on one another in a single store, so their order matters: the second row expects
    // nothing because the first already added the term, and the fourth because the third added the
    // rule. A rule is due from a count of 2, but "cube light" gets none even at 5, since both
    // words are common and a rule would rewrite ordinary speech. A correction made up of common
    // words teaches neither a term nor a rule.
    const Case cases[] = {
        {"first correction: key term only", u"cubernetes"_s, u"Kubernetes"_s, 1, {u"Kubernetes"_s, std::nullopt}},
        {"same correction again, no rule due", u"cubernetes"_s, u"Kubernetes"_s, 1, {}},
        {"second correction: the rule", u"cubernetes"_s, u"Kubernetes"_s, 2, {std::nullopt, Rule{u"cubernetes"_s, u"Kubernetes"_s}}},
        {"rule exists already", u"Cubernetes"_s, u"Kubernetes"_s, 3, {}},
        {"only the case changed", u"murnavel"_s, u"Murnavel"_s, 1, {u"Murnavel"_s, std::nullopt}},
        {"common dictated words give no rule", u"cube light"_s, u"Kubelet"_s, 5, {u"Kubelet"_s, std::nullopt}},
        {"corrected text of common words", u"meating"_s, u"meeting notes"_s, 2, {}},
        {"same text", u"Zorblax"_s, u"Zorblax"_s, 2, {}},
        {"blank", u"abc"_s, u"  "_s, 2, {}},
        {"one-letter and numbers", u"x"_s, u"a 42 b!"_s, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed.clear();
        const auto outcome = store.learnDictationCorrection(c.original, c.corrected, c.times, everyday, sync);
        EXPECT_EQ(outcome, c.expected);
        // One signal covers whatever a correction taught, and a correction that taught nothing
        // stays silent.
        EXPECT_EQ(changed.count(), c.expected.isEmpty() ? 0 : 1);
    }
    EXPECT_EQ(texts(store.dictationWords()), (QStringList{u"Kubelet"_s, u"Kubernetes"_s, u"Murnavel"_s}));
    ASSERT_EQ(store.dictationReplacementRules().size(), 1);
    // Learned rules ignore case, which is why "Cubernetes" in the fourth row found its rule
    // already there.
    EXPECT_FALSE(store.dictationReplacementRules().first().caseSensitive);
    // The callback receives the whole key term string, not just the new term.
    EXPECT_EQ(synced.last(), u"Kubelet, Kubernetes, Murnavel"_s);
}

TEST_F(DictationTest, AFullTermListStillLearnsTheRule)
{
    VocabularyStore store;
    // Fills the list to its limit of 100, so the term is refused and the outcome carries the rule
    // alone.
    for (int i = 0; i < VocabularyStore::dictationLimit; ++i)
        ASSERT_FALSE(store.add(QStringLiteral("term%1").arg(i), VocabularyList::dictation));
    const auto outcome = store.learnDictationCorrection(u"zorblacks"_s, u"Zorblax"_s, 2, everyday);
    EXPECT_EQ(outcome, (DictationCorrectionOutcome{std::nullopt, DictationCorrectionOutcome::Rule{u"zorblacks"_s, u"Zorblax"_s}}));
    EXPECT_EQ(store.dictationWords().size(), 100);
}

TEST_F(DictationTest, UndoRemovesWhatWasLearned)
{
    VocabularyStore store;
    int syncs = 0;
    const auto sync = [&](const QString&) { ++syncs; };
    const auto first = store.learnDictationCorrection(u"zorblacks"_s, u"Zorblax"_s, 1, everyday);
    store.learnDictationCorrection(u"zorblacks"_s, u"Zorblax"_s, 2, everyday);
    // Same words as the learned rule but case-sensitive. The store accepts both side by side, and
    // undo has to tell them apart.
    ASSERT_FALSE(store.addReplacementRule(u"zorblacks"_s, u"Zorblax"_s, true, VocabularyList::dictation));
    // Spelled in other cases than what was learned, to show that undo finds the term and the rule
    // regardless of case.
    const DictationCorrectionOutcome both{u"ZORBLAX"_s, DictationCorrectionOutcome::Rule{u"ZorBlacks"_s, u"Zorblax"_s}};
    ASSERT_EQ(first.addedKeyterm, u"Zorblax"_s);
    // Clears the pending save, so the one seen after the undo can come from nowhere else.
    testplatform::clock().advance(400ms);

    store.undoDictationCorrection(both, sync);
    EXPECT_TRUE(store.dictationWords().isEmpty());
    ASSERT_EQ(store.dictationReplacementRules().size(), 1) << "the case-sensitive rule is not the learned one";
    EXPECT_TRUE(store.dictationReplacementRules().first().caseSensitive);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(store.hasPendingSave());

    testplatform::clock().advance(400ms);
    store.undoDictationCorrection(both, sync);
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(store.hasPendingSave()) << "nothing left to undo";

    // A count of 2 on first sight adds term and rule together. Undoing just the rule must leave
    // "Quuxly" in the list.
    store.learnDictationCorrection(u"quux"_s, u"Quuxly"_s, 2, everyday);
    store.undoDictationCorrection({std::nullopt, DictationCorrectionOutcome::Rule{u"quux"_s, u"Quuxly"_s}}, sync);
    EXPECT_EQ(syncs, 1) << "a rule-only undo leaves the key terms alone";
    EXPECT_EQ(texts(store.dictationWords()), QStringList{u"Quuxly"_s});
}

TEST_F(DictationTest, DistinctivenessUsesTheCheckerAndItsLearnedWords)
{
    // The fixture's checker knows "the", "hello", "meeting", "new", "york" ...
    checker().learnWord(u"notes"_s);
    struct Case
    {
        const char* name;
        QString term;
        bool expected;
    };
    // One unknown or learned word makes the whole term distinctive. In the fourth row the single
    // letter and the number are skipped, nothing is left to judge, and the answer is false.
    const Case cases[] = {
        {"known words", u"Hello, World!"_s, false},
        {"an unknown word among known ones", u"the Zorblax meeting"_s, true},
        {"a learned word is the user's own", u"notes"_s, true},
        {"punctuation trimmed, one letter skipped", u"\"a\" (42) ..."_s, false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::isDistinctiveDictationTerm(c.term), c.expected);
    }
}
