/*
 * Checks the handling of files that hold personal data: permissions for the owner alone, set-aside
 * copies that do not overwrite one another, and a store file that refuses to write over what it
 * could not read. PrivateFiles and SetAsideCopies are tested directly on temporary folders.
 * PrivateStoreFile is tested as a sequence of read and write calls, since an earlier read decides
 * what a later write may do. Failures are looked up in the shared log by path.
 */
#include "platform/log.h"
#include "platform/privatefiles.h"
#include "platform/privatestorefile.h"
#include "platform/setasidecopies.h"
#include "support/testplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// QFile::permissions also reports what the current user may do, in separate flags. Masking with
// these nine bits leaves owner, group and others, so that modes can be compared for equality.
constexpr auto everyBit = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QFileDevice::Permissions modeOf(const QString& path)
{
    return QFile::permissions(path) & everyBit;
}

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool loggedErrorNaming(const QString& path)
{
    for (const LogEntry& entry : LogStore::shared().recent())
        if (entry.level == LogLevel::Error && entry.message.contains(path))
            return true;
    return false;
}

// Folders and hidden entries are listed too, so a copy of an unexpected sort is still noticed.
QStringList setAsideCopies(const QString& folder, const QString& name)
{
    return QDir(folder).entryList({name + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Dirs | QDir::Hidden);
}

} // namespace

TEST(PrivateFiles, WritesOwnerOnlyAndNarrowsWhatAnOlderVersionLeftOpen)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Murnavel"));
    const QString file = folder + QStringLiteral("/usage.json");
    // The folder does not exist yet; the write creates it, open to its owner alone.
    ASSERT_TRUE(PrivateFiles::writeAtomically(file, "{}"));
    EXPECT_EQ(modeOf(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(modeOf(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // An older version's modes: a world-readable file and folders, one nested.
    const QString nested = folder + QStringLiteral("/transcription-audio");
    const QString audio = nested + QStringLiteral("/A.caf");
    testplatform::writeFile(audio, "caf");
    const auto wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Folders also need the execute bits, without which nothing inside them can be reached.
    const auto wideFolder = wide | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString& path : {folder, nested})
        ASSERT_TRUE(QFile::setPermissions(path, wideFolder));
    for (const QString& path : {file, audio})
        ASSERT_TRUE(QFile::setPermissions(path, wide));
    // Rewriting a wide file narrows it too.
    ASSERT_TRUE(PrivateFiles::writeAtomically(file, "{\"a\":1}"));
    EXPECT_EQ(modeOf(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The main file was narrowed by its rewrite, but the nested audio file has not been written
    // since, so its mode shows that the walk goes down into subfolders.
    PrivateFiles::narrowTree(folder);
    for (const QString& path : {folder, nested}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(modeOf(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_EQ(modeOf(audio), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(contentsOf(file), QByteArray("{\"a\":1}"));
}

TEST(PrivateFiles, SetAsideNeverReplacesAnEarlierCopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QStringList copies;
    // The time is the same in all three rounds, so the plain name is free only once. The second
    // copy gets "-2", and the third must find yet another name.
    for (const char* contents : {"first", "second", "third"}) {
        testplatform::writeFile(path, contents);
        const QString aside = SetAsideCopies::moveAside(path, now, u".corrupt-");
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_EQ(contentsOf(aside), QByteArray(contents));
        copies.append(aside);
    }
    EXPECT_EQ(copies.at(0), path + QStringLiteral(".corrupt-20260301T120000Z"));
    EXPECT_EQ(copies.at(1), path + QStringLiteral(".corrupt-20260301T120000Z-2"));
    // Read again after the later rounds, to show that they left the first copy alone.
    EXPECT_EQ(contentsOf(copies.at(0)), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(PrivateStoreFile, AFileThatCannotBeReadBlocksEveryWriteUntilItReadsAgain)
{
    const QString folder = testplatform::dataPath();
    const QString path = folder + QStringLiteral("/usage.json");
    PrivateStoreFile file([path] { return path; }, QStringLiteral("usage file"));
    testplatform::makeUnreadable(path, "{\"kept\":true}");

    // No value means the file is there but could not be read, and from now on writes are blocked.
    EXPECT_EQ(file.read(), std::nullopt);
    EXPECT_TRUE(file.isBlocked());
    EXPECT_TRUE(loggedErrorNaming(path));
    EXPECT_FALSE(file.write("{\"fresh\":true}"));
    // Repeated on purpose: a refused write must not lift the block for the next one.
    EXPECT_FALSE(file.write("{\"fresh\":true}"));
    EXPECT_TRUE(setAsideCopies(folder, QStringLiteral("usage.json")).isEmpty());

    // Once it reads again, what it holds is kept beside the new contents.
    testplatform::makeReadableAgain(path, "{\"kept\":true}");
    // No read comes between: the write itself finds that the file is readable again, sets the old
    // contents aside and then saves.
    ASSERT_TRUE(file.write("{\"fresh\":true}"));
    EXPECT_EQ(contentsOf(path), QByteArray("{\"fresh\":true}"));
    const QStringList copies = setAsideCopies(folder, QStringLiteral("usage.json"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(contentsOf(folder + u'/' + copies.first()), QByteArray("{\"kept\":true}"));
}

TEST(PrivateStoreFile, UndecodableFilesAreEachKeptUnderTheirOwnName)
{
    const QString folder = testplatform::dataPath();
    const QString path = folder + QStringLiteral("/inserts.json");
    for (const char* broken : {"{ broken one", "{ broken two"}) {
        testplatform::writeFile(path, broken);
        PrivateStoreFile file([path] { return path; }, QStringLiteral("inserts file"));
        // Reading succeeds even for broken JSON, since this class hands over bytes without
        // decoding them.
        ASSERT_TRUE(file.read());
        // The caller, who failed to decode the bytes, says so here; the next write then keeps the
        // old file under another name before replacing it.
        file.markUndecodable();
        ASSERT_TRUE(file.write("[]"));
    }
    QStringList kept;
    for (const QString& name : setAsideCopies(folder, QStringLiteral("inserts.json")))
        kept.append(QString::fromUtf8(contentsOf(folder + u'/' + name)));
    kept.sort();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("{ broken one"), QStringLiteral("{ broken two")}));
}

TEST(PrivateStoreFile, AWriteThatFailsNamesTheFile)
{
    QTemporaryDir dir;
    // The folder's place is taken by a file: nothing can be written below it.
    testplatform::writeFile(dir.filePath(QStringLiteral("blocked")), "x");
    const QString path = dir.filePath(QStringLiteral("blocked/vocabulary.json"));
    PrivateStoreFile file([path] { return path; }, QStringLiteral("dictionary file"));
    // "blocked" is a regular file, so the folder that the path needs cannot be created. The
    // failure must show both in the result and in the log.
    EXPECT_FALSE(file.write("{}"));
    EXPECT_TRUE(loggedErrorNaming(path));
}
