/*
 * Keeps the editor's collection together with its selection, entered group, message, clipboard and
 * history. An edit hands a step to apply(), which runs it on a copy and then commits or refuses
 * the whole; undo() and redo() go around apply() and put a stored collection back through
 * restore(). The setters emit their own signal and then changed(). Selected key ids are turned
 * into units against the shown panel and the scope at each read, so a change of panel or scope
 * gives the same ids another meaning.
 */
#include "panels/paneleditormodel.h"

#include "settings/graphemes.h"

#include <QHash>

#include <utility>

PanelEditorModel::PanelEditorModel(PanelCollection initial, SaveFunction save, QObject* parent)
    : QObject(parent)
    , m_collection(std::move(initial))
    , m_save(std::move(save))
{
    // The assertion is gone in release builds, so the test below keeps first() off an empty list
    // there; selectedPanel() still needs at least one panel.
    Q_ASSERT(!m_collection.panels.isEmpty());
    if (!m_collection.panels.isEmpty())
        m_selectedPanelID = m_collection.panels.first().id;
}

// MARK: - Plain state

void PanelEditorModel::setSelection(const QSet<QUuid>& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setScope(const std::optional<QUuid>& scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setMultiSelect(bool on)
{
    if (m_multiSelect == on)
        return;
    m_multiSelect = on;
    Q_EMIT multiSelectChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setDragOffset(QSizeF offset)
{
    if (m_dragOffset == offset)
        return;
    m_dragOffset = offset;
    Q_EMIT dragOffsetChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setCollection(const PanelCollection& collection)
{
    // There is no comparison here, unlike in the other setters: apply() has already found a
    // difference before it calls this. References and pointers into the old collection end with
    // this assignment.
    m_collection = collection;
    Q_EMIT collectionChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setSelectedPanelID(const QUuid& id)
{
    if (m_selectedPanelID == id)
        return;
    m_selectedPanelID = id;
    Q_EMIT selectedPanelIDChanged();
    Q_EMIT changed();
}

void PanelEditorModel::setErrorMessage(const std::optional<QString>& message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
    Q_EMIT changed();
}

// MARK: - Derived

const CustomPanel& PanelEditorModel::selectedPanel() const
{
    // The result refers into m_collection, so it must not be kept across an edit, undo or redo.
    if (const CustomPanel* panel = m_collection.panel(m_selectedPanelID))
        return *panel;
    return m_collection.panels.first();
}

QSet<PanelUnit> PanelEditorModel::selectedUnits() const
{
    const CustomPanel& panel = selectedPanel();
    QSet<PanelUnit> units;
    // Keys of one group fall together in the set: three selected keys of the same top-level group
    // give one unit, and selectedGroup() then finds that group.
    for (const QUuid& id : m_selection)
        if (const std::optional<PanelUnit> unit = panel.unitOfButton(id, m_scope))
            units.insert(*unit);
    return units;
}

std::optional<PanelGroup> PanelEditorModel::selectedGroup() const
{
    const QSet<PanelUnit> units = selectedUnits();
    if (units.size() != 1 || units.begin()->kind != PanelUnit::Kind::group)
        return std::nullopt;
    if (const PanelGroup* group = selectedPanel().group(units.begin()->id))
        return *group;
    return std::nullopt;
}

QSet<QUuid> PanelEditorModel::selectedGroupIDs() const
{
    QSet<QUuid> ids;
    for (const PanelUnit& unit : selectedUnits())
        if (unit.kind == PanelUnit::Kind::group)
            ids.insert(unit.id);
    return ids;
}

std::optional<PanelButton> PanelEditorModel::singleSelectedButton() const
{
    if (m_selection.size() != 1)
        return std::nullopt;
    if (const PanelButton* button = selectedPanel().button(*m_selection.begin()))
        return *button;
    return std::nullopt;
}

QList<QList<QUuid>> PanelEditorModel::arrangeItems() const
{
    const CustomPanel& panel = selectedPanel();
    QSet<PanelUnit> seen;
    QList<QList<QUuid>> items;
    for (const PanelButton& b : panel.buttons) {
        if (!m_selection.contains(b.id))
            continue;
        const std::optional<PanelUnit> unit = panel.unitOfButton(b.id, m_scope);
        if (!unit || seen.contains(*unit))
            continue;
        seen.insert(*unit);
        // The item takes all keys of the unit, even if only some are selected, so a group moves
        // whole. Further selected keys of the same unit are skipped through seen.
        items.append(panel.keyIDs(*unit));
    }
    return items;
}

QSet<QUuid> PanelEditorModel::keysOf(const PanelUnit& unit) const
{
    const QList<QUuid> ids = selectedPanel().keyIDs(unit);
    return QSet<QUuid>(ids.begin(), ids.end());
}

// MARK: - The edit funnel

bool PanelEditorModel::apply(const Step& step)
{
    // The step is run before this function returns and is not kept, which lets the edits capture
    // their arguments by reference.
    PanelCollection working = m_collection;
    if (const PanelEditStatus error = step(working)) {
        setErrorMessage(description(*error));
        return false;
    }
    setErrorMessage(std::nullopt);
    if (working == m_collection)
        return true;
    // The old collection has to be pushed before setCollection() overwrites it. Beyond 50 entries
    // the oldest goes, so after 51 edits the state before the first one can no longer be reached.
    m_undoStack.append(m_collection);
    while (m_undoStack.size() > maxUndoSteps)
        m_undoStack.removeFirst();
    // The undone states followed from the collection that this edit has just replaced, so they
    // can't be redone on top of it.
    m_redoStack.clear();
    setCollection(working);
    if (m_save)
        m_save(m_collection);
    return true;
}

void PanelEditorModel::restore(const PanelCollection& entry)
{
    // The panel ids from before the change show which panel comes back, as when a removal is
    // undone or an added panel is redone. That panel is then shown, with nothing selected.
    QSet<QUuid> before;
    for (const CustomPanel& p : m_collection.panels)
        before.insert(p.id);
    setCollection(entry);
    if (m_save)
        m_save(m_collection);
    for (const CustomPanel& p : m_collection.panels) {
        if (!before.contains(p.id)) {
            selectPanel(p.id);
            return;
        }
    }
    pruneSelection();
}

void PanelEditorModel::pruneSelection()
{
    // The panel is settled first, because the scope and the selection below are checked against
    // selectedPanel().
    if (!m_collection.panel(m_selectedPanelID))
        setSelectedPanelID(m_collection.panels.first().id);
    const CustomPanel& panel = selectedPanel();
    if (m_scope && !panel.group(*m_scope))
        setScope(std::nullopt);
    QSet<QUuid> kept;
    for (const QUuid& id : std::as_const(m_selection))
        if (panel.button(id))
            kept.insert(id);
    setSelection(kept);
}

// MARK: - Edits

void PanelEditorModel::addButton()
{
    apply([this](PanelCollection& c) -> PanelEditStatus {
        const PanelEditResult<QUuid> made = PanelEdits::addButton(m_selectedPanelID, c);
        if (!made.ok())
            return made.error();
        // This runs inside the step, so selectionChanged comes before collectionChanged, and the
        // new id has no unit until apply() publishes the copy.
        setSelection({made.value()});
        return std::nullopt;
    });
}

void PanelEditorModel::deleteSelection()
{
    if (m_selection.isEmpty())
        return;
    const QSet<QUuid> doomed = m_selection;
    apply([&doomed](PanelCollection& c) -> PanelEditStatus {
        PanelEdits::removeButtons(doomed, c);
        return std::nullopt;
    });
    // apply() doesn't prune the selection, so the ids of the removed keys are dropped here.
    setSelection({});
}

void PanelEditorModel::duplicateSelection()
{
    if (m_selection.isEmpty())
        return;
    apply([this](PanelCollection& c) -> PanelEditStatus {
        const PanelEditResult<QList<QUuid>> copies = PanelEdits::duplicateButtons(m_selection, c);
        if (!copies.ok())
            return copies.error();
        // The copies take over the selection, so a following nudge moves them and not the
        // originals.
        setSelection(QSet<QUuid>(copies.value().begin(), copies.value().end()));
        return std::nullopt;
    });
}

void PanelEditorModel::paste()
{
    if (m_clipboard.isEmpty())
        return;
    apply([this](PanelCollection& c) -> PanelEditStatus {
        // The keys go to the panel selected now, which may differ from the one they were copied
        // from. The clipboard stays filled for another paste.
        const PanelEditResult<QList<QUuid>> copies = PanelEdits::pasteButtons(m_clipboard, m_selectedPanelID, c);
        if (!copies.ok())
            return copies.error();
        setSelection(QSet<QUuid>(copies.value().begin(), copies.value().end()));
        return std::nullopt;
    });
}

void PanelEditorModel::nudge(qint64 dx, qint64 dy)
{
    apply([this, dx, dy](PanelCollection& c) -> PanelEditStatus {
        PanelEdits::nudge(m_selection, dx, dy, c);
        return std::nullopt;
    });
}

void PanelEditorModel::resize(const QUuid& buttonID, qint64 width, qint64 height)
{
    apply([&](PanelCollection& c) { return PanelEdits::resizeButton(buttonID, width, height, c); });
}

void PanelEditorModel::setFrame(const QUuid& buttonID, const GridRect& frame)
{
    apply([&](PanelCollection& c) { return PanelEdits::setFrame(buttonID, frame, c); });
}

void PanelEditorModel::setStyle(const PanelButtonStyle& style, const QUuid& buttonID)
{
    apply([&](PanelCollection& c) -> PanelEditStatus {
        // Exactly 40 characters pass and 41 are refused, before PanelEdits sees the style.
        if (Graphemes::count(style.name) > PanelEditLimits::maxNameLength)
            return PanelEditError::nameTooLong;
        return PanelEdits::setStyle(style, buttonID, c);
    });
}

void PanelEditorModel::setAction(const PanelAction& action, const QUuid& buttonID)
{
    apply([&](PanelCollection& c) -> PanelEditStatus {
        // For other kinds of action the pointer is null and no length is checked.
        const auto* text = std::get_if<PanelActions::EnterText>(&action);
        if (text && Graphemes::count(text->text) > PanelEditLimits::maxTextLength)
            return PanelEditError::textTooLong;
        return PanelEdits::setAction(action, buttonID, c);
    });
}

void PanelEditorModel::groupSelection()
{
    apply([this](PanelCollection& c) -> PanelEditStatus {
        // Only the error is passed on. selectedUnits() reads m_collection, which stays unchanged
        // while the step works on its copy.
        return PanelEdits::groupUnits(selectedUnits(), m_selectedPanelID, m_scope, c).error();
    });
}

void PanelEditorModel::ungroupSelection()
{
    const QSet<QUuid> groups = selectedGroupIDs();
    apply([&groups](PanelCollection& c) -> PanelEditStatus {
        for (const QUuid& id : groups)
            PanelEdits::ungroup(id, c);
        return std::nullopt;
    });
}

void PanelEditorModel::setGroup(const PanelGroup& group)
{
    apply([&](PanelCollection& c) { return PanelEdits::setGroup(group, c); });
}

void PanelEditorModel::align(AlignEdge edge)
{
    // The items come from m_collection, and their ids name the same keys in the copy, which starts
    // out equal to it.
    const QList<QList<QUuid>> items = arrangeItems();
    apply([&](PanelCollection& c) { return PanelArrange::align(items, edge, c); });
}

void PanelEditorModel::distribute(DistributeAxis axis)
{
    const QList<QList<QUuid>> items = arrangeItems();
    apply([&](PanelCollection& c) { return PanelArrange::distribute(items, axis, c); });
}

void PanelEditorModel::sameSize(SameSize size)
{
    const QList<QList<QUuid>> items = arrangeItems();
    apply([&](PanelCollection& c) { return PanelArrange::sameSize(items, size, c); });
}

void PanelEditorModel::addPanel(PanelTemplate panelTemplate)
{
    apply([this, panelTemplate](PanelCollection& c) -> PanelEditStatus {
        const PanelEditResult<QUuid> made = PanelEdits::addPanel(panelTemplate, c);
        if (!made.ok())
            return made.error();
        // Until apply() publishes the copy this id names no panel, and selectedPanel() falls back
        // to the first one. The selection and scope are cleared because they belong to the panel
        // shown before.
        setSelectedPanelID(made.value());
        setSelection({});
        setScope(std::nullopt);
        return std::nullopt;
    });
}

void PanelEditorModel::removeSelectedPanel()
{
    if (selectedPanel().kind != PanelKind::floating)
        return;
    // The id is copied, since a reference into the panel would not outlive the change of
    // collection in apply().
    const QUuid doomed = selectedPanel().id;
    apply([&doomed](PanelCollection& c) { return PanelEdits::removePanel(doomed, c); });
    selectPanel(m_collection.panels.first().id);
}

void PanelEditorModel::renameSelectedPanel(const QString& name)
{
    apply([&](PanelCollection& c) { return PanelEdits::renamePanel(m_selectedPanelID, name, c); });
}

void PanelEditorModel::setShowForApps(const QStringList& bundleIDs)
{
    apply([&](PanelCollection& c) { return PanelEdits::setShowForApps(bundleIDs, m_selectedPanelID, c); });
}

void PanelEditorModel::setShowInList(bool showInList)
{
    apply([&](PanelCollection& c) { return PanelEdits::setShowInList(showInList, m_selectedPanelID, c); });
}

// MARK: - Clipboard, undo and redo

void PanelEditorModel::copySelection()
{
    // Keys are copied by value in panel order, so later edits don't reach them. With nothing
    // selected the clipboard ends up empty.
    m_clipboard.clear();
    for (const PanelButton& b : selectedPanel().buttons)
        if (m_selection.contains(b.id))
            m_clipboard.append(b);
}

void PanelEditorModel::undo()
{
    if (m_undoStack.isEmpty())
        return;
    // The entry is taken out and the current collection stored for redo before restore() replaces
    // it. Going through apply() instead would empty the redo stack.
    const PanelCollection entry = m_undoStack.takeLast();
    m_redoStack.append(m_collection);
    restore(entry);
}

void PanelEditorModel::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const PanelCollection entry = m_redoStack.takeLast();
    m_undoStack.append(m_collection);
    restore(entry);
}

// MARK: - Selection and scope

void PanelEditorModel::select(const QUuid& buttonID, bool extend)
{
    const CustomPanel& panel = selectedPanel();
    // A key outside the entered group has no unit there, so the scope is left and the key looked
    // up again from the top level. An unknown id has no unit there either and leaves the selection
    // as it was.
    if (!panel.unitOfButton(buttonID, m_scope))
        setScope(std::nullopt);
    const std::optional<PanelUnit> unit = panel.unitOfButton(buttonID, m_scope);
    if (!unit)
        return;
    const QSet<QUuid> keys = keysOf(*unit);
    if (!extend && !m_multiSelect) {
        setSelection(keys);
        return;
    }
    // Extending toggles the unit: a fully selected unit leaves, anything else joins.
    QSet<QUuid> next = m_selection;
    // With a group of keys A and B and A and C selected, the first call gives A, B and C, and the
    // next leaves C alone.
    if (m_selection.contains(keys))
        next.subtract(keys);
    else
        next.unite(keys);
    setSelection(next);
}

void PanelEditorModel::selectInBox(const QRectF& box, bool extend)
{
    const CustomPanel& panel = selectedPanel();
    QSet<QUuid> found;
    for (const PanelButton& b : panel.buttons) {
        const QRectF frame(double(b.frame.x), double(b.frame.y), double(b.frame.width), double(b.frame.height));
        // Sharing only an edge is no hit: a key at x 4 with width 4 is missed by a box starting at
        // x 8. A box without width or height hits nothing, which clears the selection unless
        // extending.
        if (!frame.intersects(box))
            continue;
        if (const std::optional<PanelUnit> unit = panel.unitOfButton(b.id, m_scope))
            found.unite(keysOf(*unit));
    }
    if (extend || m_multiSelect)
        found.unite(m_selection);
    setSelection(found);
}

void PanelEditorModel::selectAll()
{
    const CustomPanel& panel = selectedPanel();
    QSet<QUuid> all;
    // Inside an entered group this leaves out the keys that are not in it.
    for (const PanelButton& b : panel.buttons)
        if (panel.unitOfButton(b.id, m_scope))
            all.insert(b.id);
    setSelection(all);
}

void PanelEditorModel::selectPanel(const QUuid& panelID)
{
    setSelectedPanelID(panelID);
    setSelection({});
    setScope(std::nullopt);
}

void PanelEditorModel::selectGroup(const QUuid& groupID)
{
    const CustomPanel& panel = selectedPanel();
    // Under an unrelated scope the group's keys would have no unit, and selectedUnits() would be
    // empty.
    if (m_scope && !panel.ancestryOfGroup(groupID).contains(*m_scope))
        setScope(std::nullopt);
    setSelection(keysOf(PanelUnit::group(groupID)));
}

void PanelEditorModel::enterGroup(const QUuid& buttonID)
{
    const std::optional<PanelUnit> unit = selectedPanel().unitOfButton(buttonID, m_scope);
    if (!unit || unit->kind != PanelUnit::Kind::group)
        return;
    // The scope must change before select(), which then picks the key's unit one level further in;
    // deeper groups take one call per level.
    setScope(unit->id);
    select(buttonID, false);
}

void PanelEditorModel::enterSelectedGroup()
{
    const std::optional<PanelGroup> group = selectedGroup();
    if (!group)
        return;
    setScope(group->id);
    setSelection({});
}

void PanelEditorModel::leaveGroup()
{
    if (!m_scope)
        return;
    // The id is copied because setScope() overwrites m_scope. Leaving goes up one level, to the
    // top if there is no parent, and selects the group just left so that it can be entered again.
    const QUuid left = *m_scope;
    const PanelGroup* group = selectedPanel().group(left);
    setScope(group ? group->parentID : std::nullopt);
    setSelection(keysOf(PanelUnit::group(left)));
}
