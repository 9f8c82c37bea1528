/*
 * Tests InsertsStore from validation to disk: adding and updating inserts, their order, expansion
 * while typing and in dictation, and the JSON file. Typing looks up one word as a whole, whereas
 * dictation rewrites running text. add and update return an optional error, so a false result
 * means success. Saves wait for a quiet period, so tests advance the clock or call persistNow
 * before they look at the file.
 */
#include "vocabularytest.h"

#include "vocabulary/storagefile.h"

#include <QDir>
#include <QJsonArray>

namespace {

using Kind = InsertsError::Kind;
using Scope = InsertsStore::Scope;

QStringList triggers(const QList<TextInsert>& inserts)
{
    // Keeps the store's order, so comparing the result checks sorting as well as content.
    QStringList result;
    for (const TextInsert& i : inserts)
        result.append(i.trigger);
    return result;
}

} // namespace

class InsertsTest : public VocabularyTest
{
};

TEST_F(InsertsTest, AddValidatesInOrder)
{
    InsertsStore store;
    // The trigger is stored without its outer spaces. This insert is also the one that the "BTW"
    // rows below run into.
    ASSERT_FALSE(store.add(u" btw "_s, u"by the way"_s, Scope::typing));
    EXPECT_EQ(store.inserts().first().trigger, u"btw"_s);

    struct Case
    {
        const char* name;
        QString trigger;
        QString expansion;
        Scope scope;
        InsertsResult expected;
        QString description;
    };
    // Rows share the store, so accepted ones stay for the rows after them. Limits are inclusive:
    // 60 characters pass, 61 fail, and the error carries the limit that its message prints. A
    // trigger must be unique, ignoring case, within its scope, so "BTW" is refused for typing but
    // accepted for dictation.
    const Case cases[] = {
        {"60-character trigger", repeated(u't', 60), u"x"_s, Scope::typing, std::nullopt, {}},
        {"61-character trigger", repeated(u'u', 61), u"x"_s, Scope::typing, InsertsError(Kind::triggerTooLong, 60),
         u"Trigger can be at most 60 characters."_s},
        {"blank trigger", u"   "_s, u"x"_s, Scope::typing, InsertsError(Kind::emptyTrigger), u"Enter a trigger word first."_s},
        {"line breaks only", u"sig"_s, u"\n\r\n"_s, Scope::typing, InsertsError(Kind::emptyExpansion),
         u"Enter the text to insert."_s},
        {"4000 characters", u"long"_s, repeated(u'e', 4000), Scope::typing, std::nullopt, {}},
        {"4001 characters", u"longer"_s, repeated(u'e', 4001), Scope::typing, InsertsError(Kind::expansionTooLong, 4000),
         u"Inserted text can be at most 4000 characters."_s},
        {"same trigger, other case", u"BTW"_s, u"x"_s, Scope::typing, InsertsError(Kind::duplicateTrigger),
         u"You already have an insert with that trigger."_s},
        {"same trigger for dictation", u"BTW"_s, u"x"_s, Scope::dictation, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = store.add(c.trigger, c.expansion, c.scope);
        EXPECT_EQ(result, c.expected);
        // Accepted rows have no error to describe, and the optional must not be dereferenced when
        // empty.
        if (result) {
            EXPECT_EQ(result->description(), c.description);
        }
    }
    // The first insert plus the three accepted rows: 60 characters, 4000 characters and the
    // dictation "BTW".
    EXPECT_EQ(store.inserts().size(), 4);
    EXPECT_EQ(triggers(store.inserts(Scope::dictation)), QStringList{u"BTW"_s});
}

TEST_F(InsertsTest, TwoHundredInsertsAtMostButDuplicatesReportedFirst)
{
    InsertsStore store;
    // Odd numbers go to typing and even ones to dictation, 100 of each, so the limit of 200 covers
    // both scopes together. It also makes "t1" a typing insert, which "T1" below then duplicates.
    for (int i = 0; i < InsertsStore::maxInserts; ++i)
        ASSERT_FALSE(store.add(QStringLiteral("t%1").arg(i), u"x"_s, i % 2 ? Scope::typing : Scope::dictation));
    EXPECT_EQ(store.add(u"new"_s, u"x"_s, Scope::typing), InsertsError(Kind::limitReached, 200));
    EXPECT_EQ(store.add(u"new"_s, u"x"_s, Scope::typing)->description(), u"Limit reached (200 inserts)."_s);
    EXPECT_EQ(store.add(u"T1"_s, u"x"_s, Scope::typing), InsertsError(Kind::duplicateTrigger));
    // An update does not grow the list, so it works at the limit too.
    EXPECT_FALSE(store.update(store.inserts().first().id, u"renamed"_s, u"y"_s, Scope::dictation));
}

TEST_F(InsertsTest, UpdateKeepsFlagsAndDateAndChecksOnlyOtherInserts)
{
    InsertsStore store;
    ASSERT_FALSE(store.add(u"btw"_s, u"by the way"_s, Scope::typing));
    ASSERT_FALSE(store.add(u"omw"_s, u"on my way"_s, Scope::typing));
    // A copy, so the old values survive the update and can be compared.
    const TextInsert before = store.inserts().first();
    // Moves the time on, so that an update which stamped a new date would show up as a different
    // addedAt.
    testplatform::clock().advance(1s);

    // Changing just the case of its own trigger is no duplicate, because an insert is not compared
    // with itself. The scope passed here leaves the stored flags alone, so the insert still
    // applies to typing and not to dictation.
    EXPECT_FALSE(store.update(before.id, u"BTW"_s, u"By the way"_s, Scope::dictation));
    const TextInsert after = store.inserts().first();
    EXPECT_EQ(after.trigger, u"BTW"_s);
    EXPECT_EQ(after.expansion, u"By the way"_s);
    EXPECT_EQ(after.addedAt, before.addedAt);
    EXPECT_TRUE(after.appliesToTyping);
    EXPECT_FALSE(after.appliesToDictation);

    EXPECT_EQ(store.update(before.id, u"OMW"_s, u"x"_s, Scope::typing), InsertsError(Kind::duplicateTrigger));
    EXPECT_EQ(store.update(before.id, u""_s, u"x"_s, Scope::typing), InsertsError(Kind::emptyTrigger));
    const auto snapshot = store.inserts();
    // An unknown id gives no error and changes nothing.
    EXPECT_FALSE(store.update(QUuid::createUuid(), u"zzz"_s, u"x"_s, Scope::typing));
    EXPECT_EQ(store.inserts(), snapshot);

    store.remove(before.id);
    EXPECT_EQ(triggers(store.inserts()), QStringList{u"omw"_s});
}

TEST_F(InsertsTest, SortedByTriggerIgnoringCaseAndStable)
{
    InsertsStore store;
    ASSERT_FALSE(store.add(u"b"_s, u"x"_s, Scope::typing));
    ASSERT_FALSE(store.add(u"A"_s, u"x"_s, Scope::typing));
    // "A" and "a" compare equal, so they keep the order they were added in. Their scopes differ,
    // or the second would be refused as a duplicate.
    ASSERT_FALSE(store.add(u"a"_s, u"x"_s, Scope::dictation));
    EXPECT_EQ(triggers(store.inserts()), (QStringList{u"A"_s, u"a"_s, u"b"_s}));
}

TEST_F(InsertsTest, TypingExpansion)
{
    InsertsStore store;
    ASSERT_FALSE(store.add(u"btw"_s, u"By The Way"_s, Scope::typing));
    ASSERT_FALSE(store.add(u"on my way"_s, u"OMW!"_s, Scope::typing));
    ASSERT_FALSE(store.add(u"sig"_s, u"Regards"_s, Scope::dictation));
    struct Case
    {
        const char* name;
        QString word;
        std::optional<QString> expected;
    };
    // The lookup ignores case but does not trim, so " btw" finds nothing. The expansion keeps its
    // stored capitals whatever the case of the typed word.
    const Case cases[] = {
        {"any case, expansion as stored", u"BTW"_s, u"By The Way"_s},
        {"phrase triggers never expand while typing", u"on my way"_s, std::nullopt},
        {"dictation inserts are not typed", u"sig"_s, std::nullopt},
        {"word used as given", u" btw"_s, std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.typingExpansion(c.word), c.expected);
    }
}

TEST_F(InsertsTest, DictationExpansion)
{
    struct Case
    {
        const char* name;
        QList<std::pair<QString, QString>> inserts;
        QString text;
        QString expected;
    };
    // Single words need a boundary, so "btwx" stays, while a phrase also matches inside "won my
    // way". The chaining row adds beta first, but the list is sorted by trigger: alpha becomes
    // beta, then beta becomes gamma. In the opposite order the text would stop at beta. Expansions
    // go in literally, so "$1" is not read as a capture group.
    const Case cases[] = {
        {"whole words in any case", {{u"btw"_s, u"by the way"_s}}, u"BTW, btw btwx"_s, u"by the way, by the way btwx"_s},
        {"phrases match anywhere", {{u"on my way"_s, u"OMW"_s}}, u"won my way"_s, u"wOMW"_s},
        {"expansions chain in list order", {{u"beta"_s, u"gamma"_s}, {u"alpha"_s, u"beta"_s}}, u"alpha"_s, u"gamma"_s},
        {"literal dollar and backslash", {{u"cost"_s, u"$1 \\n"_s}}, u"the cost"_s, u"the $1 \\n"_s},
        {"trigger ending in punctuation", {{u"e.g."_s, u"for example"_s}}, u"see e.g. this"_s, u"see for example this"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row afresh, so inserts from the row before cannot take part in the
        // expansion.
        testplatform::reset();
        InsertsStore store;
        for (const auto& [trigger, expansion] : c.inserts)
            ASSERT_FALSE(store.add(trigger, expansion, Scope::dictation));
        // The text of each row ends in this trigger, which must come through unchanged because the
        // insert is for typing.
        ASSERT_FALSE(store.add(u"typingonly"_s, u"nope"_s, Scope::typing));
        EXPECT_EQ(store.applyDictation(c.text + u" typingonly"_s), c.expected + u" typingonly"_s);
    }
}

TEST_F(InsertsTest, FileRoundTripAndDebouncedSave)
{
    {
        InsertsStore store;
        ASSERT_FALSE(store.add(u"btw"_s, u"by the way\nfriend"_s, Scope::typing));
        testplatform::clock().advance(100ms);
        ASSERT_FALSE(store.add(u"sig"_s, u"Regards"_s, Scope::dictation));
        testplatform::clock().advance(100ms);
        store.remove(store.inserts().first().id);
        // Each edit restarts the 400 ms wait. The edits fall at 0, 100 and 200 ms, so nothing is
        // on disk at 599 ms and the file appears at 600 ms.
        testplatform::clock().advance(399ms);
        EXPECT_FALSE(QFile::exists(insertsPath()));
        testplatform::clock().advance(1ms);
        const QJsonObject root = readJson(insertsPath());
        EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
        const QJsonArray inserts = root.value(QStringLiteral("inserts")).toArray();
        ASSERT_EQ(inserts.size(), 1);
        const QJsonObject sig = inserts.first().toObject();
        EXPECT_EQ(sig.value(QStringLiteral("id")).toString(), StorageFile::encodeUuid(store.inserts().first().id));
        // Equal to its own upper-case form, so the id is written in capitals.
        EXPECT_EQ(sig.value(QStringLiteral("id")).toString(), sig.value(QStringLiteral("id")).toString().toUpper());
        EXPECT_EQ(sig.value(QStringLiteral("appliesToDictation")), QJsonValue(true));
        EXPECT_EQ(sig.value(QStringLiteral("appliesToTyping")), QJsonValue(false));
        EXPECT_TRUE(sig.value(QStringLiteral("addedAt")).isDouble());
        ASSERT_FALSE(store.add(u"zz"_s, u"sleep"_s, Scope::typing));
        // Writes at once instead of waiting, so the new insert is on disk before this store goes
        // away and the next one loads.
        store.persistNow();
    }
    InsertsStore reloaded;
    EXPECT_EQ(triggers(reloaded.inserts()), (QStringList{u"sig"_s, u"zz"_s}));
    // Loading alone must not schedule a write.
    EXPECT_FALSE(reloaded.hasPendingSave());
}

TEST_F(InsertsTest, ReadsLenientlyAndSetsAsideAnUndecodableFile)
{
    const QByteArray good = R"({"id":"6f1c1a2b-0000-4000-8000-000000000001","trigger":"btw","expansion":"by the way","appliesToTyping":true,"appliesToDictation":false,"addedAt":700000000,"extra":1})";
    const QByteArray noDate = R"({"id":"6F1C1A2B-0000-4000-8000-000000000002","trigger":"sig","expansion":"x","appliesToTyping":true,"appliesToDictation":false})";
    struct Case
    {
        const char* name;
        QByteArray contents;
        QStringList expected;
    };
    // Decoding is all or nothing: one element without addedAt costs the good "btw" beside it as
    // well, and so does a missing version. Unknown keys and a lower-case id do no harm.
    const Case cases[] = {
        {"valid, unknown keys ignored, lower-case id", "{\"version\":1,\"inserts\":[" + good + "]}", {u"btw"_s}},
        {"an element without addedAt", "{\"version\":1,\"inserts\":[" + good + "," + noDate + "]}", {}},
        {"no version", "{\"inserts\":[" + good + "]}", {}},
        {"invalid JSON", "{\"version\":1,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        testplatform::writeFile(insertsPath(), c.contents);
        InsertsStore store;
        EXPECT_EQ(triggers(store.inserts()), c.expected);
        // A failed load must not schedule a save of the empty list.
        EXPECT_FALSE(store.hasPendingSave());
        // The rest concerns files that could not be decoded, marked by an empty expected list.
        if (!c.expected.isEmpty())
            continue;
        // Saving a new insert after the failed load must produce a fresh file with that one entry,
        // while the old contents survive byte for byte under the other name.
        ASSERT_FALSE(store.add(u"new"_s, u"x"_s, Scope::typing));
        store.persistNow();
        const QStringList aside = QDir(AppDataDirectory::path()).entryList({u"inserts.json.unreadable-*"_s}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(dataFile(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.contents);
        EXPECT_EQ(readJson(insertsPath()).value(QStringLiteral("inserts")).toArray().size(), 1);
    }
}
