/*
 * Exercises edits to the saved words: adding, renaming, starring, removing and erasing, along with
 * their effects outside the list. A typing word teaches its tokens to the spell checker, and those
 * the checker did not know yet go into a record in the defaults, which later decides what may be
 * unlearned. A dictation word teaches nothing; its edits hand a key term string to an optional
 * callback instead. List, checker and record have to stay in step, so the tests look at all of
 * them after an edit.
 */
#include "vocabularytest.h"

#include <QSignalSpy>

class SavedWordsTest : public VocabularyTest
{
protected:
    // Reads the stored record itself, not the store's view of it. A missing key comes back as an
    // empty list, so a test that must tell the two apart has to read the key directly.
    QStringList taughtRecord() const
    {
        return testplatform::defaults().stringArrayReading(VocabularyStore::taughtTokensKey.toString()).value_or(QStringList());
    }

    // Matches the text exactly, case included, and returns a null id if nothing matches. Ids are
    // assigned by the store, so tests can reach a word only this way.
    static QUuid idOf(const QList<SavedWord>& list, const QString& text)
    {
        for (const SavedWord& w : list)
            if (w.text == text)
                return w.id;
        return {};
    }
};

TEST_F(SavedWordsTest, AddRefusesBadTextDuplicatesAndFullLists)
{
    VocabularyStore store;
    // Fills the dictation list to its limit with "term0" to "term99", so that any further new term
    // is refused.
    for (int i = 0; i < VocabularyStore::dictationLimit; ++i)
        ASSERT_FALSE(store.add(QStringLiteral("term%1").arg(i), VocabularyList::dictation));
    ASSERT_FALSE(store.add(QStringLiteral("Murnavel"), VocabularyList::typing));

    struct Case
    {
        const char* name;
        QString text;
        VocabularyList list;
        VocabularyError error;
        QString description;
    };
    // The order of the checks shows in the last two rows: "TERM7" equals "term7" apart from case
    // and reports a duplicate even though the list is full, while "fresh" gets as far as the
    // limit. Text is trimmed before it is compared, so " murnavel " is a duplicate too.
    const Case cases[] = {
        {"blank", QStringLiteral(" \n "), VocabularyList::typing, VocabularyError::empty(), u"Enter a word or phrase first."_s},
        {"51 characters", repeated(u'x', 51), VocabularyList::typing, VocabularyError::tooLong(50), u"Maximum 50 characters."_s},
        {"other capitalization", QStringLiteral(" murnavel "), VocabularyList::typing, VocabularyError::duplicate(),
         u"That word is already saved."_s},
        {"duplicate beats full list", QStringLiteral("TERM7"), VocabularyList::dictation, VocabularyError::duplicate(),
         u"That word is already saved."_s},
        {"full dictation list", QStringLiteral("fresh"), VocabularyList::dictation, VocabularyError::limitReached(100),
         u"Limit reached (100 terms)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the attempt, to prove that a refused add leaves the typing list as
        // it was. The dictation list is checked by its size after the loop.
        const auto before = store.typingWords();
        const auto error = store.add(c.text, c.list);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
        EXPECT_EQ(error->description(), c.description);
        EXPECT_EQ(store.typingWords(), before);
    }
    EXPECT_EQ(store.dictationWords().size(), 100);
}

TEST_F(SavedWordsTest, TypingListStopsAt500)
{
    VocabularyStore store;
    // Adds "w0" to "w499", which is exactly the limit, so the next add is the first to fail.
    for (int i = 0; i < VocabularyStore::typingLimit; ++i)
        ASSERT_FALSE(store.add(QStringLiteral("w%1").arg(i), VocabularyList::typing));
    const auto error = store.add(QStringLiteral("one more"), VocabularyList::typing);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, VocabularyError::limitReached(500));
}

TEST_F(SavedWordsTest, ListsStaySortedIgnoringCaseAndKeepEqualsInOrder)
{
    VocabularyStore store;
    for (const char* text : {"bravo", "Alpha", "charlie", "apple"})
        ASSERT_FALSE(store.add(QString::fromUtf8(text), VocabularyList::typing));
    EXPECT_EQ(texts(store.typingWords()), (QStringList{u"Alpha"_s, u"apple"_s, u"bravo"_s, u"charlie"_s}));
    const SavedWord added = store.typingWords().first();
    EXPECT_FALSE(added.isStarred);
    // Nothing advances the fake clock between the add and this check, so the times can be compared
    // exactly.
    EXPECT_EQ(added.addedAt, testplatform::clock().now());
}

TEST_F(SavedWordsTest, TeachesUnknownTypingWordsAndForgetsThemWhenNoWordUsesThem)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(QStringLiteral("Zorblax"), VocabularyList::typing));
    ASSERT_FALSE(store.add(QStringLiteral("hello"), VocabularyList::typing));
    ASSERT_FALSE(store.add(QStringLiteral("Zorblax meeting"), VocabularyList::typing));
    ASSERT_FALSE(store.add(QStringLiteral("Quuxly"), VocabularyList::dictation));
    // Known words are taught too but never recorded, so forgetting can never drop them.
    EXPECT_EQ(checker().learnedWords(), (QStringList{u"Zorblax"_s, u"hello"_s, u"meeting"_s}));
    // Only "Zorblax" was unknown to the checker when it was taught. "hello" and "meeting" were
    // taught but not recorded, and "Quuxly" is in neither list because it went to dictation.
    EXPECT_EQ(taughtRecord(), QStringList{u"Zorblax"_s});

    // A token is unlearned only if it is in the record and no remaining typing word contains it.
    // The first removal leaves "Zorblax meeting" in place, so the token stays; the second takes
    // away its last use. "meeting" survives without any use, because it was never recorded.
    store.remove(idOf(store.typingWords(), u"Zorblax"_s), VocabularyList::typing);
    EXPECT_TRUE(checker().hasLearnedWord(u"Zorblax"_s)) << "the phrase still uses it";
    store.remove(idOf(store.typingWords(), u"Zorblax meeting"_s), VocabularyList::typing);
    EXPECT_FALSE(checker().hasLearnedWord(u"Zorblax"_s));
    EXPECT_TRUE(checker().hasLearnedWord(u"meeting"_s));
    EXPECT_TRUE(taughtRecord().isEmpty());
}

TEST_F(SavedWordsTest, EraseForgetsEveryTaughtWord)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(QStringLiteral("Zorblax"), VocabularyList::typing));
    ASSERT_FALSE(store.add(QStringLiteral("Quuxly meeting"), VocabularyList::typing));
    ASSERT_EQ(taughtRecord(), (QStringList{u"Quuxly"_s, u"Zorblax"_s}));
    store.eraseAllData();
    EXPECT_FALSE(checker().hasLearnedWord(u"Zorblax"_s));
    EXPECT_FALSE(checker().hasLearnedWord(u"Quuxly"_s));
    // The key itself must be gone, not just hold an empty list, so the value is read here without
    // the helper's fallback.
    EXPECT_FALSE(testplatform::defaults().stringArrayReading(VocabularyStore::taughtTokensKey.toString()));
    // A new store (the next launch) teaches nothing back.
    VocabularyStore next;
    EXPECT_FALSE(checker().hasLearnedWord(u"Zorblax"_s));
}

TEST_F(SavedWordsTest, RenamingTeachesTheNewWordAndForgetsTheOld)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(QStringLiteral("Zorblax"), VocabularyList::typing));
    ASSERT_FALSE(store.add(QStringLiteral("Other"), VocabularyList::typing));
    // Taken before the rename, since the old text no longer finds the word afterwards. The same id
    // must then lead to the new text.
    const QUuid id = idOf(store.typingWords(), u"Zorblax"_s);
    ASSERT_FALSE(store.rename(id, QStringLiteral(" Quuxly "), VocabularyList::typing));
    EXPECT_EQ(texts(store.typingWords()), (QStringList{u"Other"_s, u"Quuxly"_s}));
    EXPECT_EQ(idOf(store.typingWords(), u"Quuxly"_s), id);
    EXPECT_FALSE(checker().hasLearnedWord(u"Zorblax"_s));
    EXPECT_TRUE(checker().hasLearnedWord(u"Quuxly"_s));
    EXPECT_EQ(taughtRecord(), (QStringList{u"Other"_s, u"Quuxly"_s}));

    // The duplicate check has to leave out the word being renamed. "QUUXLY" clashes with nothing
    // but its own entry and is accepted, while "other" clashes with a different one.
    EXPECT_FALSE(store.rename(id, QStringLiteral("QUUXLY"), VocabularyList::typing)) << "own capitalization";
    EXPECT_EQ(store.rename(id, QStringLiteral("other"), VocabularyList::typing), VocabularyError::duplicate());
    EXPECT_EQ(store.rename(id, QString(), VocabularyList::typing), VocabularyError::empty());
}

TEST_F(SavedWordsTest, UnknownIdsChangeNothingExceptThatRemoveStillSaves)
{
    VocabularyStore store;
    QSignalSpy changed(&store, &VocabularyStore::changed);
    int syncs = 0;
    const auto sync = [&](const QString&) { ++syncs; };
    // An unknown id is not reported as an error: rename returns no value, just as it does on
    // success. Neither the signal, the callback nor a save follows.
    EXPECT_FALSE(store.rename(QUuid::createUuid(), QStringLiteral("x y"), VocabularyList::dictation, sync));
    store.toggleStar(QUuid::createUuid(), VocabularyList::dictation, sync);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(store.hasPendingSave());
    // Unlike the two calls above, remove does not stop at an unknown id. It signals, runs the
    // callback and arms a save once, so the counts must be read before and after this call.
    store.remove(QUuid::createUuid(), VocabularyList::dictation, sync);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(store.hasPendingSave());
}

TEST_F(SavedWordsTest, DictationEditsHandTheKeytermStringToTheCallback)
{
    VocabularyStore store;
    QStringList synced;
    const auto sync = [&](const QString& keyterms) { synced.append(keyterms); };
    ASSERT_FALSE(store.add(QStringLiteral("Bravo"), VocabularyList::dictation, sync));
    ASSERT_FALSE(store.add(QStringLiteral("Alpha"), VocabularyList::dictation, sync));
    ASSERT_FALSE(store.add(QStringLiteral("Charlie"), VocabularyList::dictation, sync));
    store.toggleStar(idOf(store.dictationWords(), u"Charlie"_s), VocabularyList::dictation, sync);
    // A starred term comes first and is written twice; the others follow once each in list order.
    EXPECT_EQ(synced.last(), u"Charlie, Charlie, Alpha, Bravo"_s);
    EXPECT_EQ(texts(store.dictationWords()), (QStringList{u"Alpha"_s, u"Bravo"_s, u"Charlie"_s})) << "starring does not re-sort";
    EXPECT_TRUE(checker().learnedWords().isEmpty()) << "dictation words are never taught";
    ASSERT_FALSE(store.add(QStringLiteral("Delta"), VocabularyList::typing, sync));
    // Three adds and one star make four calls. The typing add was given the same callback but did
    // not run it.
    EXPECT_EQ(synced.size(), 4) << "typing edits do not touch the key terms";
}

TEST_F(SavedWordsTest, CreationTeachesTheCheckerAgain)
{
    {
        VocabularyStore store;
        ASSERT_FALSE(store.add(QStringLiteral("Zorblax hello"), VocabularyList::typing));
        // An add only arms a delayed save, so the file is written here for the second store to
        // load.
        store.persistNow();
    }
    // The new checker starts with nothing learned, so whatever it knows later came from the new
    // store. It has to be installed before that store exists, because teaching happens during
    // construction.
    auto fresh = std::make_shared<FakeSpellChecker>();
    platform::install<SpellChecker>(fresh);
    VocabularyStore store;
    EXPECT_EQ(fresh->learnedWords(), (QStringList{u"Zorblax"_s, u"hello"_s}));
}

TEST_F(SavedWordsTest, TokensToUnlearn)
{
    struct Case
    {
        const char* name;
        QString oldText;
        QSet<QString> taught;
        QStringList remaining;
        QStringList expected;
    };
    // The result follows the order of the old text, since a set of taught tokens has none: "Quux
    // Zorb Quux" gives "Quux", "Zorb", with the repeat dropped. Remaining entries are compared
    // token by token, so "the Zorb way" protects "Zorb", but "zorb" does not because case counts
    // here.
    const Case cases[] = {
        {"nothing taught", u"Zorb Quux"_s, {}, {}, {}},
        {"taught and unused, in order, once", u"Quux Zorb Quux"_s, {u"Zorb"_s, u"Quux"_s}, {}, {u"Quux"_s, u"Zorb"_s}},
        {"still used by a phrase", u"Zorb"_s, {u"Zorb"_s}, {u"the Zorb way"_s}, {}},
        {"tokens compare exactly", u"Zorb"_s, {u"Zorb"_s}, {u"zorb"_s}, {u"Zorb"_s}},
        {"untaught token stays", u"Zorb hello"_s, {u"Zorb"_s}, {}, {u"Zorb"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::tokensToUnlearn(c.oldText, c.taught, c.remaining), c.expected);
    }
}
