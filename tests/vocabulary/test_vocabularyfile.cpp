/*
 * Follows the vocabulary file through its life: which layouts load, what a save writes and when,
 * and what becomes of a file that cannot be decoded or read. A store loads during construction, so
 * tests that need a file write it first. An edit arms a save that runs 400 ms after the last edit,
 * while persistNow writes at once; a fake clock lets the tests stop just short of that delay. The
 * closing tests cover text normalization and the reset of the shared stores.
 */
#include "vocabularytest.h"

#include "vocabulary/storagefile.h"
#include "vocabulary/vocabularyfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

const QByteArray word1 = R"({"id":"0F8E3C1A-1111-4A5B-9C3D-000000000001","text":"Murnavel","addedAt":700000000.5,"isStarred":true})";
// The id is in lower case and the time has no fraction, unlike the entry above; both forms have to
// load.
const QByteArray word2 = R"({"id":"0f8e3c1a-1111-4a5b-9c3d-000000000002","text":"Kubernetes","addedAt":700000001,"isStarred":false})";
const QByteArray rule1 = R"({"id":"0F8E3C1A-1111-4A5B-9C3D-000000000003","from":"cube","to":"Kube","caseSensitive":false,"addedAt":700000002})";
// Has no isStarred member, and that marks the first layout. A missing version alone does not: a
// file without one whose words carry the star loads as current and is not rewritten.
const QByteArray firstWord = R"({"id":"0F8E3C1A-1111-4A5B-9C3D-000000000004","text":"Zorblax","addedAt":600000000})";

// Joins members given as raw JSON text, each with its own key. Working on text lets a case hold
// wrong types or incomplete objects just as easily as valid ones.
QByteArray file(std::initializer_list<QByteArray> members)
{
    QByteArrayList list(members);
    return "{" + list.join(',') + "}";
}

// A set ignores the order of the members, and comparing whole sets catches an extra member as well
// as a missing one.
QSet<QString> keySet(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

} // namespace

class VocabularyFileTest : public VocabularyTest
{
};

// Decoding is all or nothing. A rule without its replacement, a version given as a string or an id
// that is no UUID empties even the lists that were fine. Absent members are no failure: missing
// lists load empty and a missing migration flag reads as false.
TEST_F(VocabularyFileTest, LoadsEachLayoutOrStartsEmpty)
{
    struct Case
    {
        const char* name;
        QByteArray contents;
        QStringList typing;
        QStringList dictation;
        int dictationRules;
        bool migrated;
        bool starred;       // the first typing word's star
        bool rewritten;     // a save is armed at load
    };
    // In the first layout words load without a star, rules are ignored even if present, and a save
    // is armed to bring the file up to date. So the half-new file ends with 0 rules although it
    // holds one. Files that fail to decode arm no save, which keeps their bytes on disk for now.
    const Case cases[] = {
        {"version 3", file({R"("version":3)", "\"typingWords\":[" + word1 + "]", "\"dictationWords\":[" + word2 + "]",
                            "\"dictationReplacementRules\":[" + rule1 + "]", R"("typingReplacementRules":[])",
                            R"("didMigrateKeyterms":true)"}),
         {u"Murnavel"_s}, {u"Kubernetes"_s}, 1, true, true, false},
        {"no version, no rule keys", file({"\"typingWords\":[" + word1 + "]", "\"dictationWords\":[]",
                                           R"("didMigrateKeyterms":true)"}),
         {u"Murnavel"_s}, {}, 0, true, true, false},
        {"version 3 without the flag", file({R"("version":3)", "\"typingWords\":[" + word1 + "]"}),
         {u"Murnavel"_s}, {}, 0, false, true, false},
        {"first layout", file({"\"typingWords\":[" + firstWord + "]", "\"dictationWords\":[" + firstWord + "]",
                               R"("didMigrateKeyterms":true)"}),
         {u"Zorblax"_s}, {u"Zorblax"_s}, 0, true, false, true},
        {"first layout drops rules of a half-new file",
         file({"\"typingWords\":[" + firstWord + "]", "\"dictationWords\":[]",
               "\"dictationReplacementRules\":[" + rule1 + "]", R"("didMigrateKeyterms":false)"}),
         {u"Zorblax"_s}, {}, 0, false, false, true},
        {"invalid JSON", "{\"typingWords\":[", {}, {}, 0, false, false, false},
        {"one bad rule fails the file", file({R"("version":3)", "\"typingWords\":[" + word1 + "]",
                                              R"("dictationReplacementRules":[{"id":"0F8E3C1A-1111-4A5B-9C3D-000000000003","from":"a"}])"}),
         {}, {}, 0, false, false, false},
        {"version of the wrong type", file({R"("version":"3")", "\"typingWords\":[" + word1 + "]"}),
         {}, {}, 0, false, false, false},
        {"an id that is no UUID", file({R"("typingWords":[{"id":"x","text":"a","addedAt":1,"isStarred":false}])"}),
         {}, {}, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left behind. The file must then be in place before the
        // store is constructed.
        testplatform::reset();
        testplatform::writeFile(vocabularyPath(), c.contents);
        VocabularyStore store;
        EXPECT_EQ(texts(store.typingWords()), c.typing);
        EXPECT_EQ(texts(store.dictationWords()), c.dictation);
        EXPECT_EQ(store.dictationReplacementRules().size(), c.dictationRules);
        EXPECT_TRUE(store.typingReplacementRules().isEmpty());
        EXPECT_EQ(store.didMigrateKeyterms(), c.migrated);
        // Rows that fail to decode have no first word, and calling first() on an empty list is not
        // allowed.
        if (!store.typingWords().isEmpty()) {
            EXPECT_EQ(store.typingWords().first().isStarred, c.starred);
        }
        EXPECT_EQ(store.hasPendingSave(), c.rewritten);
    }
}

TEST_F(VocabularyFileTest, NoFileGivesAnEmptyStoreAndWritesNothing)
{
    VocabularyStore store;
    EXPECT_TRUE(store.typingWords().isEmpty());
    EXPECT_FALSE(store.didMigrateKeyterms());
    // Well past the save delay, so a save armed by construction would have created the file by
    // now.
    testplatform::clock().advance(1s);
    EXPECT_FALSE(QFile::exists(vocabularyPath()));
}

TEST_F(VocabularyFileTest, FirstLayoutIsRewrittenAsVersion3AfterTheDelay)
{
    testplatform::writeFile(vocabularyPath(), file({"\"typingWords\":[" + firstWord + "]", "\"dictationWords\":[]",
                                                    R"("didMigrateKeyterms":true)"}));
    VocabularyStore store;
    // One millisecond short of the delay the old bytes must still be there; the next step
    // completes the 400 ms.
    testplatform::clock().advance(399ms);
    EXPECT_FALSE(readJson(vocabularyPath()).contains(QStringLiteral("version")));
    testplatform::clock().advance(1ms);
    const QJsonObject root = readJson(vocabularyPath());
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 3);
    const QJsonObject w = root.value(QStringLiteral("typingWords")).toArray().first().toObject();
    // Compared as a JSON value, because toBool() would also give false for a missing member and
    // hide that it was not written.
    EXPECT_EQ(w.value(QStringLiteral("isStarred")), QJsonValue(false));
    EXPECT_EQ(w.value(QStringLiteral("id")).toString(), QStringLiteral("0F8E3C1A-1111-4A5B-9C3D-000000000004"));
    // The rewrite keeps the original time and id; it does not treat the word as newly added.
    EXPECT_EQ(w.value(QStringLiteral("addedAt")).toDouble(), 600000000.0);
}

TEST_F(VocabularyFileTest, WritesTheDocumentedMembersAndReadsThemBack)
{
    {
        VocabularyStore store;
        ASSERT_FALSE(store.add(QStringLiteral("Murnavel"), VocabularyList::typing));
        ASSERT_FALSE(store.add(QStringLiteral("Kubernetes"), VocabularyList::dictation));
        ASSERT_FALSE(store.addReplacementRule(QStringLiteral("cube"), QStringLiteral("Kube"), true, VocabularyList::dictation));
        ASSERT_FALSE(store.addReplacementRule(QStringLiteral("teh"), QStringLiteral("the"), false, VocabularyList::typing));
        store.toggleStar(store.typingWords().first().id, VocabularyList::typing);
        // There is nothing to migrate, but the call still sets the flag, which the decoded file is
        // expected to carry further down.
        store.migrateFromKeytermsRawIfNeeded({});
        store.persistNow();

        const QJsonObject root = readJson(vocabularyPath());
        EXPECT_EQ(keySet(root),
                  (QSet<QString>{u"version"_s, u"typingWords"_s, u"dictationWords"_s, u"dictationReplacementRules"_s,
                                 u"typingReplacementRules"_s, u"didMigrateKeyterms"_s}));
        const QJsonObject w = root.value(QStringLiteral("typingWords")).toArray().first().toObject();
        EXPECT_EQ(w.value(QStringLiteral("id")).toString(), StorageFile::encodeUuid(store.typingWords().first().id));
        // Ids are written in upper case, whichever case they were read in.
        EXPECT_EQ(w.value(QStringLiteral("id")).toString(), w.value(QStringLiteral("id")).toString().toUpper());
        // The fake clock starts on 2026-01-05 09:00 UTC.
        const double expected = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                                    .secsTo(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
        // Times are stored as seconds since the start of 2001 in UTC, not since 1970. 9135 days
        // and 9 hours give 789296400. The clock has not moved since the add, so the match is
        // exact.
        EXPECT_EQ(w.value(QStringLiteral("addedAt")).toDouble(), expected);
        EXPECT_EQ(w.value(QStringLiteral("isStarred")), QJsonValue(true));
        const QJsonObject r = root.value(QStringLiteral("dictationReplacementRules")).toArray().first().toObject();
        EXPECT_EQ(keySet(r),
                  (QSet<QString>{u"id"_s, u"from"_s, u"to"_s, u"caseSensitive"_s, u"addedAt"_s}));
    }
    // This store reads the file the first one wrote, so its lists have already made one trip
    // through the disk.
    VocabularyStore original;
    // A second round trip, in memory only, tests encode and decode directly against the loaded
    // lists.
    const QByteArray bytes = VocabularyFile::encode({original.typingWords(), original.dictationWords(),
                                                     original.dictationReplacementRules(),
                                                     original.typingReplacementRules(), original.didMigrateKeyterms()});
    const auto decoded = VocabularyFile::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->contents.typingWords, original.typingWords());
    EXPECT_EQ(decoded->contents.dictationReplacementRules, original.dictationReplacementRules());
    EXPECT_EQ(decoded->contents.typingReplacementRules, original.typingReplacementRules());
    EXPECT_TRUE(decoded->contents.didMigrateKeyterms);
    EXPECT_EQ(texts(original.dictationWords()), QStringList{QStringLiteral("Kubernetes")});
}

TEST_F(VocabularyFileTest, ABurstOfEditsIsWrittenOnceAfterTheLast)
{
    VocabularyStore store;
    // Each edit restarts the delay. The edits come at 0, 100 and 200 ms, so a timer left running
    // from the first would fire at 400 ms, within the wait below.
    for (const char* word : {"alpha", "bravo", "charlie"}) {
        ASSERT_FALSE(store.add(QString::fromUtf8(word), VocabularyList::dictation));
        testplatform::clock().advance(100ms);
        EXPECT_FALSE(QFile::exists(vocabularyPath())) << word;
    }
    // The loop ended 100 ms after the last edit, so this makes 399 ms and the next step makes 400.
    testplatform::clock().advance(299ms);
    EXPECT_FALSE(QFile::exists(vocabularyPath()));
    testplatform::clock().advance(1ms);
    EXPECT_EQ(readJson(vocabularyPath()).value(QStringLiteral("dictationWords")).toArray().size(), 3);
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(VocabularyFileTest, SaveNowWritesAtOnceForTermination)
{
    VocabularyStore store;
    ASSERT_FALSE(store.add(QStringLiteral("alpha"), VocabularyList::typing));
    // Writes without the clock moving and also disarms the pending save, so the same content is
    // not written a second time.
    store.persistNow();
    EXPECT_EQ(readJson(vocabularyPath()).value(QStringLiteral("typingWords")).toArray().size(), 1);
    EXPECT_FALSE(store.hasPendingSave());
}

TEST_F(VocabularyFileTest, EraseDeletesTheFileAndAnArmedSaveWritesEmptyLists)
{
    testplatform::writeFile(vocabularyPath(), file({R"("version":3)", "\"typingWords\":[" + word1 + "]",
                                                    R"("didMigrateKeyterms":true)"}));
    VocabularyStore store;
    // Arms a save, so that one is still waiting when everything is erased.
    ASSERT_FALSE(store.add(QStringLiteral("alpha"), VocabularyList::dictation));
    int typingSignals = 0;
    // Connected after the add, so the count covers the erase alone. The signal carries the new
    // list, which must already be empty when it arrives.
    QObject::connect(&store, &VocabularyStore::typingWordsChanged, [&](const QList<SavedWord>& w) {
        EXPECT_TRUE(w.isEmpty());
        ++typingSignals;
    });
    store.eraseAllData();
    EXPECT_EQ(typingSignals, 1);
    // The file goes at once, without waiting for the delay.
    EXPECT_FALSE(QFile::exists(vocabularyPath()));
    EXPECT_FALSE(store.didMigrateKeyterms());
    // The pending save runs after all and brings the file back, but with the store's state at that
    // moment: empty lists and a cleared flag. None of the erased words return.
    testplatform::clock().advance(400ms);
    const QJsonObject root = readJson(vocabularyPath());
    EXPECT_TRUE(root.value(QStringLiteral("typingWords")).toArray().isEmpty());
    EXPECT_TRUE(root.value(QStringLiteral("dictationWords")).toArray().isEmpty());
    EXPECT_EQ(root.value(QStringLiteral("didMigrateKeyterms")), QJsonValue(false));
}

TEST_F(VocabularyFileTest, AnUndecodableFileIsSetAsideBeforeTheFirstSave)
{
    // Valid JSON, but the word has no id and no time, so decoding fails as a whole.
    const QByteArray broken = file({R"("version":3)", R"("typingWords":[{"text":"lost?"}])"});
    testplatform::writeFile(vocabularyPath(), broken);
    VocabularyStore store;
    testplatform::clock().advance(1s);
    EXPECT_EQ(QFile(vocabularyPath()).size(), broken.size()) << "loading alone must not touch the file";

    ASSERT_FALSE(store.add(QStringLiteral("alpha"), VocabularyList::typing));
    // The first real save has to move the old file away before it writes, or the words in it would
    // be lost.
    testplatform::clock().advance(400ms);
    // The name ends in a part that the test does not fix, so the file is found by pattern.
    const QStringList aside = QDir(AppDataDirectory::path())
                                  .entryList({QStringLiteral("vocabulary.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dataFile(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the content can still be recovered by hand.
    EXPECT_EQ(kept.readAll(), broken);
    EXPECT_EQ(readJson(vocabularyPath()).value(QStringLiteral("typingWords")).toArray().size(), 1);

    // Only the undecodable original is kept aside, not every later save.
    ASSERT_FALSE(store.add(QStringLiteral("bravo"), VocabularyList::typing));
    store.persistNow();
    EXPECT_EQ(QDir(AppDataDirectory::path()).entryList({QStringLiteral("vocabulary.json.unreadable-*")}).size(), 1);

    // Erasing everything takes the words set aside too, and no file of another name.
    testplatform::writeFile(dataFile(QStringLiteral("vocabulary.json.bak")), broken);
    // The persistNow call above left no save pending, so nothing can recreate the main file after
    // this.
    store.eraseAllData();
    // The pattern covers the main file, the one set aside and the backup, so a single result
    // proves that the first two are gone.
    EXPECT_EQ(QDir(AppDataDirectory::path()).entryList({QStringLiteral("vocabulary.json*")}, QDir::Files),
              QStringList{QStringLiteral("vocabulary.json.bak")});
}

TEST_F(VocabularyFileTest, AFileThatCannotBeReadIsNeverSavedOver)
{
    const QByteArray words = file({R"("version":3)"});
    // The content would decode, but reading it fails. The store cannot know what the file holds,
    // which is a different case from a file that was read and made no sense.
    testplatform::makeUnreadable(vocabularyPath(), words);
    VocabularyStore store;
    ASSERT_FALSE(store.add(QStringLiteral("alpha"), VocabularyList::typing));
    // Both ways to save are tried, the delayed one and the direct one, and both must hold back.
    testplatform::clock().advance(400ms);
    store.persistNow();
    // Still there as it was, nothing moved.
    EXPECT_TRUE(QFileInfo::exists(vocabularyPath()));
    EXPECT_TRUE(QDir(AppDataDirectory::path()).entryList({QStringLiteral("vocabulary.json.unreadable-*")}).isEmpty());

    // Once it reads again the save goes ahead, the earlier file kept beside it.
    testplatform::makeReadableAgain(vocabularyPath(), words);
    // No new edit is needed: the store still holds "alpha" in memory, and this call succeeds where
    // the last one did not.
    store.persistNow();
    const QStringList aside = QDir(AppDataDirectory::path()).entryList({QStringLiteral("vocabulary.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dataFile(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The earlier file is kept although it is valid, because the store never loaded it and its own
    // lists do not contain what was in it.
    EXPECT_EQ(kept.readAll(), words);
    EXPECT_EQ(readJson(vocabularyPath()).value(QStringLiteral("typingWords")).toArray().size(), 1);
}

TEST_F(VocabularyFileTest, NormalizeTrimsAndCountsUserPerceivedCharacters)
{
    struct Case
    {
        const char* name;
        QString input;
        std::optional<QString> expected;
    };
    const QString accented = QStringLiteral("e\u0301");   // e + combining acute: one character
    // The limit counts what a reader sees as characters: 50 accented letters take 100 code units
    // and still pass. Trimming affects the ends only, so the two spaces in "New  York" stay. Blank
    // and overlong input both give no value, so the result alone does not say which it was.
    const Case cases[] = {
        {"trimmed", QStringLiteral("  word\n"), QStringLiteral("word")},
        {"inner spaces kept", QStringLiteral(" New  York "), QStringLiteral("New  York")},
        {"50 characters", repeated(u'a', 50), repeated(u'a', 50)},
        {"51 characters", repeated(u'a', 51), std::nullopt},
        {"50 combined accents", accented.repeated(50), accented.repeated(50)},
        {"only blanks", QStringLiteral(" \n\t "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VocabularyStore::normalize(c.input), c.expected);
    }
}

TEST_F(VocabularyFileTest, SharedStoresStartAfreshAfterAReset)
{
    // Only arms a save. The clock is never advanced in this test, so the edit exists in memory
    // alone.
    ASSERT_FALSE(VocabularyStore::shared().add(u"alpha"_s, VocabularyList::typing));
    ASSERT_FALSE(InsertsStore::shared().add(u"btw"_s, u"by the way"_s, InsertsStore::Scope::typing));
    // Repeated calls return the same object, so the edit above would be visible until the reset.
    EXPECT_EQ(&VocabularyStore::shared(), &VocabularyStore::shared());
    // Drops the instance without writing its pending edit. The two stores are separate, so each
    // needs its own reset, and the next call to shared() builds a new one.
    VocabularyStore::resetSharedForTesting();
    InsertsStore::resetSharedForTesting();
    EXPECT_TRUE(VocabularyStore::shared().typingWords().isEmpty()) << "the edit was never saved";
    EXPECT_TRUE(InsertsStore::shared().inserts().isEmpty());
}
