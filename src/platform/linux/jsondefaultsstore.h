#pragma once

#include "platform/defaultsstore.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <memory>

class QThreadPool;
class QTimer;

// The defaults store on Linux: one JSON file in the user's config folder, each value tagged
// with its kind, owner-only.
//
// Changes are in memory at once; the file is written once per burst of changes (a short wait
// after the first), encoded and written on a thread of its own so that a large file never holds
// up the caller, and at synchronize() or destruction.
//
// Nothing on disk is lost: a file that cannot be parsed is moved aside (".corrupt-<UTC time>",
// never replacing an earlier copy); one whose entries cannot all be read is copied aside so
// before the first write replaces it; a file that exists but cannot be read is left alone and
// blocks every write until it reads again, when the changes made meanwhile are merged into
// what it holds. A store opened read-only (a tool that only reads the settings) never touches
// the file.
//
// File format: {"version": 1, "values": {"<key>": {"type": "<kind>", "value": ...}}} where
// kind is boolean, integer (decimal text, so 64 bits survive), double, string, data (base64),
// date (ISO 8601 with milliseconds, UTC) or stringArray.
class JsonDefaultsStore : public DefaultsStore
{
    Q_OBJECT
public:
    // How long a burst of changes gathers before its one write.
    static constexpr int writeDelayMs = 250;

    // The standard location, or $MURNAVEL_DEFAULTS_FILE when set.
    [[nodiscard]] static QString standardPath();

    enum class Access { readWrite, readOnly };

    explicit JsonDefaultsStore(QString path, QObject* parent = nullptr);
    // readOnly: changes stay in memory, and nothing is written, moved or copied.
    JsonDefaultsStore(QString path, Access access, QObject* parent = nullptr);
    ~JsonDefaultsStore() override;

    [[nodiscard]] QVariant object(const QString& key) const override;
    [[nodiscard]] QStringList keys() const override;
    void setValue(const QString& key, const QVariant& value) override;
    void setValues(const QList<QPair<QString, QVariant>>& values) override;
    void remove(const QString& key) override;
    void clear() override;
    void synchronize() override;
    void removeSetAsideCopies() override;

    [[nodiscard]] const QString& path() const { return m_path; }
    // False after a write failed or was held back; the values stay in memory.
    [[nodiscard]] bool lastWriteSucceeded() const { return m_lastWriteOk; }
    // How many times the file was written (each burst of changes counts once).
    [[nodiscard]] int writeCount() const { return m_writeCount; }

    [[nodiscard]] static QByteArray encode(const QHash<QString, QVariant>& values);
    // The values of a file; none when it is no such file. Entries that cannot be read are left
    // out, their keys added to `unreadable` when given.
    [[nodiscard]] static std::optional<QHash<QString, QVariant>> decode(const QByteArray& json,
                                                                       QStringList* unreadable = nullptr);

private:
    void load();
    // Called with m_mutex held.
    void noteChanged(const QStringList& keys, bool everything = false);
    void scheduleWrite();
    // Hands the current values to the writer thread when something is pending.
    void startWrite();
    // Called with m_mutex held: false while the file still cannot be read.
    bool mergeFileThatReadsAgain(QStringList& changedKeys);

    // Called with m_mutex held: false when the file that holds unreadable entries could not be
    // copied aside, so it must not be replaced.
    bool setAsideBeforeDroppingEntries();

    QString m_path;
    Access m_access = Access::readWrite;
    mutable QMutex m_mutex;
    QHash<QString, QVariant> m_values;
    bool m_dirty = false;
    // While the file cannot be read: the keys changed since, and whether everything was dropped.
    bool m_unreadable = false;
    QSet<QString> m_changedWhileUnreadable;
    bool m_clearedWhileUnreadable = false;
    // The keys of the file's entries that could not be read: the next write would drop them.
    QStringList m_unreadableEntries;
    QTimer* m_writeTimer = nullptr;
    std::unique_ptr<QThreadPool> m_writer;
    std::atomic<bool> m_lastWriteOk = true;
    std::atomic<int> m_writeCount = 0;
};
