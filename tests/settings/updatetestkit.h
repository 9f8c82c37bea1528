/*
 * Provides what an update test needs: archive bytes, signatures over them and an installed tree on
 * disk. A test lists Entry values, makeArchive() packs them in memory, and a SigningKey signs the
 * resulting bytes and supplies the public key to check them with. makeInstallation() lays out the
 * starting point, whose program sits at the same bin/murnavel path that program() uses inside an
 * archive. The functions share no state, so each test can combine them freely.
 */
#pragma once

// Update archives and signatures for tests: archives written with libarchive (so they may hold
// what no honest build writes), and an Ed25519 key pair made per test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <sys/stat.h>

namespace updatetest {

using namespace Qt::StringLiterals;

struct Entry
{
    enum class Kind { file, folder, link, hardlink, fifo };
    QString path;
    Kind kind = Kind::file;
    QByteArray contents = {};   // a file's bytes, a link's target
    int mode = 0644;
};

inline Entry program(const QString& script)
{
    return {QStringLiteral("bin/murnavel"), Entry::Kind::file, (u"#!/bin/sh\n"_s + script + u"\n"_s).toUtf8(), 0755};
}

// A gzip-compressed tar archive of `entries`, in order.
inline QByteArray makeArchive(const QList<Entry>& entries)
{
    archive* out = archive_write_new();
    archive_write_add_filter_gzip(out);
    archive_write_set_format_pax_restricted(out);
    // The compressed archive has to fit in these 8 MiB (8 << 20 = 8388608 bytes). libarchive
    // writes through the raw pointer, so the array must not be resized until the writer is closed.
    QByteArray bytes(8 << 20, '\0');
    size_t used = 0;
    archive_write_open_memory(out, bytes.data(), size_t(bytes.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, QFile::encodeName(e.path).constData());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case Entry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header carries the size ahead of the data, so it must be set before the
            // header is written.
            archive_entry_set_size(entry, e.contents.size());
            break;
        // A folder ignores `mode`: Entry's default 0644 would leave it without the search bit.
        case Entry::Kind::folder: archive_entry_set_filetype(entry, AE_IFDIR); archive_entry_set_perm(entry, 0755); break;
        case Entry::Kind::link:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.contents.constData());
            break;
        // A hard link is a regular entry that names its target; it sets no size and gets no data
        // below.
        case Entry::Kind::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.contents.constData());
            break;
        case Entry::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(out, entry);
        if (e.kind == Entry::Kind::file)
            archive_write_data(out, e.contents.constData(), size_t(e.contents.size()));
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
    // Trim only after the close, which flushes the last compressed bytes and so still raises
    // `used`.
    bytes.resize(qsizetype(used));
    return bytes;
}

// Creates missing parent folders and replaces an existing file; true only if it opened and
// accepted every byte.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An Ed25519 key pair: signs with the private half, gives the raw public half.
class SigningKey
{
public:
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }
    // The key is owned through a raw pointer, so a copy would free it twice.
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    [[nodiscard]] QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        // Goes in as the buffer's capacity and comes back as the length written; a raw Ed25519
        // public key is 32 bytes.
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }

    [[nodiscard]] QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so no digest is named, and the message must be signed in
        // one call.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// An installation that updates itself, at `root`, with `version` current and its program
// running `script`.
inline QString makeInstallation(const QString& root, const QString& version, const QString& script)
{
    const QString tree = root + QStringLiteral("/versions/") + version;
    writeFile(tree + QStringLiteral("/bin/murnavel"), (u"#!/bin/sh\n"_s + script + u"\n"_s).toUtf8());
    // QFile creates files without execute permission, so it is added after writing.
    QFile::setPermissions(tree + QStringLiteral("/bin/murnavel"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The target is relative to `root`: version "1.2" gives current -> versions/1.2.
    QFile::link(QStringLiteral("versions/") + version, root + QStringLiteral("/current"));
    return tree + QStringLiteral("/bin/murnavel");
}

} // namespace updatetest
