/*
 * Builds the editor window from a toolbar, the panel list, the canvas and an inspector column, and
 * keeps the toolbar in step with the model. Most buttons call the model directly, and its changed
 * signal brings control back to refresh, which recomputes the status line and the buttons' states.
 * Column widths take another path: a drag writes the width to the defaults and applyWidths reads
 * it back. Whether the inspector is shown and whether a save failed are kept in the view itself,
 * so the code that changes them calls refresh on its own.
 */
#include "paneleditor/paneleditorview.h"

#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"
#include "paneleditor/addpanelpopup.h"
#include "paneleditor/columnresizehandle.h"
#include "paneleditor/panelcanvasview.h"
#include "paneleditor/paneleditorsidebar.h"
#include "paneleditor/roundtoolbarbutton.h"
#include "panels/paneleditormodel.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Limits in points for the two side columns, applied whenever a stored width is used.
constexpr double sidebarMin = 150;
constexpr double sidebarMax = 400;
constexpr double inspectorMin = 350;
constexpr double inspectorMax = 600;

// A horizontal line is 1 point high and takes whatever width its layout gives; a vertical one is
// fixed at 1 by 44, so it does not stretch with the toolbar.
QWidget* line(Qt::Orientation orientation, QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setAutoFillBackground(true);
    QPalette pal = divider->palette();
    pal.setColor(QPalette::Window, HubDesignTokens::borderLight());
    divider->setPalette(pal);
    if (orientation == Qt::Horizontal)
        divider->setFixedHeight(1);
    else
        divider->setFixedSize(1, 44);
    return divider;
}

// Both steps are needed: a plain child widget paints no background until the flag is set, and the
// flag then fills it with the palette's Window colour.
void fill(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

} // namespace

PanelEditorView::PanelEditorView(PanelEditorModel& model, const UserPreferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("panel-editor-root"));
    fill(this, HubDesignTokens::canvas());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The toolbar has to exist before refresh runs at the end of the constructor, as refresh uses
    // the status label and the buttons made there.
    root->addWidget(makeToolbar());
    root->addWidget(line(Qt::Horizontal, this));

    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_sidebar = new PanelEditorSidebar(model, this);
    m_canvas = new PanelCanvasView(model, preferences, this);
    m_inspectorColumn = new QWidget(this);
    m_inspectorColumn->setObjectName(QStringLiteral("panel-editor-inspector-column"));
    auto* inspectorLayout = new QVBoxLayout(m_inspectorColumn);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);

    // Makes a function that stores a width under the given key. The key is captured as a view that
    // does not own its text, which holds for the two static literals used here; a string built at
    // run time would be gone by the time of the drag.
    const auto writer = [](QStringView key) {
        return [key](double width) { platform::service<DefaultsStore>().setValue(key.toString(), width); };
    };
    // The handle keeps no width for the view: it gets one function that reads the stored width,
    // one that writes it and one that clamps it, so the defaults hold the value in force.
    m_sidebarHandle = new ColumnResizeHandle(
        ColumnResizeHandle::Side::right, [this] { return storedWidth(sidebarWidthKey, defaultSidebarWidth); },
        [this, write = writer(sidebarWidthKey)](double w) {
            // Written first, because applyWidths reads the stored value back; the other way round
            // the column would trail the drag by one step.
            write(w);
            applyWidths();
        },
        &PanelEditorView::clampedSidebarWidth, this);
    m_inspectorHandle = new ColumnResizeHandle(
        ColumnResizeHandle::Side::left, [this] { return storedWidth(inspectorWidthKey, defaultInspectorWidth); },
        [this, write = writer(inspectorWidthKey)](double w) {
            write(w);
            applyWidths();
        },
        &PanelEditorView::clampedInspectorWidth, this);
    m_sidebarHandle->setObjectName(QStringLiteral("panel-editor-sidebar-handle"));
    m_inspectorHandle->setObjectName(QStringLiteral("panel-editor-inspector-handle"));

    columns->addWidget(m_sidebar);
    columns->addWidget(m_sidebarHandle);
    // The only column with a stretch factor, so it takes the width that the two fixed columns and
    // their handles leave.
    columns->addWidget(m_canvas, 1);
    columns->addWidget(m_inspectorHandle);
    columns->addWidget(m_inspectorColumn);
    root->addLayout(columns, 1);

    m_addPanel = new AddPanelPopup(model, this);
    connect(&model, &PanelEditorModel::changed, this, &PanelEditorView::refresh);
    // Neither call waits for a signal: the stored widths and the model's present state have to
    // show from the start.
    applyWidths();
    refresh();
}

// Builds the bar from left to right; the order of the calls is the order on screen. The bar's
// layout is installed before the first addButton, which looks it up through the parent.
QWidget* PanelEditorView::makeToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("panel-editor-toolbar"));
    fill(bar, HubDesignTokens::surface());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);

    auto* titleBlock = new QWidget(bar);
    titleBlock->setMaximumWidth(260);
    auto* titleColumn = new QVBoxLayout(titleBlock);
    titleColumn->setContentsMargins(0, 6, 0, 0);
    titleColumn->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Murnavel Panels"), titleBlock);
    title->setFont(hubFont(15, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, HubDesignTokens::ink());
    title->setPalette(titlePalette);
    m_status = new QLabel(titleBlock);
    m_status->setObjectName(QStringLiteral("panel-editor-status"));
    m_status->setFont(hubFont(12));
    m_status->setWordWrap(true);
    // Room for two wrapped lines, so that a long error cannot make the toolbar grow. Measured
    // after the font is set: a line spacing of 15 gives 32 points.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2 + 2);
    titleColumn->addWidget(title);
    titleColumn->addWidget(m_status);
    titleColumn->addStretch(1);
    // Takes up to 260 points of the room the buttons leave.
    titleBlock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(titleBlock, 1, Qt::AlignTop);
    row->addStretch(1);
    row->addSpacing(8);

    RoundToolbarButton* undo = addButton(bar, QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"));
    connect(undo, &QAbstractButton::clicked, &m_model, &PanelEditorModel::undo);
    RoundToolbarButton* redo = addButton(bar, QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"));
    connect(redo, &QAbstractButton::clicked, &m_model, &PanelEditorModel::redo);
    RoundToolbarButton* addPanel = addButton(bar, QStringLiteral("Add Panel"), QStringLiteral("plus"));
    // The popup is looked up at the click, not here: m_addPanel is still null while the toolbar is
    // being built.
    connect(addPanel, &QAbstractButton::clicked, this, [this, addPanel] { m_addPanel->popUp(addPanel); });
    RoundToolbarButton* removePanel = addButton(bar, QStringLiteral("Remove Panel"), QStringLiteral("minus"));
    connect(removePanel, &QAbstractButton::clicked, &m_model, &PanelEditorModel::removeSelectedPanel);
    auto* divider = line(Qt::Vertical, bar);
    row->addSpacing(4);
    row->addWidget(divider, 0, Qt::AlignTop);
    row->addSpacing(4);
    RoundToolbarButton* addKey = addButton(bar, QStringLiteral("Add Button"), QStringLiteral("plus.square"));
    connect(addKey, &QAbstractButton::clicked, &m_model, &PanelEditorModel::addButton);
    RoundToolbarButton* remove = addButton(bar, QStringLiteral("Delete"), QStringLiteral("trash"));
    connect(remove, &QAbstractButton::clicked, &m_model, &PanelEditorModel::deleteSelection);
    RoundToolbarButton* group = addButton(bar, QStringLiteral("Group"), QStringLiteral("square.on.square.dashed"));
    connect(group, &QAbstractButton::clicked, &m_model, &PanelEditorModel::groupSelection);
    RoundToolbarButton* ungroup = addButton(bar, QStringLiteral("Ungroup"), QStringLiteral("square.dashed"));
    connect(ungroup, &QAbstractButton::clicked, &m_model, &PanelEditorModel::ungroupSelection);
    m_groupSlot = addButton(bar, QStringLiteral("Enter Group"), QStringLiteral("arrow.down.right.square"));
    // One button serves two actions, and its current title decides which. The text compared here
    // must therefore match the one refresh sets, or the button would try to enter a group instead
    // of leaving it.
    connect(m_groupSlot, &QAbstractButton::clicked, this, [this] {
        if (m_groupSlot->title() == u"Leave Group")
            m_model.leaveGroup();
        else
            m_model.enterSelectedGroup();
    });
    RoundToolbarButton* selectAll = addButton(bar, QStringLiteral("Select All"), QStringLiteral("checkmark.rectangle.stack"));
    connect(selectAll, &QAbstractButton::clicked, &m_model, &PanelEditorModel::selectAll);
    RoundToolbarButton* several = addButton(bar, QStringLiteral("Select Several"), QStringLiteral("checklist"));
    // Repeats the title and symbol to add the help text. Refresh changes only this button's on
    // state, so the text given here stays.
    several->setLook(QStringLiteral("Select Several"), QStringLiteral("checklist"),
                     QStringLiteral("When on, each key you pick is added to the selection"));
    // Only the model's flag is flipped; the button's own on state follows in refresh.
    connect(several, &QAbstractButton::clicked, this, [this] { m_model.setMultiSelect(!m_model.multiSelect()); });
    RoundToolbarButton* inspector = addButton(bar, QStringLiteral("Inspector"), QStringLiteral("info"));
    connect(inspector, &QAbstractButton::clicked, this, [this] {
        // This flag belongs to the view and not the model, so no changed signal follows. The
        // column and the button's on state are updated by hand.
        m_showInspector = !m_showInspector;
        applyWidths();
        refresh();
    });
    return bar;
}

RoundToolbarButton* PanelEditorView::addButton(QWidget* parent, const QString& title, const QString& symbol)
{
    auto* button = new RoundToolbarButton(title, symbol, parent);
    // The cast requires a parent whose layout is a QHBoxLayout, as the toolbar's is.
    static_cast<QHBoxLayout*>(parent->layout())->addWidget(button, 0, Qt::AlignTop);
    m_buttons.append(button);
    return button;
}

// Finds a button by the title it has now, or returns null. The group button changes its title, so
// "Enter Group" finds nothing while it reads "Leave Group"; refresh reaches that one through
// m_groupSlot instead.
RoundToolbarButton* PanelEditorView::toolbarButton(const QString& title) const
{
    for (RoundToolbarButton* b : m_buttons)
        if (b->title() == title)
            return b;
    return nullptr;
}

void PanelEditorView::setInspector(QWidget* inspector)
{
    auto* layout = m_inspectorColumn->layout();
    // Empties the column first. Deleting a layout item does not delete its widget, so the old
    // inspector is released separately, and later, in case one of its own handlers led here. The
    // caller must pass a different widget from the present one, which is about to be deleted; null
    // leaves the column empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (inspector) {
        inspector->setParent(m_inspectorColumn);
        layout->addWidget(inspector);
        inspector->show();
    }
}

void PanelEditorView::setSaveFailed(bool failed)
{
    // Repeated reports of the same result cost no refresh.
    if (m_saveFailed == failed)
        return;
    m_saveFailed = failed;
    refresh();
}

PanelEditorView::Subtitle PanelEditorView::subtitleFor(const std::optional<QString>& errorMessage, bool saveFailed,
                                                       const CustomPanel& panel, const std::optional<QUuid>& scope)
{
    if (errorMessage)
        return {*errorMessage, true};
    // A save that failed is not shown as saved.
    if (saveFailed)
        return {QStringLiteral("Couldn't save panels."), true};
    if (scope) {
        // A scope whose group is not in the panel falls through to the ordinary text. An unnamed
        // group reads "Inside a group. Click empty grid to leave."
        if (const PanelGroup* group = panel.group(*scope)) {
            const QString name = group->name.isEmpty() ? QStringLiteral("a group") : group->name;
            return {QStringLiteral("Inside ") + name + QStringLiteral(". Click empty grid to leave."), false};
        }
    }
    return {QStringLiteral("Edited · saved automatically"), false};
}

PanelEditorView::Subtitle PanelEditorView::subtitle() const
{
    return subtitleFor(m_model.errorMessage(), m_saveFailed, m_model.selectedPanel(), m_model.scope());
}

double PanelEditorView::clampedSidebarWidth(double stored)
{
    // Raises first, then caps: 90 becomes 150, 200 stays and 900 becomes 400.
    return std::min(std::max(stored, sidebarMin), sidebarMax);
}

double PanelEditorView::clampedInspectorWidth(double stored)
{
    // The default of 350 is also the lower limit, so a stored 300 comes out as 350.
    return std::min(std::max(stored, inspectorMin), inspectorMax);
}

double PanelEditorView::storedWidth(QStringView key, double fallback) const
{
    // Tells a missing entry from a stored 0: only the missing one gets the fallback. A value that
    // is not a number converts to 0, which the clamp then raises to the column's minimum.
    const QVariant value = platform::service<DefaultsStore>().object(key.toString());
    return value.isValid() ? value.toDouble() : fallback;
}

void PanelEditorView::applyWidths()
{
    // Clamped on reading, with the stored value left as it is, then rounded because widget widths
    // are whole numbers.
    m_sidebar->setFixedWidth(int(std::round(clampedSidebarWidth(storedWidth(sidebarWidthKey, defaultSidebarWidth)))));
    m_inspectorColumn->setFixedWidth(
        int(std::round(clampedInspectorWidth(storedWidth(inspectorWidthKey, defaultInspectorWidth)))));
    // The handle goes with its column, and the canvas takes over the room. The fixed width is set
    // even while hidden, so the column comes back at its stored size.
    m_inspectorHandle->setVisible(m_showInspector);
    m_inspectorColumn->setVisible(m_showInspector);
}

void PanelEditorView::refresh()
{
    // Recomputes everything from the model on each call and keeps no earlier state to compare
    // with, so it can be called at any time once the toolbar exists.
    const Subtitle status = subtitle();
    m_status->setText(status.text);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, status.isError ? HubDesignTokens::rose() : HubDesignTokens::ink3());
    m_status->setPalette(pal);

    using namespace PanelEditLimits;
    const CustomPanel& panel = m_model.selectedPanel();
    // Strictly less than the limit, so the button goes off as soon as the last free place is
    // taken; its tooltip then gives the reason instead of the title.
    const bool panelRoom = m_model.collection().panels.size() < maxPanels;
    const bool keyRoom = panel.buttons.size() < maxButtons;
    const auto set = [this](const QString& title, bool enabled, std::optional<QString> help = std::nullopt) {
        RoundToolbarButton* b = toolbarButton(title);
        // Used without a null check, so each title passed in must be spelled exactly as in
        // makeToolbar. Without a help text the tooltip goes back to the title, which clears a
        // limit message once there is room again.
        b->setEnabled(enabled);
        b->setToolTip(help.value_or(title));
    };
    set(QStringLiteral("Undo"), m_model.canUndo());
    set(QStringLiteral("Redo"), m_model.canRedo());
    set(QStringLiteral("Add Panel"), panelRoom,
        panelRoom ? std::nullopt : std::optional(description(PanelEditError::panelLimit)));
    set(QStringLiteral("Remove Panel"), panel.kind == PanelKind::floating);
    set(QStringLiteral("Add Button"), keyRoom,
        keyRoom ? std::nullopt : std::optional(description(PanelEditError::buttonLimit)));
    set(QStringLiteral("Delete"), !m_model.selection().isEmpty());
    set(QStringLiteral("Group"), m_model.selectedUnits().size() >= 2);
    set(QStringLiteral("Ungroup"), !m_model.selectedGroupIDs().isEmpty());
    set(QStringLiteral("Select All"), !panel.buttons.isEmpty());

    // Entering wins over leaving: inside a group with another enterable group selected, the button
    // offers to go deeper. With neither possible it stays "Enter Group" but is disabled.
    if (!m_model.canLeaveGroup() || m_model.canEnterGroup()) {
        const QString help = QStringLiteral("Edit the keys inside the selected group (or double-click it)");
        m_groupSlot->setLook(QStringLiteral("Enter Group"), QStringLiteral("arrow.down.right.square"), help);
        m_groupSlot->setEnabled(m_model.canEnterGroup());
    } else {
        // Reached only when there is a group to leave and none to enter, so the button can be
        // enabled without another test.
        m_groupSlot->setLook(QStringLiteral("Leave Group"), QStringLiteral("arrow.up.left.square"));
        m_groupSlot->setEnabled(true);
    }
    // Both toggles show stored state, not their own clicks: the first reads the model's flag, the
    // second the view's.
    toolbarButton(QStringLiteral("Select Several"))->setOn(m_model.multiSelect());
    toolbarButton(QStringLiteral("Inspector"))->setOn(m_showInspector);
}
