#pragma once

#include "panels/panelcollection.h"
#include "vocabulary/debouncedsave.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

// The one reader and writer of the user's panels file.
//
// Loads the file once, when constructed: migrates it to the fine grid, repairs it and
// publishes the result as collection(); loading never writes. The editor hands every changed
// copy to save(), which repairs it and writes 0.4 s after the last save (on the Clock's
// timers); flush() writes at once.
//
// The user's panels are never lost on the way:
// - a file that does not decode is moved to "custom-panels.corrupt-<secs>.json";
// - a file of another version, one the reader had to skip entries of, or one whose repair
//   drops panels past the 20th, is first copied to "custom-panels.backup-<secs>.json";
// - a taken name is retried as "…-<secs>-2.json", "…-3", …;
// - a file that exists but cannot be read, or whose move or copy failed, is never written
//   over: each save retries the copy first and fails while it cannot be made.
// A save that fails is logged and kept as lastSaveFailed() until a write succeeds.
//
// Main thread only. Tests construct their own store on a folder of their own.
class CustomPanelStore : public QObject
{
    Q_OBJECT
public:
    static constexpr QStringView fileName = u"custom-panels.json";
    // The strip and 19 floating panels.
    static constexpr qsizetype maxPanels = 20;
    // How many "-<n>" suffixes a backup or corrupt copy tries before giving up.
    static constexpr int maxCopyNames = 100;

    explicit CustomPanelStore(QString filePath, QObject* parent = nullptr);
    ~CustomPanelStore() override;

    // The process-wide store of the data folder's panels file, loaded on first use.
    static CustomPanelStore& shared();
    // Writes the shared store's pending save, if it exists and has one (application exit).
    static void flushSharedIfPending();
    static void resetSharedForTesting();

    [[nodiscard]] const QString& filePath() const { return m_filePath; }
    [[nodiscard]] const PanelCollection& collection() const { return m_collection; }
    // Replaces the published collection as it is: no repair, no save.
    void setCollection(const PanelCollection& collection);

    // The first key with that id, searching the panels in order.
    [[nodiscard]] std::optional<PanelButton> button(const QUuid& id) const;

    // The strip first (added when missing), every panel's groups pruned and size fitted, at
    // most 20 panels, and a version of at least 3.
    [[nodiscard]] static PanelCollection repaired(const PanelCollection& collection);

    // Publishes the repaired collection and schedules a save.
    void save(const PanelCollection& collection);
    void schedulePersist();
    [[nodiscard]] bool hasPendingSave() const { return m_persist.isPending(); }
    // Writes the collection now, atomically. False when nothing was written.
    bool persistNow();
    // Drops the pending save and writes at once.
    bool flush();

    // The last write failed (or was held back to keep a file the store could not set aside);
    // cleared by the next good write.
    [[nodiscard]] bool lastSaveFailed() const { return m_lastSaveFailed; }

Q_SIGNALS:
    void collectionChanged(const PanelCollection& collection);
    void lastSaveFailedChanged(bool failed);

private:
    // What must happen to the file on disk before the store may write over it.
    enum class Keep { nothing, moveAside, backUp };

    void load();
    [[nodiscard]] bool moveAside();
    [[nodiscard]] bool backUp();
    [[nodiscard]] bool keepFileBeforeWrite();
    // Copies or moves the file to "<base>.<kind>-<secs>[-n].json"; empty when it could not.
    [[nodiscard]] QString copyAside(QStringView kind, bool move) const;
    void setLastSaveFailed(bool failed);

    QString m_filePath;
    PanelCollection m_collection;
    DebouncedSave m_persist;
    Keep m_keep = Keep::nothing;
    bool m_lastSaveFailed = false;
};
