#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One JSON file of a store in the data folder: read whole, written atomically.
//
// A file that exists but does not decode is never overwritten: the store calls
// markUndecodable() after its failed load, and the first write renames the old file to
// "<name>.unreadable-<UTC time>" before putting the new one in place, so the user's data can
// still be recovered by hand.
class StoreFile
{
public:
    explicit StoreFile(QString fileName);

    [[nodiscard]] const QString& fileName() const { return m_fileName; }
    [[nodiscard]] QString path() const;

    // The whole file, or none when it is missing or cannot be read.
    [[nodiscard]] std::optional<QByteArray> read() const;
    // Remembers that the file on disk holds something the store could not decode. An empty
    // file holds nothing worth keeping and is simply replaced.
    void markUndecodable();
    [[nodiscard]] bool isUndecodablePending() const { return m_undecodable; }

    // Atomic write (temporary file, then rename). False when nothing was written; a file
    // that could not be set aside is left untouched and blocks the write.
    bool write(const QByteArray& contents);
    // Removes the file; the pending set-aside is dropped with it.
    void remove();
    // Deletes the copies earlier loads set aside (erase all data).
    void removeSetAsideCopies();

private:
    bool setAsideUndecodable();

    QString m_fileName;
    bool m_undecodable = false;
};
