#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The one JSON file of a store: read whole at load, written atomically and owner-only.
//
// Nothing the file holds is lost to a write:
// - a file that exists but cannot be read is left alone (logged with its path) and blocks
//   every write until a later read of it succeeds; that file is then set aside before the
//   store's contents take its place;
// - a file that reads but does not decode is set aside by the first write (the store calls
//   markUndecodable() after its failed decode, which logs the file and the name its copy will
//   take);
// set-aside copies are named "<file>.unreadable-<UTC time>[-n]", never replacing another.
class PrivateStoreFile
{
public:
    // `path` is asked at each use (the data folder may move in tests); `description` names the
    // file in log lines ("dictionary file").
    PrivateStoreFile(std::function<QString()> path, QString description);

    [[nodiscard]] QString path() const { return m_path(); }

    // The whole file, or none when it is missing or cannot be read (see above).
    [[nodiscard]] std::optional<QByteArray> read();
    // The file held something the store could not decode. An empty file holds nothing worth
    // keeping and is simply replaced.
    void markUndecodable();
    [[nodiscard]] bool isUndecodablePending() const { return m_undecodable; }
    // True while a file that could not be read blocks the writes.
    [[nodiscard]] bool isBlocked() const { return m_unreadable; }

    // False when nothing was written (the reason is logged with the file's path).
    bool write(const QByteArray& contents);
    // Removes the file; a pending set-aside or block is dropped with it.
    void remove();
    // Deletes the copies earlier writes set aside (erase all data).
    void removeSetAsideCopies();

private:
    bool setAsideOld();

    std::function<QString()> m_path;
    QString m_description;
    bool m_undecodable = false;
    // When the undecodable file was found: its copy is named for that moment.
    QDateTime m_undecodableSince;
    bool m_unreadable = false;
};
