/*
 * Builds the inspector controls that act on the selection as a whole and keeps them in step with
 * the model. The arrange block is made once in the constructor, while refresh() has
 * buildGroupBlock() make the group block whenever a group with another id is selected. Clicks and
 * typing go to the model, and refresh() reads the model back into the controls. Since refresh()
 * touches widgets of the arrange block, buildArrangeBlock() must run before the first refresh().
 */
#include "paneleditor/panelarrangesection.h"

#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectorfield.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/inspectortext.h"
#include "paneleditor/keylooksection.h"
#include "panels/paneleditormodel.h"
#include "settings/rawenum.h"

using namespace Qt::StringLiterals;

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Fills rows of three from the list order, so index 4 lands in row 1, column 1. The tiles become
// children of the new box, which then owns and deletes them.
QWidget* tileGrid(const QList<InspectorBigButton*>& tiles, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        tiles[i]->setParent(box);
        grid->addWidget(tiles[i], int(i / 3), int(i % 3));
    }
    // Equal stretch shares spare width evenly between the columns, whatever the length of the
    // titles.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    return box;
}

// Takes the tiles over as tileGrid() does, but keeps them on one line however many there are.
QWidget* tileRow(const QList<InspectorBigButton*>& tiles, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (InspectorBigButton* tile : tiles) {
        tile->setParent(box);
        row->addWidget(tile);
    }
    return box;
}

// The fallback is for the heading alone; the name field stays empty and shows its placeholder.
QString groupTitle(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Group") : name;
}

} // namespace

PanelArrangeSection::PanelArrangeSection(PanelEditorModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    m_arrangeBlock = buildArrangeBlock();
    stack->addWidget(m_arrangeBlock);
    refresh();
}

// Replaces whatever group block exists. The old one is hidden at once but deleted later, because
// refresh() can run inside a signal of one of its own widgets, such as the name field.
void PanelArrangeSection::buildGroupBlock(const QUuid& groupID)
{
    if (m_groupBlock) {
        m_groupBlock->hide();
        m_groupBlock->deleteLater();
    }
    // The two lists run in parallel: refresh() uses m_colorHexes[i] to decide the state of
    // m_colorTiles[i]. They must be cleared and filled together.
    m_colorTiles.clear();
    m_colorHexes.clear();
    m_groupID = groupID;
    m_groupBlock = new QWidget(this);
    auto* rows = new QVBoxLayout(m_groupBlock);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    m_groupTitle = new InspectorSectionTitle(QString(), m_groupBlock);
    rows->addWidget(m_groupTitle);

    // Edits start from the group as the model holds it now, so only the field touched changes.
    auto current = [this]() -> std::optional<PanelGroup> {
        // The group is copied out, so changing it leaves the model alone until setGroup(). An id
        // that the panel no longer holds gives nullopt, and the edit is dropped.
        if (const PanelGroup* group = m_model.selectedPanel().group(*m_groupID))
            return *group;
        return std::nullopt;
    };
    m_groupName = new QLineEdit(m_groupBlock);
    m_groupName->setPlaceholderText(QStringLiteral("Name"));
    m_groupName->setAccessibleName(QStringLiteral("Group name"));
    // textEdited fires for the user's typing but not for setText(), so text set by the program
    // does not come back here as an edit.
    connect(m_groupName, &QLineEdit::textEdited, this, [this, current](const QString& text) {
        if (auto group = current()) {
            group->name = text;
            m_model.setGroup(*group);
        }
        // Brings the heading along with each typed character.
        refresh();
    });
    rows->addWidget(new InspectorField(QStringLiteral("Name"), m_groupName, m_groupBlock));

    for (const auto& swatch : KeyLookSection::swatchPalette()) {
        // The palette entry without a hex becomes "No box"; clicking it stores nullopt, and the
        // canvas then draws neither box nor tag for the group. The hex is captured by value, so
        // the action does not depend on the loop variable.
        auto* tile = new InspectorBigButton(swatch.hex ? swatch.name : QStringLiteral("No box"), std::nullopt, false,
                                            true, u"panel-editor-group-color-"_s + swatch.name,
                                            [this, current, hex = swatch.hex] {
                                                if (auto group = current()) {
                                                    group->colorHex = hex;
                                                    m_model.setGroup(*group);
                                                }
                                            });
        m_colorHexes.append(swatch.hex);
        m_colorTiles.append(tile);
    }
    rows->addWidget(new InspectorField(QStringLiteral("Box color on the keyboard"), tileGrid(m_colorTiles, m_groupBlock),
                                       m_groupBlock));
    rows->addWidget(tileRow({new InspectorBigButton(QStringLiteral("Enter Group"), QStringLiteral("arrow.down.right.square"),
                                                    false, true, QStringLiteral("panel-editor-enter-group"),
                                                    [this] { m_model.enterSelectedGroup(); }),
                             new InspectorBigButton(QStringLiteral("Ungroup"), QStringLiteral("square.dashed"), false,
                                                    true, QStringLiteral("panel-editor-ungroup-group"),
                                                    [this] { m_model.ungroupSelection(); })},
                            m_groupBlock));
    // Index 0 puts the group block above the arrange block. The cast holds because the constructor
    // installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_groupBlock);
}

// The actions here call the model without checking how much is selected; refresh() guards them by
// hiding the block or disabling tiles.
QWidget* PanelArrangeSection::buildArrangeBlock()
{
    auto* block = new QWidget(this);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    rows->addWidget(new InspectorSectionTitle(QStringLiteral("Arrange"), block));

    // The order matters: tileGrid() puts the first three, which work across, in the top row and
    // the three that work up and down in the second.
    const struct
    {
        AlignEdge edge;
        const char16_t* title;
        const char16_t* symbol;
    } aligns[] = {
        {AlignEdge::left, u"Left edges", u"align.horizontal.left"},
        {AlignEdge::centerX, u"Centers across", u"align.horizontal.center"},
        {AlignEdge::right, u"Right edges", u"align.horizontal.right"},
        {AlignEdge::top, u"Top edges", u"align.vertical.top"},
        {AlignEdge::centerY, u"Centers down", u"align.vertical.center"},
        {AlignEdge::bottom, u"Bottom edges", u"align.vertical.bottom"},
    };
    QList<InspectorBigButton*> alignTiles;
    for (const auto& a : aligns)
        alignTiles.append(new InspectorBigButton(QString::fromUtf16(a.title), QString::fromUtf16(a.symbol), false, true,
                                                 u"panel-editor-align-"_s + toRaw(a.edge),
                                                 [this, edge = a.edge] { m_model.align(edge); }));
    rows->addWidget(new InspectorField(QStringLiteral("Align"), tileGrid(alignTiles, block), block));

    // Kept in a member, unlike the align tiles, because refresh() enables and disables these two
    // on their own.
    m_distributeTiles = {
        new InspectorBigButton(QStringLiteral("Space evenly across"), QStringLiteral("arrow.left.and.right"), false,
                               false, u"panel-editor-distribute-"_s + toRaw(DistributeAxis::horizontal),
                               [this] { m_model.distribute(DistributeAxis::horizontal); }),
        new InspectorBigButton(QStringLiteral("Space evenly down"), QStringLiteral("arrow.up.and.down"), false, false,
                               u"panel-editor-distribute-"_s + toRaw(DistributeAxis::vertical),
                               [this] { m_model.distribute(DistributeAxis::vertical); }),
    };
    rows->addWidget(new InspectorField(QStringLiteral("Distribute Space"), tileRow(m_distributeTiles, block), block));

    QList<InspectorBigButton*> sameTiles;
    for (const auto& [size, title] : {std::pair{SameSize::width, u"Same width"_s}, std::pair{SameSize::height, u"Same height"_s},
                                      std::pair{SameSize::both, u"Same size"_s}})
        sameTiles.append(new InspectorBigButton(title, std::nullopt, false, true, u"panel-editor-same-"_s + toRaw(size),
                                                [this, size] { m_model.sameSize(size); }));
    rows->addWidget(new InspectorField(QStringLiteral("Equalize"), tileRow(sameTiles, block), block));

    // Made before the row so that the pointer can be kept: refresh() shows or hides this button
    // separately from Group beside it.
    m_ungroupSelection = new InspectorBigButton(QStringLiteral("Ungroup"), QStringLiteral("square.dashed"), false, true,
                                                QStringLiteral("panel-editor-ungroup-selection"),
                                                [this] { m_model.ungroupSelection(); });
    rows->addWidget(tileRow({new InspectorBigButton(QStringLiteral("Group"), QStringLiteral("square.on.square.dashed"),
                                                    false, true, QStringLiteral("panel-editor-group-selection"),
                                                    [this] { m_model.groupSelection(); }),
                             m_ungroupSelection},
                            block));
    return block;
}

void PanelArrangeSection::refresh()
{
    const auto group = m_model.selectedGroup();
    if (group) {
        // Going from group A to group B rebuilds the block, while a rename or new colour of A
        // keeps the widgets and updates them below.
        if (!m_groupBlock || m_groupID != group->id)
            buildGroupBlock(group->id);
        // A child added to a parent already on screen stays hidden until it is shown.
        m_groupBlock->show();
        m_groupTitle->setText(groupTitle(group->name));
        InspectorText::follow(m_groupName, group->name);
        // Optionals are compared, so "No box" is on when the group has no colour. The match is on
        // the exact text: a colour outside the palette, or one written in another letter case,
        // turns no tile on.
        for (qsizetype i = 0; i < m_colorTiles.size(); ++i)
            m_colorTiles[i]->setOn(m_colorHexes[i] == group->colorHex);
    } else if (m_groupBlock) {
        // Clearing both pointer and id makes the next selected group build a fresh block, even if
        // it is the same group again.
        m_groupBlock->hide();
        m_groupBlock->deleteLater();
        m_groupBlock = nullptr;
        m_groupID.reset();
    }
    const qsizetype units = m_model.selectedUnits().size();
    m_arrangeBlock->setVisible(units >= 2);
    // Two units have a single gap between them, so there is nothing to even out below three.
    for (InspectorBigButton* tile : std::as_const(m_distributeTiles))
        tile->setEnabled(units >= 3);
    m_ungroupSelection->setVisible(!m_model.selectedGroupIDs().isEmpty());
}
