/*
 * Checks how settings are stored, reloaded and protected from loss. Most tests write through a
 * JsonDefaultsStore in a temporary folder, let it go or synchronize it, and then open a second
 * store on the same path to see what really reached the disk. Changes are visible in memory at
 * once but written later, so the scopes and synchronize calls decide when the file is looked at.
 * Damaged files, unreadable files and read-only access each have their own rules for what may be
 * written. The last test covers the typed readings through FakeDefaultsStore.
 */
#include "support/fakes/platform/fakedefaultsstore.h"
#include "platform/linux/jsondefaultsstore.h"
#include "platform/log.h"

#include "support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Kind = DefaultsStore::Kind;

struct KindCase
{
    const char* key;
    QVariant written;
    Kind kind;
};

// Values that are easily confused once written as JSON: 40, 40.0 and "40" must stay an integer, a
// double and a string. The large integer does not fit in 32 bits, the bytes include a zero and so
// need their explicit length, and the date carries milliseconds.
std::vector<KindCase> kindCases()
{
    return {
        {"bool", QVariant(true), Kind::Boolean},
        {"int", QVariant(40), Kind::Integer},
        {"bigInt", QVariant(qint64(0x1FFFFFFFFLL)), Kind::Integer},
        {"wholeDouble", QVariant(40.0), Kind::Double},
        {"double", QVariant(40.5), Kind::Double},
        {"string", QVariant(QStringLiteral("40")), Kind::String},
        {"data", QVariant(QByteArray("\x00\xff[]", 4)), Kind::Data},
        {"date", QVariant(QDateTime(QDate(2026, 3, 1), QTime(12, 30, 15, 250), Qt::UTC)), Kind::Date},
        {"array", QVariant(QStringList{QStringLiteral("a"), QString()}), Kind::StringArray},
    };
}

TEST(JsonDefaultsStore, KeepsEveryKindApartAcrossReload)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so the store has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/defaults.json"));
    {
        // Nothing here calls synchronize: the pending values reach the file when the store goes
        // out of scope.
        JsonDefaultsStore store(path);
        for (const auto& c : kindCases())
            store.setValue(QString::fromLatin1(c.key), c.written);
    }
    JsonDefaultsStore reloaded(path);
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        ASSERT_EQ(reloaded.kind(key), c.kind);
        // A value comes back in the store's own form, for instance an int as a qint64, so the
        // written value is normalized before comparing.
        EXPECT_EQ(reloaded.object(key), DefaultsStore::normalized(c.written));
    }
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(JsonDefaultsStore, EachUnparsableFileIsMovedAsideUnderItsOwnName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    for (const char* broken : {"{ not json", "{ still not json"}) {
        testplatform::writeFile(path, broken);
        // The store lives for one round, so its save is done before the next broken file is
        // written to the same path.
        JsonDefaultsStore store(path);
        EXPECT_TRUE(store.keys().isEmpty());
        store.setValue(QStringLiteral("a"), 1);
    }
    QStringList kept;
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files))
        kept.append(QString::fromUtf8(contentsOf(dir.filePath(name))));
    // The folder lists by file name, so the contents are sorted to make the order predictable.
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("{ not json"), QStringLiteral("{ still not json")}));
}

TEST(JsonDefaultsStore, AFileThatCannotBeReadIsNeverReplacedAndLaterMerged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QByteArray learned;
    {
        JsonDefaultsStore earlier(path);
        earlier.setValues({{QStringLiteral("learnedWords"), QStringList{QStringLiteral("murnavel")}},
                           {QStringLiteral("keySoundVolume"), 0.5},
                           {QStringLiteral("dropped"), true}});
    }
    // Read after the scope above has closed, because that is when the earlier store has saved.
    // These bytes are restored later.
    learned = contentsOf(path);
    testplatform::makeUnreadable(path, learned);

    // The store starts empty, yet it must not take the file for an empty one: saving now would
    // lose the learned words.
    JsonDefaultsStore store(path);
    EXPECT_TRUE(store.keys().isEmpty());
    store.setValue(QStringLiteral("keySoundVolume"), 0.8);
    store.remove(QStringLiteral("dropped"));
    store.synchronize();
    // The save is refused rather than half done: no write is counted, and the folder holds neither
    // a new file nor a set-aside copy.
    EXPECT_FALSE(store.lastWriteSucceeded());
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});

    // Readable again: the learned words come back, this session's changes win.
    testplatform::makeReadableAgain(path, learned);
    store.setValue(QStringLiteral("another"), 1);
    // This save reads the old file and applies the session on top: 0.8 replaces 0.5, and "another"
    // is added. The removal of "dropped" has to be remembered as well, or the merge would bring
    // the key back.
    store.synchronize();
    EXPECT_TRUE(store.lastWriteSucceeded());
    JsonDefaultsStore reloaded(path);
    EXPECT_EQ(reloaded.object(QStringLiteral("learnedWords")), QVariant(QStringList{QStringLiteral("murnavel")}));
    EXPECT_EQ(reloaded.object(QStringLiteral("keySoundVolume")), QVariant(0.8));
    EXPECT_FALSE(reloaded.contains(QStringLiteral("dropped")));
    EXPECT_EQ(reloaded.object(QStringLiteral("another")), QVariant(qint64(1)));
}

TEST(JsonDefaultsStore, ABurstOfChangesIsOneWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    JsonDefaultsStore store(path);
    for (int i = 0; i < 50; ++i)
        store.setValue(QStringLiteral("keyboardPanelWidth"), 700 + i);
    // Nothing is written while the burst goes on; the values are there at once.
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_EQ(store.object(QStringLiteral("keyboardPanelWidth")), QVariant(qint64(749)));
    // The write waits for the event loop, which runs for the first time here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.writeCount() > 0; }));
    // The delayed write has already taken all 50 changes, so this call adds none and the count
    // stays at 1.
    store.synchronize();
    EXPECT_EQ(store.writeCount(), 1);
    EXPECT_EQ(JsonDefaultsStore(path).object(QStringLiteral("keyboardPanelWidth")), QVariant(qint64(749)));
    // Nothing pending: synchronizing again writes nothing.
    store.synchronize();
    EXPECT_EQ(store.writeCount(), 1);
}

TEST(JsonDefaultsStore, ErasingRemovesTheSetAsideCopyAndNothingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // The first is the store's own file, with broken contents. The other two have similar names
    // but are not its set-aside copies, so erasing must leave them.
    for (const QString& name : {QStringLiteral("defaults.json"), QStringLiteral("defaults.json.bak"), QStringLiteral("other.json.corrupt")}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    JsonDefaultsStore store(path);
    store.setValue(QStringLiteral("a"), 1);
    store.synchronize();
    ASSERT_GT(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "the unreadable file was set aside";

    store.removeSetAsideCopies();
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("defaults.json"), QStringLiteral("defaults.json.bak"), QStringLiteral("other.json.corrupt")}));
    // The current settings outlive the erasing; only the copy of the broken contents goes.
    EXPECT_EQ(JsonDefaultsStore(path).object(QStringLiteral("a")), QVariant(qint64(1)));
}

TEST(JsonDefaultsStore, BatchWriteAndRemovalPersist)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.json"));
    {
        JsonDefaultsStore store(path);
        store.setValues({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
        store.remove(QStringLiteral("a"));
        store.setValue(QStringLiteral("c"), QVariant());   // invalid removes
    }
    JsonDefaultsStore reloaded(path);
    // The keys "a" and "c" were set or cleared before the store closed, and neither leaves an
    // entry behind.
    EXPECT_EQ(reloaded.keys(), QStringList{QStringLiteral("b")});
}

// One entry that cannot be read costs that key only, and never silently: the file as it was is
// copied aside before the first save replaces it, and both steps are logged by name.
TEST(JsonDefaultsStore, AFileWithAnUnreadableEntryIsCopiedAsideBeforeASaveDropsIt)
{
    struct Case
    {
        const char* name;
        const char* entry;
    };
    // Three ways in which an entry fails inside otherwise valid JSON: a character outside the
    // base64 alphabet, an element of the wrong type, and a type name the store does not know.
    const Case cases[] = {
        {"bad base64 in learned words", R"({"type": "data", "value": "eyJoZWxsbyI6M*30="})"},
        {"a number in a word list", R"({"type": "stringArray", "value": ["hello", 3]})"},
        {"an unknown kind", R"({"type": "plist", "value": "x"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.json"));
        const QByteArray original = QByteArray(R"({"version": 1, "values": {"keySoundVolume": {"type": "double", "value": 0.5},
            "murnavel.fallbackUnigrams": )") + c.entry + "}}";
        testplatform::writeFile(path, original);
        // Emptied for each case so that the checks below see this case's messages alone.
        LogStore::shared().clear();
        const auto logged = [](const QString& text) {
            const QList<LogEntry> entries = LogStore::shared().recent();
            return std::any_of(entries.cbegin(), entries.cend(), [&](const LogEntry& e) { return e.message.contains(text); });
        };
        {
            JsonDefaultsStore store(path);
            EXPECT_EQ(store.object(QStringLiteral("keySoundVolume")), QVariant(0.5));
            EXPECT_FALSE(store.contains(QStringLiteral("murnavel.fallbackUnigrams")));
            // Checked before the first save because the copy's path begins with this path: a later
            // message naming the copy would satisfy the check too.
            EXPECT_TRUE(logged(path)) << "the unreadable entry is reported when read";
            store.setValue(QStringLiteral("keyboardPanelWidth"), 749);
            store.synchronize();
            ASSERT_TRUE(store.lastWriteSucceeded());
            // Left for the store to save as it closes. This second save must not make another
            // copy, since by then the file no longer holds the bad entry.
            store.setValue(QStringLiteral("keyboardPanelWidth"), 750);
        }
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1) << "one copy, however often the store saves";
        const QString copy = dir.filePath(copies.first());
        // The copy is the original byte for byte, the unreadable entry included, so what the save
        // dropped can still be recovered by hand.
        EXPECT_EQ(contentsOf(copy), original);
        EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        EXPECT_TRUE(logged(copy)) << "the log names the copy";
        JsonDefaultsStore reloaded(path);
        EXPECT_EQ(reloaded.object(QStringLiteral("keySoundVolume")), QVariant(0.5));
        EXPECT_EQ(reloaded.object(QStringLiteral("keyboardPanelWidth")), QVariant(qint64(750)));
    }
}

// A tool that only reads the settings leaves the file exactly as it found it, broken or not.
TEST(JsonDefaultsStore, AReadOnlyStoreNeverTouchesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // The first text is valid JSON with one bad entry, the second is no JSON at all. A writable
    // store would set either aside.
    for (const QByteArray& original :
         {QByteArray(R"({"version": 1, "values": {"a": {"type": "integer", "value": "1"}, "b": {"type": "data", "value": "*"}}})"),
          QByteArray("{ not json")}) {
        SCOPED_TRACE(original.constData());
        testplatform::writeFile(path, original);
        {
            JsonDefaultsStore store(path, JsonDefaultsStore::Access::readOnly);
            store.setValue(QStringLiteral("a"), 2);
            store.synchronize();
            // The change is still visible through this store, although it will not be saved.
            EXPECT_EQ(store.object(QStringLiteral("a")), QVariant(qint64(2)));
        }
        // Compared after the store is gone, so that a write on closing would be noticed too.
        EXPECT_EQ(contentsOf(path), original);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaults.json")});
    }
}

TEST(DefaultsStoreReadings, FollowTheStoredKind)
{
    FakeDefaultsStore d;
    d.setValue(QStringLiteral("yes"), QStringLiteral("YES"));
    d.setValue(QStringLiteral("num"), 2);
    d.setValue(QStringLiteral("dbl"), 40.5);
    d.setValue(QStringLiteral("text"), QStringLiteral("hello"));
    d.setValue(QStringLiteral("bool"), true);

    // Readings convert where they can: the text "YES" and the number 2 count as true, while other
    // text and a missing key count as false.
    EXPECT_TRUE(d.boolReading(QStringLiteral("yes")));
    EXPECT_TRUE(d.boolReading(QStringLiteral("num")));
    EXPECT_FALSE(d.boolReading(QStringLiteral("text")));
    EXPECT_FALSE(d.boolReading(QStringLiteral("absent")));
    EXPECT_EQ(d.stringReading(QStringLiteral("num")), QStringLiteral("2"));
    EXPECT_EQ(d.stringReading(QStringLiteral("absent")), std::nullopt);
    // The conversions differ in how they fail: 40.5 gives the integer 40, and text that is no
    // number gives 0.0, but text asked for as data gives no value instead of its bytes.
    EXPECT_EQ(d.integerReading(QStringLiteral("dbl")), 40);
    EXPECT_EQ(d.doubleReading(QStringLiteral("text")), 0.0);
    EXPECT_EQ(d.dataReading(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(d.kind(QStringLiteral("bool")), Kind::Boolean);
    EXPECT_EQ(d.kind(QStringLiteral("num")), Kind::Integer);
}

} // namespace
