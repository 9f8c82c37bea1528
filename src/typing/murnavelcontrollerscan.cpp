// Switch scanning's glue: the surface of the keyboard window the scan controller steps through,
// what a selection does, and the highlights the views ask for.

#include "typing/murnavelcontroller.h"

#include "dwell/scancontroller.h"
#include "dwell/scansurface.h"
#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "prediction/suggestionrow.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"
#include "typing/controllercustomkeys.h"
#include "typing/murnavelcontroller_p.h"
#include "typing/murnavelnotifications.h"
#include "vocabulary/insertsstore.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace {

const QString dictateChip = QStringLiteral("ai-dictate");
const QString emojiChip = QStringLiteral("ai-emoji");
const QString panelsChip = QStringLiteral("ai-panels");

// The setting as a whole number of passes, truncated toward zero.
qint64 maxCyclesSetting(double value)
{
    // Positive infinity becomes the largest qint64, in effect no limit; negative infinity and NaN
    // become 1, because NaN > 0 is false.
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<qint64>::max() : 1;
    // Clamping first keeps the cast defined, since converting a double outside the qint64 range is
    // undefined behaviour. Fractions drop toward zero: 2.9 gives 2 and -2.9 gives -2.
    constexpr double limit = 1e15;
    return qint64(std::trunc(std::clamp(value, -limit, limit)));
}

} // namespace

struct MurnavelController::ScanState
{
    // Not owned here: the controller is a QObject child of MurnavelController, which deletes it.
    ScanController* controller = nullptr;
    // The layout that group and item numbers refer to. Selection and highlights both read it, so
    // they agree on what a position means.
    ScanSurface surface;
    // True while a queued rebuild is waiting, so that a burst of changes leads to one rebuild.
    bool rebuildPending = false;
};

// Must run before any other scan method, since they use m_scan without checking it. It also needs
// the preferences, the inserts and the custom panel store to be in place; only predictions may be
// missing.
void MurnavelController::installScanning()
{
    m_scan = std::make_shared<ScanState>();
    m_scan->controller = new ScanController(this);
    // The relays are stored in d so that they outlive this method.
    const auto follow = [this](QObject* source, std::function<void()> handler) {
        d->relays.push_back(std::make_unique<ChangeRelay>(source, std::move(handler)));
    };
    // Every step repaints the highlights.
    follow(m_scan->controller, [this] { Q_EMIT changed(); });
    // What the window shows changed: rebuild once the new values are in place.
    const auto rebuildLater = [this] { scheduleScanRebuild(); };
    if (m_services.predictions)
        follow(m_services.predictions->changeSource(), rebuildLater);
    follow(m_services.inserts, rebuildLater);
    follow(m_preferences.get(), rebuildLater);
    follow(m_services.customPanels, rebuildLater);
    follow(&floatingPanels(), rebuildLater);
    // Built directly rather than queued, so the surface and the callbacks are ready when this
    // returns.
    rebuildScanSurface();
}

void MurnavelController::scheduleScanRebuild()
{
    if (m_scan->rebuildPending)
        return;
    // The flag is cleared before the rebuild starts, so a change raised during it can queue
    // another. With this as the context object, Qt drops the queued call if the controller is
    // destroyed first.
    m_scan->rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scan->rebuildPending = false;
            rebuildScanSurface();
        },
        Qt::QueuedConnection);
}

ScanController& MurnavelController::scan()
{
    return *m_scan->controller;
}

const ScanSurface& MurnavelController::scanSurface() const
{
    return m_scan->surface;
}

// Brings the scan in line with the settings and starts or stops it. Interval and cycle limit are
// set before start(), so a new scan begins with the current values.
void MurnavelController::applyScanPreferences()
{
    ScanController& scan = *m_scan->controller;
    scan.intervalMs = m_preferences->scanIntervalMs();
    scan.maxCycles = maxCyclesSetting(m_preferences->scanMaxCycles());
    if (!m_preferences->scanModeEnabled())
        scan.stop();
    else if (scan.phase() == ScanController::Phase::idle)
        scan.start();   // a running scan keeps its place and its timer
}

// The order matters: a chip's place in this list is its item number in the toolbar group, and
// isScanHighlighted looks the number up in the same list. Panels goes last, so hiding it does not
// shift the others.
QStringList MurnavelController::scanToolbarIDs() const
{
    QStringList ids{dictateChip, emojiChip};
    if (m_preferences->showPanelsButton() && !m_customKeys->coordinator.listedPanelIDs().isEmpty())
        ids.append(panelsChip);
    return ids;
}

// Groups for the open floating page, with its navigation controls always first; a closed page has
// no groups. A stack of two or more gives Back and Keyboard, a stack of one gives Keyboard alone,
// as there is nothing to go back to.
QList<QList<ScanTarget>> MurnavelController::floatingScanGroups(const PanelNavigator& navigator,
                                                                const PanelCollection& collection)
{
    if (navigator.stack.isEmpty())
        return {};
    QList<QList<ScanTarget>> groups;
    if (navigator.stack.size() > 1)
        groups.append({ScanTarget::floatingControl(FloatingControl::back()),
                       ScanTarget::floatingControl(FloatingControl::keyboard())});
    else
        groups.append({ScanTarget::floatingControl(FloatingControl::keyboard())});

    const PanelNavigator::Route& top = navigator.stack.last();
    if (std::holds_alternative<PanelNavigator::List>(top)) {
        QList<ScanTarget> rows;
        // Panels left out of the list get no target, so the scan cannot stop on something that is
        // not shown. All listed panels share one group.
        for (const CustomPanel& panel : collection.floatingPanels())
            if (panel.showInList)
                rows.append(ScanTarget::floatingControl(FloatingControl::openPanel(panel.id)));
        if (!rows.isEmpty())
            groups.append(rows);
        return groups;
    }
    // If the panel is no longer in the collection, the page keeps its control group, and the user
    // can still leave it by scanning.
    if (const CustomPanel* panel = collection.panel(std::get<QUuid>(top))) {
        for (const QList<QUuid>& row : panel->scanRows()) {
            QList<ScanTarget> keys;
            for (const QUuid& id : row)
                keys.append(ScanTarget::customKey(id));
            groups.append(keys);   // an empty row is dropped by the surface
        }
    }
    return groups;
}

// Collects what is on screen into a new surface, stores it and points the scan controller at it.
// It runs on every followed change, so it must not disturb a running scan when nothing has moved.
void MurnavelController::rebuildScanSurface()
{
    const qint64 suggestionCount = currentSuggestionRowItems().size();
    const FloatingPanelsCoordinator& coordinator = m_customKeys->coordinator;
    const PanelNavigator& navigator = coordinator.navigator();
    const PanelCollection collection = m_services.customPanels->collection();

    // An open floating page takes the keyboard's place: its keys and strip are not scanned.
    QList<qint64> keyRows;
    QList<QList<QUuid>> stripRows;
    if (navigator.stack.isEmpty()) {
        for (const KeyRow& row : m_preferences->activeLayout()->rows())
            keyRows.append(row.size());
        if (!collection.panels.isEmpty())
            stripRows = collection.panels.first().scanRows();   // the store keeps the strip first
    }
    ScanSurface next(suggestionCount, scanToolbarIDs(), keyRows, stripRows, floatingScanGroups(navigator, collection));
    // Compared before the move below, which replaces the old surface and empties the new one.
    const bool surfaceChanged = !(next == m_scan->surface);
    m_scan->surface = std::move(next);

    ScanController& scan = *m_scan->controller;
    scan.rowCount = m_scan->surface.groups.size();
    // Both read the surface stored when they run, not the one of this rebuild.
    const QPointer<MurnavelController> self(this);
    // The QPointer covers a callback that runs after the controller is gone: it then reports no
    // items or does nothing.
    scan.columnsAt = [self](qint64 group) -> qint64 { return self ? self->m_scan->surface.itemCount(group) : 0; };
    scan.onSelectKey = [self](qint64 group, qint64 item) {
        if (!self)
            return;
        // A position without a target is ignored. The layout rows are fetched at the moment of
        // selection, so the key comes from the active layout.
        if (const auto target = self->m_scan->surface.target(group, item))
            self->activateScanTarget(*target, self->m_preferences->activeLayout()->rows());
    };
    // The preferences are followed too, so a changed interval or limit reaches a running scan
    // here. Starting and stopping is left to applyScanPreferences.
    scan.intervalMs = m_preferences->scanIntervalMs();
    scan.maxCycles = maxCyclesSetting(m_preferences->scanMaxCycles());
    // An unchanged surface keeps the scan's place. The surface is given only the number of
    // suggestions, so new words in the same number of slots do not send the scan back to the
    // beginning.
    if (surfaceChanged)
        scan.resetPosition();
}

// Does for a scanned target what a tap on it would do, by calling the matching handler for its
// kind. A target that no longer fits the current rows or suggestions is dropped silently.
void MurnavelController::activateScanTarget(const ScanTarget& target, const QList<KeyRow>& layoutRows)
{
    FloatingPanelsCoordinator& coordinator = m_customKeys->coordinator;
    std::visit(
        [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ScanTarget::Suggestion>) {
                const QList<SuggestionRowItem> items = currentSuggestionRowItems();
                // The list is read afresh, while the surface may lag until its queued rebuild. If
                // there were five suggestions and now there are three, index 4 is ignored.
                if (t.index < 0 || t.index >= items.size())
                    return;
                const SuggestionRowItem& item = items.at(t.index);
                switch (item.kind()) {
                case SuggestionRowItem::Kind::correction: acceptWord(item.candidate().correction, true); break;
                case SuggestionRowItem::Kind::insert: acceptInsert(item.textInsert()); break;
                case SuggestionRowItem::Kind::word: acceptWord(formattedSuggestion(item.text()), false); break;
                }
            } else if constexpr (std::is_same_v<T, ScanTarget::Toolbar>) {
                if (t.id == dictateChip) {
                    // An optional callback: when none is set, selecting the chip does nothing.
                    if (scanDictationToggle)
                        scanDictationToggle();
                } else if (t.id == emojiChip) {
                    NotificationCenter::defaultCenter().post(MurnavelNotification::toggleEmojiPicker());
                } else if (t.id == panelsChip) {
                    coordinator.toggle();
                }
            } else if constexpr (std::is_same_v<T, ScanTarget::Key>) {
                // Row and column come from the stored surface and may not fit the rows passed in
                // after a layout switch, so both are checked before at().
                if (t.row >= 0 && t.row < layoutRows.size() && t.column >= 0 && t.column < layoutRows.at(t.row).size())
                    handleKeyTap(layoutRows.at(t.row).at(t.column));
            } else if constexpr (std::is_same_v<T, ScanTarget::CustomKey>) {
                runCustomKey(t.id);
            } else if constexpr (std::is_same_v<T, FloatingControl>) {
                std::visit(
                    [&](const auto& c) {
                        using C = std::decay_t<decltype(c)>;
                        // OpenPanel and Back are handled by name; the Keyboard control falls to
                        // the last branch and closes the floating page.
                        if constexpr (std::is_same_v<C, FloatingControl::OpenPanel>)
                            (void)coordinator.open(c.id);
                        else if constexpr (std::is_same_v<C, FloatingControl::Back>)
                            (void)coordinator.goBack();
                        else
                            coordinator.close();
                    },
                    t.kind);
            } else {
                // A target of any other kind ends the scan.
                m_scan->controller->stop();
            }
        },
        target.kind);
}

// The shared test behind the highlight queries. A nullopt group means the row is not on the
// surface, and then nothing in it lights up.
bool MurnavelController::scanHighlightAt(const std::optional<qint64>& group, qint64 item) const
{
    return m_preferences->scanModeEnabled() && group && m_scan->controller->isHighlighted(*group, item);
}

bool MurnavelController::isScanHighlighted(int keyRow, int column) const
{
    // Maps a keyboard row to its scan group, as the two numbers differ once other groups come
    // first. While a floating page is open no key rows are passed to the surface.
    const auto& rows = m_scan->surface.keyRowGroups;
    if (keyRow < 0 || keyRow >= rows.size())
        return false;
    return scanHighlightAt(rows.at(keyRow), column);
}

bool MurnavelController::isScanHighlighted(const QString& toolbarID) const
{
    if (!m_preferences->scanModeEnabled() || !m_scan->surface.toolbarGroup)
        return false;
    // indexOf gives -1 for a chip that is not offered now, for example Panels with no listed
    // panel, and that is never highlighted.
    const qsizetype index = scanToolbarIDs().indexOf(toolbarID);
    return index >= 0 && scanHighlightAt(m_scan->surface.toolbarGroup, index);
}

bool MurnavelController::isScanHighlightedSuggestion(int index) const
{
    return scanHighlightAt(m_scan->surface.suggestionGroup, index);
}

bool MurnavelController::isScanHighlightedCustomKey(const QUuid& id) const
{
    // Found by identity rather than by row and column, so a view needs no knowledge of the
    // surface. A key that is not on it gives false.
    const auto at = m_scan->surface.position(ScanTarget::customKey(id));
    return at && scanHighlightAt(at->group, at->item);
}

bool MurnavelController::isScanHighlighted(const FloatingControl& control) const
{
    const auto at = m_scan->surface.position(ScanTarget::floatingControl(control));
    return at && scanHighlightAt(at->group, at->item);
}
