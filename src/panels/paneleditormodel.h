#pragma once

#include "panels/panelarrange.h"
#include "panels/panelcollection.h"
#include "panels/paneledits.h"
#include "panels/paneltemplate.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The state of one panel-editor window and the only way the editor changes panels.
//
// It works on its own copy of the collection. Every edit runs one operation of PanelEdits or
// PanelArrange on a working copy: a refused edit shows its message in errorMessage() and
// changes nothing else; an edit that changed the collection pushes the previous one on the
// undo stack (50 at most), empties the redo stack, publishes the copy and hands it to the
// save function at once. An edit that changed nothing records nothing and saves nothing, but
// still clears the message. What the save function makes of a collection never flows back.
//
// Selection holds key ids only. What a key stands for depends on the entered group (scope):
// at the top level a grouped key stands for its outermost group, inside a group for the child
// group holding it, or for itself (CustomPanel::unitOfButton). Stale ids are tolerated
// everywhere: they simply have no unit.
//
// The collection must hold at least one panel (the store always gives the keyboard strip,
// which cannot be removed). Main thread only.
class PanelEditorModel : public QObject
{
    Q_OBJECT
public:
    using SaveFunction = std::function<void(const PanelCollection&)>;
    static constexpr qsizetype maxUndoSteps = 50;

    PanelEditorModel(PanelCollection initial, SaveFunction save, QObject* parent = nullptr);

    // Stored state.
    [[nodiscard]] const PanelCollection& collection() const { return m_collection; }
    [[nodiscard]] const QUuid& selectedPanelID() const { return m_selectedPanelID; }
    [[nodiscard]] const QSet<QUuid>& selection() const { return m_selection; }
    [[nodiscard]] const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool multiSelect() const { return m_multiSelect; }
    [[nodiscard]] const std::optional<QUuid>& scope() const { return m_scope; }
    // The live offset of a key drag on the canvas, in points; zero when none is under way.
    [[nodiscard]] QSizeF dragOffset() const { return m_dragOffset; }

    // Written directly by the views; none of these is an edit (no undo, no save).
    void setSelection(const QSet<QUuid>& selection);
    void setScope(const std::optional<QUuid>& scope);
    void setMultiSelect(bool on);
    void setDragOffset(QSizeF offset);

    // Derived, computed on every read.
    // The selected panel, or the first panel when that id names none.
    [[nodiscard]] const CustomPanel& selectedPanel() const;
    [[nodiscard]] QSet<PanelUnit> selectedUnits() const;
    // The one selected unit when it is a group.
    [[nodiscard]] std::optional<PanelGroup> selectedGroup() const;
    [[nodiscard]] QSet<QUuid> selectedGroupIDs() const;
    // The key when exactly one id is selected and the shown panel has it.
    [[nodiscard]] std::optional<PanelButton> singleSelectedButton() const;
    [[nodiscard]] bool canEnterGroup() const { return selectedGroup().has_value(); }
    [[nodiscard]] bool canLeaveGroup() const { return m_scope.has_value(); }
    [[nodiscard]] bool canUndo() const { return !m_undoStack.isEmpty(); }
    [[nodiscard]] bool canRedo() const { return !m_redoStack.isEmpty(); }
    // One item per selected unit (its key ids), ordered by the unit's first key on the panel,
    // so arranging gives the same result however the selection was made.
    [[nodiscard]] QList<QList<QUuid>> arrangeItems() const;

    // Edits.
    void addButton();
    void deleteSelection();
    void duplicateSelection();
    void paste();
    void nudge(qint64 dx, qint64 dy);
    void resize(const QUuid& buttonID, qint64 width, qint64 height);
    void setFrame(const QUuid& buttonID, const GridRect& frame);
    void setStyle(const PanelButtonStyle& style, const QUuid& buttonID);
    void setAction(const PanelAction& action, const QUuid& buttonID);
    void groupSelection();
    void ungroupSelection();
    void setGroup(const PanelGroup& group);
    void align(AlignEdge edge);
    void distribute(DistributeAxis axis);
    void sameSize(SameSize size);
    void addPanel(PanelTemplate panelTemplate);
    void removeSelectedPanel();
    void renameSelectedPanel(const QString& name);
    void setShowForApps(const QStringList& bundleIDs);
    void setShowInList(bool showInList);

    // The model's own clipboard (never the system's); not an edit.
    void copySelection();
    void undo();
    void redo();

    // Selection and group scope; none of these changes the collection or the message.
    void select(const QUuid& buttonID, bool extend);
    // A rubber band in grid units: every unit with a key touching the box; never deselects
    // when extending.
    void selectInBox(const QRectF& box, bool extend);
    void selectAll();
    void selectPanel(const QUuid& panelID);
    void selectGroup(const QUuid& groupID);
    void enterGroup(const QUuid& buttonID);
    void enterSelectedGroup();
    void leaveGroup();

Q_SIGNALS:
    void collectionChanged();
    void selectedPanelIDChanged();
    void selectionChanged();
    void errorMessageChanged();
    void multiSelectChanged();
    void scopeChanged();
    void dragOffsetChanged();
    // After any of the above: views that draw from several of them repaint on this one.
    void changed();

private:
    using Step = std::function<PanelEditStatus(PanelCollection&)>;

    // Runs the step on a working copy; true when it succeeded (changed or not).
    bool apply(const Step& step);
    void restore(const PanelCollection& entry);
    void pruneSelection();
    void setCollection(const PanelCollection& collection);
    void setSelectedPanelID(const QUuid& id);
    void setErrorMessage(const std::optional<QString>& message);
    [[nodiscard]] QSet<QUuid> keysOf(const PanelUnit& unit) const;

    PanelCollection m_collection;
    QUuid m_selectedPanelID;
    QSet<QUuid> m_selection;
    std::optional<QString> m_errorMessage;
    bool m_multiSelect = false;
    std::optional<QUuid> m_scope;
    QSizeF m_dragOffset{0, 0};
    SaveFunction m_save;
    QList<PanelCollection> m_undoStack;
    QList<PanelCollection> m_redoStack;
    QList<PanelButton> m_clipboard;
};
