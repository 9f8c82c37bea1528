/*
 * Keeps the panel collection in memory and in step with its file. Construction calls load(), which
 * decodes, moves to the fine grid, repairs and publishes; when it stops early, the default
 * collection stays in place. save() repairs again, publishes and starts the delay, and both the
 * delay and flush() end in persistNow(). What load() could not set aside is remembered in m_keep,
 * and persistNow() settles that debt before it encodes and writes.
 */
#include "panels/custompanelstore.h"

#include "panels/paneledits.h"
#include "panels/panelsfile.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/privatefiles.h"
#include "platform/service.h"
#include "settings/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

const Log logger(u"custom-panels");

// Hands out the pointer itself, so flushSharedIfPending() can see that no store exists without
// creating and loading one at exit.
std::unique_ptr<CustomPanelStore>& sharedSlot()
{
    static std::unique_ptr<CustomPanelStore> slot;
    return slot;
}

// Something is at the path, even a link that leads nowhere.
bool occupied(const QString& path)
{
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

struct Repair
{
    PanelCollection collection;
    // Counted after a missing strip was added: 20 floating panels without a strip give 21, so one
    // panel is dropped.
    qsizetype panelsBeforeLimit = 0;
};

Repair repair(const PanelCollection& input)
{
    Repair result{input, 0};
    QList<CustomPanel>& panels = result.collection.panels;
    const auto strip = std::find_if(panels.begin(), panels.end(),
                                    [](const CustomPanel& p) { return p.kind == PanelKind::keyboardStrip; });
    // The strip has to be at index 0 before the cut below, or a strip stored past the limit would
    // be dropped. The other panels keep their order.
    if (strip == panels.end())
        panels.prepend(CustomPanel::defaultKeyboardStrip());
    else if (strip != panels.begin())
        panels.move(std::distance(panels.begin(), strip), 0);

    for (CustomPanel& p : panels) {
        PanelEdits::pruneGroups(p);
        PanelEdits::fitSize(p);
    }
    result.panelsBeforeLimit = panels.size();
    if (panels.size() > CustomPanelStore::maxPanels)
        panels.resize(CustomPanelStore::maxPanels);
    // Raises an old version but leaves a newer one as it is.
    result.collection.version = std::max(result.collection.version, PanelCollection::currentVersion);
    return result;
}

} // namespace

CustomPanelStore::CustomPanelStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_collection(PanelCollection::defaultCollection())
    , m_persist([this] { persistNow(); })
{
    // The signal that load() may emit reaches nobody yet; owners read collection() after
    // construction.
    load();
}

CustomPanelStore::~CustomPanelStore() = default;

CustomPanelStore& CustomPanelStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<CustomPanelStore>(AppDataDirectory::filePath(fileName.toString()));
    return *slot;
}

void CustomPanelStore::flushSharedIfPending()
{
    if (sharedSlot() && sharedSlot()->hasPendingSave())
        sharedSlot()->flush();
}

void CustomPanelStore::resetSharedForTesting()
{
    sharedSlot().reset();
}

void CustomPanelStore::setCollection(const PanelCollection& collection)
{
    // Equal content emits nothing, so listeners hear of real changes only.
    if (m_collection == collection)
        return;
    m_collection = collection;
    Q_EMIT collectionChanged(m_collection);
}

std::optional<PanelButton> CustomPanelStore::button(const QUuid& id) const
{
    for (const CustomPanel& p : m_collection.panels)
        if (const PanelButton* b = p.button(id))
            return *b;
    return std::nullopt;
}

PanelCollection CustomPanelStore::repaired(const PanelCollection& collection)
{
    return repair(collection).collection;
}

void CustomPanelStore::save(const PanelCollection& collection)
{
    // Publishing comes first because the delayed write encodes m_collection as it is by then, not
    // this argument. The write is scheduled even when nothing changed, so saving again retries one
    // that failed.
    setCollection(repaired(collection));
    schedulePersist();
}

void CustomPanelStore::schedulePersist()
{
    m_persist.schedule();
}

bool CustomPanelStore::flush()
{
    return persistNow();
}

void CustomPanelStore::load()
{
    if (!occupied(m_filePath))
        return;
    QFile file(m_filePath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // readAll() returns what it got before an error, so the error state is checked as well; a
    // partial read must not be decoded as the whole file.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        // Not the same as no file: what is there may be the user's panels.
        logger.error(u"the custom panels file %1 exists but cannot be read; it will not be written over",
                     {pub(m_filePath)});
        // The content may be good, so it is to be copied rather than filed as corrupt.
        m_keep = Keep::backUp;
        return;
    }

    const std::optional<PanelCollection> decoded = PanelsFile::decode(bytes);
    if (!decoded) {
        if (!moveAside()) {
            logger.error(u"the custom panels file %1 could not be decoded and could not be moved aside; it will not "
                         u"be written over",
                         {pub(m_filePath)});
            m_keep = Keep::moveAside;
        }
        return;
    }

    const Repair result = repair(decoded->onFineGrid());
    const bool dropsPanels = result.panelsBeforeLimit > maxPanels;
    if (dropsPanels)
        logger.notice(u"the custom panels file %1 holds %2 panels; the repair keeps %3",
                      {pub(m_filePath), pub(qint64(result.panelsBeforeLimit)), pub(qint64(maxPanels))});
    // Decided from the decoded data, since the repair may already have raised the version in the
    // result.
    const bool needsBackup = decoded->version != PanelCollection::currentVersion
        || PanelsFile::decodingDropped(bytes, *decoded) || dropsPanels;
    // A failed copy does not stop the load: the panels are still published, and the next write
    // tries the copy again.
    if (needsBackup && !backUp())
        m_keep = Keep::backUp;
    setCollection(result.collection);
}

QString CustomPanelStore::copyAside(QStringView kind, bool move) const
{
    const QString suffix = QFileInfo(m_filePath).suffix();
    // Cuts the suffix and its dot: "custom-panels.json" loses 5 characters and becomes
    // "custom-panels".
    const QString base = suffix.isEmpty() ? m_filePath : m_filePath.chopped(suffix.size() + 1);
    const QString stem = base + u'.' + kind.toString() + u'-'
        + QString::number(platform::service<Clock>().now().toSecsSinceEpoch());
    for (int n = 1; n <= maxCopyNames; ++n) {
        const QString target = stem + (n == 1 ? QString() : u'-' + QString::number(n)) + QStringLiteral(".json");
        if (occupied(target))
            continue;
        // Neither call replaces an existing file, so a target that appears after the check above
        // is not overwritten.
        if (move ? QFile::rename(m_filePath, target) : QFile::copy(m_filePath, target))
            return target;
        // Taken between the check and the attempt: try the next name; any other failure stays.
        if (!occupied(target))
            return {};
    }
    return {};
}

bool CustomPanelStore::moveAside()
{
    const QString aside = copyAside(u"corrupt", true);
    if (aside.isEmpty())
        return false;
    logger.error(u"the custom panels file %1 could not be decoded; moved aside to %2", {pub(m_filePath), pub(aside)});
    return true;
}

bool CustomPanelStore::backUp()
{
    const QString copy = copyAside(u"backup", false);
    if (copy.isEmpty()) {
        logger.error(u"the custom panels file %1 could not be backed up", {pub(m_filePath)});
        return false;
    }
    logger.notice(u"the custom panels file %1 was backed up to %2 before an upgrade or repair", {pub(m_filePath), pub(copy)});
    return true;
}

bool CustomPanelStore::keepFileBeforeWrite()
{
    if (m_keep == Keep::nothing)
        return true;
    // The user removed the file meanwhile: nothing is left to keep.
    if (!occupied(m_filePath) || (m_keep == Keep::moveAside ? moveAside() : backUp())) {
        // Cleared after success, so later saves do not make another copy.
        m_keep = Keep::nothing;
        return true;
    }
    return false;
}

bool CustomPanelStore::persistNow()
{
    // flush() can arrive while a save is still waiting; cancelling avoids a second write. After a
    // failure nothing is scheduled, so a retry needs another save() or flush().
    m_persist.cancel();
    if (!keepFileBeforeWrite()) {
        logger.error(u"custom panels not saved: the file %1 could not be kept aside first", {pub(m_filePath)});
        setLastSaveFailed(true);
        return false;
    }
    const std::optional<QByteArray> bytes = PanelsFile::encode(m_collection);
    if (!bytes) {
        logger.error(u"custom panels not saved: they could not be encoded");
        setLastSaveFailed(true);
        return false;
    }
    QString error;
    if (!PrivateFiles::writeAtomically(m_filePath, *bytes, &error)) {
        logger.error(u"custom panels not saved: the file could not be written (%1)", {pub(error)});
        setLastSaveFailed(true);
        return false;
    }
    setLastSaveFailed(false);
    return true;
}

void CustomPanelStore::setLastSaveFailed(bool failed)
{
    if (m_lastSaveFailed == failed)
        return;
    m_lastSaveFailed = failed;
    Q_EMIT lastSaveFailedChanged(failed);
}
