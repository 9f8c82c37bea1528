/*
 * Tests the steps of an update one by one on temporary folders, with no server or event loop:
 * checking a signature over a file, unpacking an archive into a staging folder, recognising an
 * installation that can replace itself, and switching it to a staged tree. Unpacking needs a
 * staging path that does not exist yet and must leave none behind when it fails. Switching works
 * on the tree's "current" link, so those tests look at the link and at what remains beside it.
 */
#include "settings/updateinstallation.h"
#include "settings/updatepackage.h"
#include "updatetestkit.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using updatetest::Entry;

namespace {

// Lists hidden and system entries too, so a stray pipe or a dangling link would show up. Links are
// listed but not followed. The paths are sorted because the iterator promises no order, and a
// missing folder gives an empty list.
QStringList treeOf(const QString& folder)
{
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found << QDir(folder).relativeFilePath(walk.next());
    found.sort();
    return found;
}

// Holds the awkward but valid shapes: an entry for the root itself, names with a leading "./",
// files whose parent folders have no entry of their own, and a link whose target contains ".." yet
// stays inside: from share, murnavel/../murnavel/readme.txt is share/murnavel/readme.txt.
const QList<Entry> goodTree = {
    {u"./"_s, Entry::Kind::folder},
    {u"./bin"_s, Entry::Kind::folder},
    updatetest::program(u"echo new"_s),
    {u"share/murnavel/readme.txt"_s, Entry::Kind::file, "hello"},
    {u"share/murnavel/latest.txt"_s, Entry::Kind::link, "readme.txt"},
    {u"share/top.txt"_s, Entry::Kind::link, "murnavel/../murnavel/readme.txt"},
};

} // namespace

TEST(UpdatePackage, UnpacksAWholeArchiveAndRefusesEverythingThatLeavesTheFolder)
{
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(u"update.tar.gz"_s);
    const QString staging = scratch.filePath(u"staging"_s);
    const QString outside = scratch.filePath(u"outside"_s);
    // A sibling of the staging folder, made empty in advance, so an entry that climbs out of
    // staging has a real place to land and would be seen there.
    QDir().mkpath(outside);

    ASSERT_TRUE(updatetest::writeFile(archive, updatetest::makeArchive(goodTree)));
    const UpdatePackage::Outcome good = UpdatePackage::unpack(archive, staging);
    ASSERT_TRUE(good.ok) << good.reason.toStdString();
    // Six entries give seven paths: the root entry adds none, while share and share/murnavel are
    // created for the files in them.
    EXPECT_EQ(treeOf(staging), (QStringList{u"bin"_s, u"bin/murnavel"_s, u"share"_s, u"share/murnavel"_s,
                                            u"share/murnavel/latest.txt"_s, u"share/murnavel/readme.txt"_s,
                                            u"share/top.txt"_s}));
    EXPECT_TRUE(QFileInfo(staging + u"/bin/murnavel"_s).isExecutable());
    EXPECT_EQ(QFileInfo(staging + u"/share/murnavel/latest.txt"_s).symLinkTarget(), staging + u"/share/murnavel/readme.txt"_s);
    // An existing staging folder is never written into.
    EXPECT_FALSE(UpdatePackage::unpack(archive, staging).ok);
    // The cases below need the path free; otherwise each would be refused for the existing folder
    // and not for its own fault.
    QDir(staging).removeRecursively();

    // The large file comes last, behind a tree that unpacks well, so a cut archive can fail after
    // earlier entries were already written.
    const QByteArray whole = updatetest::makeArchive(goodTree + QList<Entry>{{u"share/big"_s, Entry::Kind::file, QByteArray(200000, 'x')}});
    // The escaping names are aimed at the sibling folder: bin/../../outside/dots goes from bin to
    // staging, to the scratch folder and into outside. In the "through a link" case, a/up points
    // at staging itself. Read by name, a/up/esc with target ../.. ends at staging, which is
    // inside; written through the link it would really sit at staging/esc and point above the
    // scratch folder.
    const struct
    {
        const char* name;
        QByteArray bytes;
        // A fragment of the expected reason, so a case passes only when it is refused on its own
        // ground.
        const char* reason;
    } cases[] = {
        {"cut short", whole.left(whole.size() - 40), "damaged or cut short"},
        {"cut in half", whole.left(whole.size() / 2), "damaged or cut short"},
        {"an absolute path", updatetest::makeArchive({{(outside + u"/abs"_s), Entry::Kind::file, "x"}}), "absolute path"},
        {"a .. part", updatetest::makeArchive({{u"bin/../../outside/dots"_s, Entry::Kind::file, "x"}}), "leads out"},
        {"a link out", updatetest::makeArchive({{u"share/out"_s, Entry::Kind::link, "../../outside"}}), "link leads out"},
        {"an absolute link", updatetest::makeArchive({{u"share/out"_s, Entry::Kind::link, outside.toUtf8()}}), "link leads out"},
        // Each link alone stays inside; writing through the first would not.
        {"through a link", updatetest::makeArchive({{u"a/up"_s, Entry::Kind::link, ".."},
                                                    {u"a/up/esc"_s, Entry::Kind::link, "../.."}}), "beyond a link"},
        {"a hard link out", updatetest::makeArchive({{u"hard"_s, Entry::Kind::hardlink, "../outside/x"}}), "leads out"},
        {"a device or pipe", updatetest::makeArchive({{u"pipe"_s, Entry::Kind::fifo}}), "neither file"},
        {"not an archive", "#!/bin/sh\nrm -rf ~\n", "damaged or cut short"},
        {"empty", QByteArray(), "damaged or cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(updatetest::writeFile(archive, c.bytes));
        const UpdatePackage::Outcome outcome = UpdatePackage::unpack(archive, staging);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.reason.contains(QLatin1StringView(c.reason))) << outcome.reason.toStdString();
        // Also what the next case relies on, since unpacking refuses a folder that exists.
        EXPECT_FALSE(QFileInfo::exists(staging));   // nothing is left half-unpacked
        EXPECT_EQ(treeOf(outside), QStringList());
    }
}

TEST(UpdatePackage, SignatureCoversTheWholeFileUnderTheBuildsKey)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(u"update.tar.gz"_s);
    const QByteArray bytes = updatetest::makeArchive(goodTree);
    ASSERT_TRUE(updatetest::writeFile(path, bytes));
    const updatetest::SigningKey key;
    const updatetest::SigningKey stranger;
    EXPECT_TRUE(UpdatePackage::signatureMatches(path, key.publicKey(), key.sign(bytes)));
    // The right key with another signer's signature, then the reverse: both have to belong
    // together.
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, key.publicKey(), stranger.sign(bytes)));
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, stranger.publicKey(), key.sign(bytes)));
    // An empty signature or an empty key counts as a mismatch, not as "nothing to check".
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, key.publicKey(), QByteArray()));
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, QByteArray(), key.sign(bytes)));
    QByteArray altered = bytes;
    // Flips one bit in the middle of a copy. The file on disk is unchanged, so here the signature
    // is valid for other bytes of the same length.
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, key.publicKey(), key.sign(altered)));
    // Now the file changes and the signature stays: losing only the last byte must be enough to
    // fail.
    ASSERT_TRUE(updatetest::writeFile(path, bytes.left(bytes.size() - 1)));
    EXPECT_FALSE(UpdatePackage::signatureMatches(path, key.publicKey(), key.sign(bytes)));
}

TEST(UpdateInstallation, OnlyAVersionedTreeTheUserOwnsUpdatesItself)
{
    QTemporaryDir scratch;
    const QString root = scratch.filePath(u"murnavel"_s);
    const QString program = updatetest::makeInstallation(root, u"1.0"_s, u"true"_s);

    UpdateInstallation::WhyNot why{};
    const std::optional<UpdateInstallation> found = UpdateInstallation::locate(program, &why);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->root(), QFileInfo(root).canonicalFilePath());
    // The program is named through "current", so the same path leads to the new version after a
    // switch.
    EXPECT_EQ(found->program(), found->root() + u"/current/bin/murnavel"_s);
    // Started through the link it is the same installation.
    EXPECT_TRUE(UpdateInstallation::locate(root + u"/current/bin/murnavel"_s));

    // A plain copy, and a version tree that "current" does not name, do not update themselves.
    ASSERT_TRUE(updatetest::writeFile(scratch.filePath(u"plain/bin/murnavel"_s), "x"));
    EXPECT_FALSE(UpdateInstallation::locate(scratch.filePath(u"plain/bin/murnavel"_s), &why));
    EXPECT_EQ(why, UpdateInstallation::WhyNot::notLaidOut);
    const QString other = updatetest::makeInstallation(root, u"0.9"_s, u"true"_s);   // "current" stays 1.0
    EXPECT_FALSE(UpdateInstallation::locate(other));
    // A system package: /usr is not the user's.
    if (::geteuid() != 0) {
        EXPECT_FALSE(UpdateInstallation::locate(u"/usr/bin/sh"_s, &why));
        // This path has no version layout either, so the reason shows that missing write access is
        // reported first.
        EXPECT_EQ(why, UpdateInstallation::WhyNot::notWritable);
    }
}

TEST(UpdateInstallation, SwitchLeavesAWholeTreeCurrentAndRecoversFromAnInterruptedOne)
{
    QTemporaryDir scratch;
    const QString root = scratch.filePath(u"murnavel"_s);
    const QString program = updatetest::makeInstallation(root, u"1.0"_s, u"echo old"_s);
    // Builds a second installation in a subfolder and moves its version tree over, which gives the
    // real root an older version that "current" does not name.
    updatetest::makeInstallation(root + u"/old"_s, u"0.8"_s, u"true"_s);
    QDir().rename(root + u"/old/versions/0.8"_s, root + u"/versions/0.8"_s);
    const std::optional<UpdateInstallation> installation = UpdateInstallation::locate(program);
    ASSERT_TRUE(installation);

    // What an interrupted earlier attempt leaves: a tree moved in but never made current, a
    // half-made link. "current" still names the whole old tree.
    ASSERT_TRUE(updatetest::writeFile(root + u"/versions/2.0/bin/half"_s, "partial"));
    // The link dangles, so an existence check would call it absent; the check after the install
    // asks whether it is a link instead.
    ASSERT_TRUE(QFile::link(u"versions/nothing"_s, root + u"/current.next"_s));
    EXPECT_EQ(QFileInfo(root + u"/current"_s).canonicalFilePath(), QFileInfo(root + u"/versions/1.0"_s).canonicalFilePath());

    const QString staged = installation->stagingFolder() + u"/2.0"_s;
    // The archive lies beside the unpacked tree, so the later check covers the removal of the
    // whole staging folder and not just of the tree moved out of it.
    ASSERT_TRUE(updatetest::writeFile(installation->stagingFolder() + u"/2.0.tar.gz"_s, "archive"));
    ASSERT_TRUE(updatetest::writeFile(staged + u"/bin/murnavel"_s, "#!/bin/sh\necho new\n"));
    QFile::setPermissions(staged + u"/bin/murnavel"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Refused without a change: a "version" that would name another folder, a tree without the program.
    QString reason;
    EXPECT_FALSE(installation->install(staged, u"../evil"_s, reason));
    // The path resolves to "nothing" directly under the root, a folder that was never made, so
    // there is no program in it.
    EXPECT_FALSE(installation->install(root + u"/versions/0.8/../../nothing"_s, u"2.0"_s, reason));
    EXPECT_EQ(QFileInfo(root + u"/current"_s).symLinkTarget(), QFileInfo(root + u"/versions/1.0"_s).absoluteFilePath());

    ASSERT_TRUE(installation->install(staged, u"2.0"_s, reason)) << reason.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(root + u"/current"_s), QFileInfo(root + u"/versions/2.0"_s).absoluteFilePath());
    // readlink adds no terminating zero; the cleared buffer and the length of 63 keep one at the
    // end. It is used because Qt's own call returns an absolute path and would hide whether the
    // stored link is relative.
    char target[64] = {};
    ASSERT_GT(::readlink(QFile::encodeName(root + u"/current"_s).constData(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "versions/2.0");   // relative: the folder may move
    // The leftover 2.0 tree is replaced as a whole, not merged with the staged one.
    EXPECT_FALSE(QFileInfo::exists(root + u"/versions/2.0/bin/half"_s));
    // The replaced tree stays (the running program is in it); older ones, the staging folder and the stale link go.
    EXPECT_EQ(treeOf(root + u"/versions"_s).filter(QRegularExpression(u"^[^/]+$"_s)), (QStringList{u"1.0"_s, u"2.0"_s}));
    EXPECT_FALSE(QFileInfo::exists(installation->stagingFolder()));
    EXPECT_FALSE(QFileInfo(root + u"/current.next"_s).isSymLink());
    // The same version again is the one in use.
    EXPECT_FALSE(installation->install(staged, u"2.0"_s, reason));
}
