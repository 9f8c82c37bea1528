/*
 * Checks a downloaded archive against an Ed25519 signature and unpacks it into a fresh staging
 * folder. The two public functions are independent: unpack() does not look at the signature, so
 * calling signatureMatches() first is up to the caller. unpack() makes the folder, hands the work
 * to unpackInto(), and then either removes the folder or flushes it with syncTree(). unpackInto()
 * streams entries from a libarchive reader to a libarchive disk writer and stops at the first
 * entry that breaks a rule.
 */
#include "settings/updatepackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <memory>

namespace {

struct ArchiveFree
{
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

QString archiveError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

// The entry's path without a leading "./"; empty when it may not be written under the staging
// folder (absolute, or with a ".." part).
QString safeRelativePath(const QString& raw, QString& reason)
{
    if (raw.startsWith(u'/')) {
        reason = QStringLiteral("an entry has an absolute path: %1").arg(raw);
        return {};
    }
    QStringList kept;
    for (const QString& part : raw.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // Refused even where it would stay inside, as in "a/../b", so that a path that is kept
        // consists of plain names.
        if (part == u"..") {
            reason = QStringLiteral("an entry leads out of the folder: %1").arg(raw);
            return {};
        }
        kept << part;
    }
    // "./a//b/./c" becomes "a/b/c". One spelling per path lets unpackInto() look paths up in its
    // set of links. For "./" the result is empty with `reason` untouched, which is how the caller
    // tells the top folder from a refusal.
    return kept.join(u'/');
}

// Whether the link at `path` (relative to the staging folder) pointing at `target` stays inside.
bool linkStaysInside(const QString& path, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    // Walks the target from the link's own folder: "bin/x" -> "../lib/y" goes from [bin] to [] to
    // [lib, y] and passes, while "../../y" needs a parent of [] and fails. `path` must not be
    // empty, since its last part is removed.
    QStringList at = path.split(u'/', Qt::SkipEmptyParts);
    at.removeLast();   // the link's own folder
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (at.isEmpty())
                return false;
            at.removeLast();
        } else {
            at << part;
        }
    }
    return true;
}

void syncPath(const QString& path, bool folder)
{
    // A file's fsync does not cover its name in the parent folder, so folders are opened and
    // synced as well.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Flushes every file and folder under `folder` (and `folder` itself) to the disk.
void syncTree(const QString& folder)
{
    // The walk does not yield `folder` itself, hence the last call. Links are passed over because
    // open() would follow them; their own names are covered by syncing the folder they lie in.
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo info = walk.nextFileInfo();
        if (!info.isSymLink())
            syncPath(info.filePath(), info.isDir());
    }
    syncPath(folder, true);
}

UpdatePackage::Outcome unpackInto(const QString& archivePath, const QString& staging, qint64 byteLimit)
{
    ArchivePtr in(archive_read_new());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return {false, QStringLiteral("the archive is damaged or cut short: %1").arg(archiveError(in.get()))};
    ArchivePtr out(archive_write_disk_new());
    // Paths are checked here and made absolute under the staging folder; links the archive makes
    // are remembered so that no later entry is written through one of them.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                  | ARCHIVE_EXTRACT_NO_OVERWRITE);
    QSet<QString> links;
    const auto throughLink = [&links](const QString& path) {
        for (qsizetype slash = path.indexOf(u'/'); slash > 0; slash = path.indexOf(u'/', slash + 1))
            if (links.contains(path.left(slash)))
                return true;
        return false;
    };
    qint64 total = 0;
    int entries = 0;
    const QString root = staging + u'/';
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return {false, QStringLiteral("the archive is damaged or cut short: %1").arg(archiveError(in.get()))};
        // libarchive also reads an uncompressed tar when only gzip is enabled, so the filter has
        // to be checked.
        if (archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP)
            return {false, QStringLiteral("the archive is not gzip-compressed")};
        QString reason;
        const QString raw = QString::fromUtf8(archive_entry_pathname(entry));
        const QString path = safeRelativePath(raw, reason);
        if (!reason.isEmpty())
            return {false, reason};
        if (path.isEmpty())
            continue;   // the archive's own top "./"
        if (throughLink(path))
            return {false, QStringLiteral("an entry lies beyond a link: %1").arg(raw)};
        // A hard link names its target by its path in the archive, so the target passes the same
        // checks as an entry and is then put under the staging folder.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const QString target = safeRelativePath(QString::fromUtf8(hardlink), reason);
            if (target.isEmpty() || throughLink(target) || links.contains(target))
                return {false, reason.isEmpty() ? QStringLiteral("a hard link is not to a file of the archive: %1").arg(raw) : reason};
            archive_entry_set_hardlink(entry, QFile::encodeName(root + target).constData());
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR: break;
            case AE_IFLNK: {
                const QString target = QString::fromUtf8(archive_entry_symlink(entry));
                if (!linkStaysInside(path, target))
                    return {false, QStringLiteral("a link leads out of the folder: %1 -> %2").arg(raw, target)};
                links.insert(path);
                break;
            }
            default: return {false, QStringLiteral("an entry is neither file, folder nor link: %1").arg(raw)};
            }
        }
        // Added up from the declared sizes before the entry is written: with a limit of 100,
        // entries of 60 and 50 stop at the second. A total equal to the limit passes.
        total += qMax<qint64>(0, archive_entry_size(entry));
        if (total > byteLimit)
            return {false, QStringLiteral("the archive unpacks to more than %1 bytes").arg(byteLimit)};
        archive_entry_set_pathname(entry, QFile::encodeName(root + path).constData());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return {false, QStringLiteral("%1 cannot be written: %2").arg(raw, archiveError(out.get()))};
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int d = archive_read_data_block(in.get(), &block, &size, &offset);
            if (d == ARCHIVE_EOF)
                break;
            if (d != ARCHIVE_OK)
                return {false, QStringLiteral("the archive is damaged or cut short: %1").arg(archiveError(in.get()))};
            if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                return {false, QStringLiteral("%1 cannot be written: %2").arg(raw, archiveError(out.get()))};
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return {false, QStringLiteral("%1 cannot be written: %2").arg(raw, archiveError(out.get()))};
        ++entries;
    }
    // libarchive leaves some folder permissions and times until close, so a failure can still show
    // up here.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return {false, QStringLiteral("the files cannot be written: %1").arg(archiveError(out.get()))};
    if (entries == 0)
        return {false, QStringLiteral("the archive is empty")};
    return {true, {}};
}

} // namespace

bool UpdatePackage::signatureMatches(const QString& path, const QByteArray& publicKey, const QByteArray& signature)
{
    // The calls below pass 32 and 64 as fixed lengths, so shorter arrays would be read past their
    // end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file of size 0 cannot be mapped; it is verified as an empty message through `nothing`,
    // which gives OpenSSL a valid pointer.
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return false;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    static const unsigned char nothing = 0;
    // Ed25519 in OpenSSL takes no digest and no piecewise updates, so the whole mapped file goes
    // into one call. Only 1 means a match; 0 and negative results both count as no.
    const bool matches = key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                            data ? data : &nothing, size_t(size)) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return matches;
}

UpdatePackage::Outcome UpdatePackage::unpack(const QString& archive, const QString& staging, qint64 byteLimit)
{
    // An existing folder is refused, so the removal after a failure deletes only what this call
    // made.
    if (QFileInfo::exists(staging) || !QDir().mkpath(staging))
        return {false, QStringLiteral("the staging folder %1 cannot be made").arg(staging)};
    Outcome outcome = unpackInto(archive, staging, byteLimit);
    if (!outcome.ok) {
        QDir(staging).removeRecursively();
        return outcome;
    }
    syncTree(staging);
    return outcome;
}
