/*
 * Exercises a store that reads a panel collection from a JSON file, repairs it, and writes later
 * saves back after a delay. A typical test puts a file in the test data folder, constructs a
 * CustomPanelStore on its path, then compares the collection, the folder listing and the log with
 * what is expected. Time comes from a test clock that moves when a test advances it, so both the
 * save delay and the seconds inside copy names can be predicted. The log and the shared store
 * outlive a single test, which is why the fixture clears one before each test and resets the other
 * afterwards.
 */
#include "panelstest.h"

#include "panels/custompanelstore.h"
#include "panels/panelsfile.h"
#include "platform/log.h"
#include "settings/appdatadirectory.h"

#include <QDir>
#include <QSignalSpy>

#include <unistd.h>

using namespace panelstest;
using namespace std::chrono_literals;

namespace {

class CustomPanelStoreTest : public testing::Test
{
protected:
    // logged() searches the whole shared log, so a line left by an earlier test could satisfy a
    // later expectation.
    void SetUp() override { LogStore::shared().clear(); }
    void TearDown() override { CustomPanelStore::resetSharedForTesting(); }

    [[nodiscard]] QString path(const QString& name = u"custom-panels.json"_s) const
    {
        return testplatform::dataPath() + u'/' + name;
    }
    [[nodiscard]] QString secs() const { return QString::number(testplatform::clock().now().toSecsSinceEpoch()); }
    // The name holds the clock's current second, so it has to be worked out while the clock still
    // stands where it stood when the store made its copy. A suffix goes between the seconds and
    // the extension, as in "-2" for the second name tried.
    [[nodiscard]] QString backupName(const QString& suffix = {}) const
    {
        return u"custom-panels.backup-"_s + secs() + suffix + u".json"_s;
    }
    [[nodiscard]] QString corruptName(const QString& suffix = {}) const
    {
        return u"custom-panels.corrupt-"_s + secs() + suffix + u".json"_s;
    }
    // Folders and system entries are listed too, because some tests put a folder or a link without
    // an end where the file belongs, and a plain file listing would leave those out. Sorting by
    // name puts a backup before custom-panels.json, the order the expected lists use.
    [[nodiscard]] QStringList files() const
    {
        return QDir(testplatform::dataPath()).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                                        QDir::Name);
    }
    // A file that can't be opened reads as empty, so a missing file fails a comparison with real
    // contents instead of stopping the test.
    [[nodiscard]] QByteArray read(const QString& name = u"custom-panels.json"_s) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool logged(const QString& text) { return logged(QStringList{text}); }
    // One line of the store's that holds every text.
    static bool logged(const QStringList& texts)
    {
        // All texts must sit in one entry: two lines that each hold half of them don't count. An
        // empty list would match the first entry of this category.
        for (const LogEntry& e : LogStore::shared().recent())
            if (e.category == u"custom-panels"
                && std::all_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return e.message.contains(t); }))
                return true;
        return false;
    }
    // A collection of `count` floating panels with the strip inserted at `stripAt`.
    static PanelCollection manyPanels(int count, int stripAt)
    {
        PanelCollection c;
        for (int i = 1; i <= count; ++i)
            c.panels.append(floatingPanel(i));
        // The strip comes on top of `count`, so manyPanels(24, 3) holds 25 panels: 1 to 3, the
        // strip, then 4 to 24.
        c.panels.insert(stripAt, CustomPanel::defaultKeyboardStrip());
        return c;
    }
};

// Differs from the default collection by one key in its first panel, so a test can tell a saved
// collection from the one a store starts with.
PanelCollection withOneKey()
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.first().buttons.append(key(1, {0, 0, 4, 4}));
    return c;
}

} // namespace

TEST_F(CustomPanelStoreTest, NoFileGivesTheDefaultAndWritesNothing)
{
    CustomPanelStore store(path());
    EXPECT_EQ(store.collection(), PanelCollection::defaultCollection());
    EXPECT_TRUE(files().isEmpty());
    // Ten seconds is far beyond the 400 ms save delay, so a write queued while loading would have
    // shown up by now.
    testplatform::clock().advance(10s);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(CustomPanelStoreTest, FixturesLoadMigrateAndBackUpWithoutWriting)
{
    // Index 1 is the panel behind the strip. value() gives a default object when the index is out
    // of range, so a fixture that loads too few panels fails the comparison rather than crashing.
    const auto firstKey = [](const PanelCollection& c) { return c.panels.value(1).buttons.value(0).frame; };
    // `backedUp` tells whether loading must leave a copy of the original bytes. The strip-id-only
    // case shows that not every repair calls for one: its strip is resized from 96 x 1 to 96 x 4
    // and still no copy is expected.
    const struct
    {
        const char* fixture;
        bool backedUp;
        std::function<void(const PanelCollection&)> check;
    } cases[] = {
        {"empty-object.json", true,
         [](const PanelCollection& c) { EXPECT_EQ(c, PanelCollection::defaultCollection()); }},
        {"version2-key.json", true,
         [&](const PanelCollection& c) {
             EXPECT_EQ(c.version, 3);
             // Each number is four times the one expected from version3-key.json: 2, 1, 3, 1
             // against 8, 4, 12, 4.
             EXPECT_EQ(firstKey(c), (GridRect{8, 4, 12, 4}));
             EXPECT_EQ(c.panels.value(1).size, (GridSize{20, 8}));
         }},
        {"version3-key.json", false,
         [&](const PanelCollection& c) {
             EXPECT_EQ(c.version, 3);
             EXPECT_EQ(firstKey(c), (GridRect{2, 1, 3, 1}));
             EXPECT_EQ(c.panels.value(1).showForApps, QStringList{u"com.apple.TextEdit"_s});
         }},
        {"version7.json", true,
         [&](const PanelCollection& c) {
             // A version above the current 3 is kept as read instead of being lowered, and the
             // frame comes through in the same units as version 3.
             EXPECT_EQ(c.version, 7);
             EXPECT_EQ(firstKey(c), (GridRect{2, 1, 3, 1}));
         }},
        {"key-without-height.json", true,
         [](const PanelCollection& c) {
             ASSERT_EQ(c.panels.size(), 1);
             ASSERT_EQ(c.panels.first().buttons.size(), 1);
             EXPECT_EQ(c.panels.first().buttons.first().id, keyID(2));
         }},
        {"groups-null.json", true, [](const PanelCollection& c) { EXPECT_EQ(c.panels.size(), 1); }},
        {"strip-id-only.json", false,
         [](const PanelCollection& c) {
             ASSERT_EQ(c.panels.size(), 1);
             EXPECT_EQ(c.panels.first().kind, PanelKind::keyboardStrip);
             EXPECT_EQ(c.panels.first().size, (GridSize{96, 4}));   // 96 x 1 as read, fitted by the repair
             EXPECT_EQ(c.panels.first().name, QString());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The clock stands still between the cases, so a copy left by the previous one would hold
        // the name this one expects and push the store on to "-2".
        QDir(testplatform::dataPath()).removeRecursively();
        LogStore::shared().clear();
        const QByteArray bytes = fixture(QString::fromUtf8(c.fixture));
        testplatform::writeFile(path(), bytes);

        CustomPanelStore store(path());
        c.check(store.collection());
        EXPECT_EQ(read(), bytes);   // loading never writes
        if (c.backedUp) {
            EXPECT_EQ(files(), (QStringList{backupName(), u"custom-panels.json"_s}));
            EXPECT_EQ(read(backupName()), bytes);
            EXPECT_TRUE(logged(QStringList{path(), path(backupName())})) << "the line names the file and its copy";
        } else {
            EXPECT_EQ(files(), QStringList{u"custom-panels.json"_s});
        }
    }
}

TEST_F(CustomPanelStoreTest, UndecodableFileIsMovedAsideAndANewFileWritten)
{
    const QByteArray bytes = fixture(u"not-json.json"_s);
    testplatform::writeFile(path(), bytes);
    CustomPanelStore store(path());
    EXPECT_EQ(store.collection(), PanelCollection::defaultCollection());
    // The bad file was moved, not copied, so nothing is left at the original path and a later save
    // can't overwrite the user's bytes.
    EXPECT_EQ(files(), QStringList{corruptName()});
    EXPECT_EQ(read(corruptName()), bytes);
    EXPECT_TRUE(logged(QStringList{path(), path(corruptName())})) << "the line names the file and its copy";

    store.save(withOneKey());
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(PanelsFile::decode(read()), withOneKey());
}

TEST_F(CustomPanelStoreTest, SavesAreDebouncedAndFlushWritesOnce)
{
    CustomPanelStore store(path());
    QSignalSpy changes(&store, &CustomPanelStore::collectionChanged);
    PanelCollection c = withOneKey();
    // The saves fall at 0, 100 and 200 ms and the loop ends at 300 ms. Each one restarts the 400
    // ms wait, so nothing has been written yet.
    for (int i = 0; i < 3; ++i) {
        c.panels.first().buttons.first().style.name = QString::number(i);
        store.save(c);
        testplatform::clock().advance(100ms);
    }
    EXPECT_EQ(changes.count(), 3);
    store.save(c);   // the same collection again: no change signal, but the wait restarts
    EXPECT_EQ(changes.count(), 3);
    // The repeated save came at 300 ms, so the write is due at 700 ms. The clock now reads 699 ms;
    // had the repeat not restarted the wait, the file would have appeared at 600 ms.
    testplatform::clock().advance(399ms);
    EXPECT_FALSE(QFile::exists(path()));
    testplatform::clock().advance(1ms);
    EXPECT_EQ(PanelsFile::decode(read()), c);
    // With the file removed, any further write would bring it back. Ten quiet seconds show that
    // the timer fired once and did not stay armed.
    QFile::remove(path());
    testplatform::clock().advance(10s);
    EXPECT_FALSE(QFile::exists(path()));

    store.save(withOneKey());
    EXPECT_TRUE(store.hasPendingSave());
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(QFile::exists(path()));
    QFile::remove(path());
    // flush() has to cancel the waiting write as well as do its work; a timer left running would
    // recreate the file here.
    testplatform::clock().advance(10s);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(CustomPanelStoreTest, RepairPutsTheFirstStripFirstAndKeepsTwentyPanels)
{
    // Of the 25 panels the strip moves to the front and the list is cut to 20, which leaves the
    // strip and panels 1 to 19. Panels 20 to 24 are dropped.
    const PanelCollection c = CustomPanelStore::repaired(manyPanels(24, 3));
    ASSERT_EQ(c.panels.size(), 20);
    EXPECT_EQ(c.panels.at(0).kind, PanelKind::keyboardStrip);
    QList<QUuid> expected;
    for (int i = 1; i <= 19; ++i)
        expected.append(panelID(i));
    QList<QUuid> kept;
    for (int i = 1; i < c.panels.size(); ++i)
        kept.append(c.panels.at(i).id);
    EXPECT_EQ(kept, expected);

    PanelCollection two = manyPanels(3, 1);
    CustomPanel second = CustomPanel::defaultKeyboardStrip();
    second.id = panelID(50);
    // The order going in is 1, strip, 2, second strip, 3. Only the first strip moves to the front;
    // the second keeps its place among the others and its 96 x 4 size.
    two.panels.insert(3, second);
    const PanelCollection repairedTwo = CustomPanelStore::repaired(two);
    QList<QUuid> order;
    for (const CustomPanel& p : repairedTwo.panels)
        order.append(p.id);
    EXPECT_EQ(order, (QList<QUuid>{PanelCollection::keyboardStripID(), panelID(1), panelID(2), panelID(50), panelID(3)}));
    EXPECT_EQ(repairedTwo.panels.at(3).size, (GridSize{96, 4}));

    PanelCollection noStrip;
    // A version below the valid range is raised to the current 3, and a collection without a strip
    // gets the default one in front.
    noStrip.version = -2;
    noStrip.panels = {floatingPanel(1)};
    const PanelCollection added = CustomPanelStore::repaired(noStrip);
    EXPECT_EQ(added.version, 3);
    EXPECT_EQ(added.panels.first(), CustomPanel::defaultKeyboardStrip());
    // Repairing a repaired collection must change nothing, otherwise it would drift a little with
    // each load and save.
    EXPECT_EQ(CustomPanelStore::repaired(added), added);
}

TEST_F(CustomPanelStoreTest, LoadThatDropsPanelsPastTheTwentiethBacksUpFirst)
{
    const QByteArray bytes = PanelsFile::encode(manyPanels(24, 3)).value();
    testplatform::writeFile(path(), bytes);
    CustomPanelStore store(path());
    EXPECT_EQ(store.collection().panels.size(), 20);
    // The copy still holds all 25 panels. It matters because the next save would write just the 20
    // that were kept.
    EXPECT_EQ(read(backupName()), bytes);
    EXPECT_TRUE(logged(u"holds 25 panels; the repair keeps 20"_s));
}

TEST_F(CustomPanelStoreTest, ButtonLookupTakesTheEarlierPanel)
{
    PanelCollection c = withOneKey();
    // Key 1 now exists in the strip and in the floating panel, with different frames. The lookup
    // goes by panel order, so the frame at 0, 0 is expected and not the one at 8, 8.
    CustomPanel other = floatingPanel(1, {key(1, {8, 8, 4, 4})});
    other.buttons.first().style.name = u"later"_s;
    c.panels.append(other);
    CustomPanelStore store(path());
    store.setCollection(c);
    EXPECT_EQ(store.button(keyID(1))->frame, (GridRect{0, 0, 4, 4}));
    EXPECT_EQ(store.button(keyID(2)), std::nullopt);
}

TEST_F(CustomPanelStoreTest, HandEditedHugeCoordinatesLoadInsideTheGrid)
{
    // x is 2^62, so multiplying it by four, as version 2 frames need, would overflow 64 bits; the
    // height is already the largest signed 64-bit value. The result must be clamped, not wrapped
    // round.
    testplatform::writeFile(path(), R"({"version":2,"panels":[{"id":"C0000000-0000-4000-8000-000000000001",
        "buttons":[{"frame":{"x":4611686018427387904,"y":-4611686018427387905,"width":1,"height":9223372036854775807}}]}]})");
    CustomPanelStore store(path());
    ASSERT_EQ(store.collection().panels.size(), 2);
    // Width 1 becomes 4, which leaves 96 - 4 = 92 as the largest x. The negative y goes to 0 and
    // the height is cut to 48. The panel is at index 1 because the file has no strip and the
    // repair put one in front.
    EXPECT_EQ(store.collection().panels.at(1).buttons.first().frame, (GridRect{92, 0, 4, 48}));
}

TEST_F(CustomPanelStoreTest, AnExistingFileThatCannotBeReadIsNeverWrittenOver)
{
    // Root reads every file whatever its permissions, so a link that leads round in a circle
    // and a folder in the file's place stand in for an unreadable file there.
    const struct
    {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"link loop", [&] { ASSERT_TRUE(QFile::link(u"custom-panels.json"_s, path())); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path())); }},
        {"no read permission",
         [&] {
             testplatform::writeFile(path(), fixture(u"version3-key.json"_s));
             QFile::setPermissions(path(), QFileDevice::WriteOwner);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is a plain C string, so the string_view makes this compare characters rather
        // than pointers.
        if (geteuid() == 0 && c.name == std::string_view("no read permission"))
            continue;
        QDir(testplatform::dataPath()).removeRecursively();
        // The folder has to exist again before make() runs, because QFile::link does not create
        // it.
        QDir().mkpath(testplatform::dataPath());
        LogStore::shared().clear();
        c.make();

        CustomPanelStore store(path());
        QSignalSpy failures(&store, &CustomPanelStore::lastSaveFailedChanged);
        EXPECT_EQ(store.collection(), PanelCollection::defaultCollection());
        EXPECT_TRUE(logged(u"exists but cannot be read"_s));
        store.save(withOneKey());
        // The delay runs out and the timed write fails, which switches lastSaveFailed on and
        // signals once. The flush below fails again, but the state doesn't change, so there is no
        // second signal.
        testplatform::clock().advance(1s);
        EXPECT_TRUE(store.lastSaveFailed());
        EXPECT_EQ(failures.count(), 1);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(files(), QStringList{u"custom-panels.json"_s});
        // exists() follows links and returns false for one that leads back to itself, so the link
        // case is recognised by isSymLink().
        EXPECT_TRUE(QFileInfo(path()).isSymLink() || QFileInfo(path()).exists());

        // Once the user has moved it away, the next save goes through and clears the failure.
        QFile::remove(path());
        // QFile::remove takes away a link or a file but not a folder, hence both calls; whichever
        // does not fit has no effect.
        QDir().rmdir(path());
        // No new save() is made here. The flush writes the collection the store held on to after
        // the failed attempts.
        EXPECT_TRUE(store.flush());
        EXPECT_FALSE(store.lastSaveFailed());
        EXPECT_EQ(failures.count(), 2);
        EXPECT_EQ(PanelsFile::decode(read()), withOneKey());
    }
}

TEST_F(CustomPanelStoreTest, TakenCopyNamesAreRetriedUnderUniqueNames)
{
    const struct
    {
        const char* name;
        QByteArray contents;
        bool corrupt;
    } cases[] = {
        {"corrupt move", fixture(u"not-json.json"_s), true},
        {"backup copy", fixture(u"version7.json"_s), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(testplatform::dataPath()).removeRecursively();
        // The names are worked out before the store loads. That works because the clock does not
        // move in between.
        const QString taken = c.corrupt ? corruptName() : backupName();
        const QString taken2 = c.corrupt ? corruptName(u"-2"_s) : backupName(u"-2"_s);
        const QString free = c.corrupt ? corruptName(u"-3"_s) : backupName(u"-3"_s);
        testplatform::writeFile(path(taken), "older copy");
        testplatform::writeFile(path(taken2), "older copy");
        testplatform::writeFile(path(), c.contents);

        CustomPanelStore store(path());
        EXPECT_EQ(read(taken), "older copy");
        EXPECT_EQ(read(free), c.contents);
        // A corrupt file is moved, so its path is empty afterwards; a backup is a copy, so the
        // original stays.
        EXPECT_EQ(QFile::exists(path()), !c.corrupt);
    }
}

TEST_F(CustomPanelStoreTest, WithoutAnyCopyTheOriginalIsKeptAndSavesFail)
{
    const QByteArray bytes = fixture(u"not-json.json"_s);
    // The first name has no suffix and the following ones run from "-2" up to maxCopyNames, so
    // every name the store may try is taken.
    for (int n = 1; n <= CustomPanelStore::maxCopyNames; ++n)
        testplatform::writeFile(path(corruptName(n == 1 ? QString() : u"-"_s + QString::number(n))), "taken");
    testplatform::writeFile(path(), bytes);

    CustomPanelStore store(path());
    EXPECT_TRUE(logged(u"could not be moved aside"_s));
    store.save(withOneKey());
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.lastSaveFailed());
    EXPECT_EQ(read(), bytes);

    // A name comes free: the next save moves the file aside first, then writes.
    QFile::remove(path(corruptName(u"-7"_s)));
    // "-7" is now the one free name, so the old bytes must land there before the new file takes
    // their place. The test relies on maxCopyNames being at least 7.
    EXPECT_TRUE(store.flush());
    EXPECT_FALSE(store.lastSaveFailed());
    EXPECT_EQ(read(corruptName(u"-7"_s)), bytes);
    EXPECT_EQ(PanelsFile::decode(read()), withOneKey());
}

TEST_F(CustomPanelStoreTest, AFolderThatCannotBeWrittenFailsTheSaveUntilItCan)
{
    // A file where the folder should be: unlike a read-only folder, this stops root as well.
    const QString blocked = testplatform::dataPath() + u"/blocked"_s;
    testplatform::writeFile(blocked, "not a folder");
    CustomPanelStore store(blocked + u"/custom-panels.json"_s);
    QSignalSpy failures(&store, &CustomPanelStore::lastSaveFailedChanged);
    store.save(withOneKey());
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.lastSaveFailed());
    EXPECT_TRUE(logged(u"the file could not be written"_s));
    QFile::remove(blocked);
    QDir().mkpath(blocked);
    // The collection from the failed save is still waiting, so a flush is enough once the folder
    // exists. The two signals counted below are the failure and its clearing.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(failures.count(), 2);
}

TEST_F(CustomPanelStoreTest, AReadOnlyFolderFailsTheSave)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString readOnly = testplatform::dataPath() + u"/read-only"_s;
    QDir().mkpath(readOnly);
    // Read and execute without write let the folder be entered and listed, but no file can be
    // created in it.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CustomPanelStore locked(readOnly + u"/custom-panels.json"_s);
    locked.save(withOneKey());
    EXPECT_FALSE(locked.flush());
    EXPECT_TRUE(locked.lastSaveFailed());
    // Gives write access back so the folder does not stay locked for whatever runs next. The
    // expectations above don't end the test when they fail, so this line is still reached.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(CustomPanelStoreTest, SharedStoreUsesTheDataFolder)
{
    // A store reads its file when it is constructed, so the file must be in place before shared()
    // is first called.
    testplatform::writeFile(path(), fixture(u"version3-key.json"_s));
    EXPECT_EQ(CustomPanelStore::shared().filePath(), AppDataDirectory::filePath(u"custom-panels.json"_s));
    EXPECT_EQ(CustomPanelStore::shared().collection().panels.size(), 2);
    CustomPanelStore::shared().save(withOneKey());
    // The clock has not moved since the save, so it is this call and not the timer that writes the
    // file.
    CustomPanelStore::flushSharedIfPending();
    EXPECT_EQ(PanelsFile::decode(read()), withOneKey());
}
