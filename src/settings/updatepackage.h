#pragma once

#include <QByteArray>
#include <QString>

// A downloaded update archive: its signature check and its unpacking into a staging folder.
// Both read files only and may run on a worker thread.
namespace UpdatePackage {

struct Outcome
{
    bool ok = false;
    QString reason;   // why not, for the log; empty when ok
};

// Whether `signature` is the Ed25519 signature of the whole file at `path` under `publicKey`
// (the 32 raw bytes of the key).
[[nodiscard]] bool signatureMatches(const QString& path, const QByteArray& publicKey, const QByteArray& signature);

// Unpacks the gzip-compressed tar archive at `archive` into `staging`, which must not exist yet
// and is made here. Refused, with nothing left behind: an archive that is cut short or damaged,
// an entry with an absolute path or a ".." part, a link that leads out of `staging`, any entry
// that is not a file, folder or link, or contents above `byteLimit` bytes in all. What is
// written is flushed to the disk before the answer, so a later rename cannot publish a tree
// whose files are still only in memory.
[[nodiscard]] Outcome unpack(const QString& archive, const QString& staging, qint64 byteLimit = qint64(2) << 30);

} // namespace UpdatePackage
