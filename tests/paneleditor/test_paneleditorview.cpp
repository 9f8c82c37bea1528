/*
 * Drives the panel editor's widgets against a live PanelEditorModel and checks that each side
 * follows the other. The fixture's open() repairs a collection, wraps it in a model whose save
 * callback does nothing, and builds a PanelEditorView on top. Tests then either change the model
 * and read the widgets, or send clicks and drags to the widgets and read the model. The canvas
 * tests put a second PanelCanvasView on the same model so that its size can be set exactly.
 * Geometry and the status line are checked through static functions, without a window.
 */
#include "paneleditortest.h"

#include "paneleditor/addpanelpopup.h"
#include "paneleditor/canvasgeometry.h"
#include "paneleditor/canvaskey.h"
#include "paneleditor/columnresizehandle.h"
#include "paneleditor/panelcanvasgrid.h"
#include "paneleditor/panelcanvasview.h"
#include "paneleditor/paneleditorsidebar.h"
#include "paneleditor/paneleditorview.h"
#include "paneleditor/roundtoolbarbutton.h"
#include "paneleditor/selectionboxes.h"
#include "panels/paneleditormodel.h"

#include "hub/kit/hubdesigntokens.h"

#include <QLabel>

using namespace paneleditortest;

namespace {

// The id is new on each call, so a test that looks a key up later has to keep the returned button.
// Frames are in grid cells, not points.
PanelButton keyAt(GridRect frame, std::optional<QUuid> group = std::nullopt)
{
    PanelButton b;
    b.id = QUuid::createUuid();
    b.frame = frame;
    b.groupID = group;
    return b;
}

// Members are destroyed in reverse order of declaration: the view goes first, then the model and
// the preferences it refers to. Keep that order when adding members.
class EditorViewTest : public ::testing::Test
{
protected:
    void SetUp() override { prefs = std::make_unique<UserPreferences>(testplatform::defaults()); }

    // Can be called again within a test to rebuild the editor from the stored preferences, as the
    // column width test does.
    void open(const PanelCollection& panels)
    {
        // The old view refers to the old model, so it has to go before the next line replaces that
        // model.
        view.reset();
        model = std::make_unique<PanelEditorModel>(CustomPanelStore::repaired(panels), [](const PanelCollection&) {});
        view = std::make_unique<PanelEditorView>(*model, *prefs);
        // A fixed size that leaves room for both side columns, so the widths the tests expect are
        // not squeezed by the layout.
        view->resize(1568, 760);
        view->show();
    }
    // The button is dereferenced unchecked, so `title` must name one the toolbar has now.
    bool enabled(const QString& title) const { return view->toolbarButton(title)->isEnabled(); }

    std::unique_ptr<UserPreferences> prefs;
    std::unique_ptr<PanelEditorModel> model;
    std::unique_ptr<PanelEditorView> view;
};

} // namespace

TEST(PanelCanvasGeometry, CellsPaperAndHandles)
{
    // Cell sizes land on half points: 1001 gives the same 10 as 1000, while 1040 gives 10.5. At
    // 500 the cell is 7, although 96 columns of 7 points need 672.
    const std::pair<double, double> cells[] = {{1000, 10}, {1040, 10.5}, {500, 7}, {1001, 10}};
    for (const auto& [width, cell] : cells)
        EXPECT_EQ(CanvasGeometry::cellSize(width), cell) << width;
    // The floating paper has 96 columns and takes its rows from the height. At a height of 400 it
    // still has 48 rows, 480 points at this cell size, so it is taller than the space. The strip
    // has 12 rows even with 900 points on offer.
    EXPECT_EQ(CanvasGeometry::drawnGrid(PanelKind::floating, {1000, 700}, 10), (GridSize{96, 66}));
    EXPECT_EQ(CanvasGeometry::drawnGrid(PanelKind::floating, {1000, 400}, 10), (GridSize{96, 48}));
    EXPECT_EQ(CanvasGeometry::drawnGrid(PanelKind::keyboardStrip, {1600, 900}, 10), (GridSize{96, 12}));

    // An anchor is a column and a row from 0 to 2: 0 moves the left or top edge, 2 the right or
    // bottom edge, and 1 leaves that axis alone. The opposite edge stays put and a key keeps at
    // least one cell: dragging the left edge of {10, 0, 3, 4} by 5 cells stops at x 12, width 1.
    // The fifth case reaches x -3, so this step does not clamp to the paper. In the last, 1.5
    // cells round away from zero, to -2 and 2.
    const struct
    {
        GridRect frame;
        CanvasGeometry::Anchor anchor;
        QSizeF drag;
        GridRect expected;
    } resizes[] = {
        {{10, 0, 3, 4}, {0, 1}, {50, 0}, {12, 0, 1, 4}},
        {{10, 0, 3, 4}, {0, 1}, {-40, 0}, {6, 0, 7, 4}},
        {{10, 0, 3, 4}, {2, 1}, {-50, 0}, {10, 0, 1, 4}},
        {{10, 0, 3, 4}, {1, 2}, {30, 20}, {10, 0, 3, 6}},
        {{1, 0, 3, 4}, {0, 1}, {-40, 0}, {-3, 0, 7, 4}},
        {{4, 4, 4, 4}, {0, 0}, {-15, 15}, {2, 6, 6, 2}},
    };
    for (const auto& r : resizes) {
        SCOPED_TRACE(testing::Message() << r.anchor[0] << r.anchor[1] << " " << r.drag.width() << "," << r.drag.height());
        EXPECT_EQ(CanvasGeometry::resized(r.frame, r.anchor, r.drag, 10), r.expected);
    }
}

TEST_F(EditorViewTest, CanvasFollowsTheOfferedSpace)
{
    PanelCollection panels = startingPanels();
    open(panels);
    model->selectPanel(panelID());
    // Declared after open(), so this canvas is destroyed at the end of the test body, while the
    // model it refers to is still alive.
    PanelCanvasView canvas(*model, *prefs);
    // Shown before it is resized, because Qt holds back the resize event of a hidden widget until
    // it is shown.
    canvas.show();
    const struct
    {
        QSize size;
        double cell;
        GridSize drawn;
    } cases[] = {
        {{1000, 700}, 10, {96, 66}},
        {{1040, 700}, 10.5, {96, 63}},
        {{1000, 400}, 10, {96, 48}},
    };
    // A floating panel has neither the keyboard picture nor the size outline; both belong to the
    // strip.
    for (const auto& c : cases) {
        canvas.resize(c.size);
        EXPECT_EQ(canvas.cell(), c.cell);
        EXPECT_EQ(canvas.drawnGrid(), c.drawn);
        EXPECT_TRUE(canvas.keyboardPicture().isEmpty());
        EXPECT_EQ(canvas.grid().sizeOutline(), std::nullopt);
    }
    canvas.resize(500, 700);
    EXPECT_EQ(canvas.cell(), 7);
    EXPECT_EQ(canvas.grid().width(), 672); // wider than the view: it scrolls sideways
    EXPECT_EQ(canvas.hint(), u"Click Add Button to make your first key."_s);
    model->addButton();
    EXPECT_EQ(canvas.hint(), QString());
}

TEST_F(EditorViewTest, StripShowsTheLockedKeyboardAndItsSize)
{
    PanelCollection panels = startingPanels();
    // Panel 0 is the strip, and a newly opened model has it selected, so no selectPanel call is
    // needed here.
    panels.panels[0].buttons = {keyAt({0, 4, 8, 1})};
    open(panels);
    PanelCanvasView canvas(*model, *prefs);
    canvas.show();
    canvas.resize(1000, 700);
    EXPECT_EQ(canvas.drawnGrid(), (GridSize{96, 12}));
    EXPECT_EQ(canvas.keyboardPicture().width(), 960);
    EXPECT_FALSE(canvas.caption().isEmpty());
    EXPECT_EQ(canvas.grid().sizeOutline(), QRectF(0, 0, 960, 80)); // bottom edge at row 5: 8 rows
}

TEST_F(EditorViewTest, KeysFaceAndFadeAsTheyShould)
{
    const QUuid g = QUuid::createUuid();
    PanelCollection panels = startingPanels();
    // One cell is the smallest key. It has a symbol and no label, so its accessible name has to
    // come from the symbol.
    PanelButton inGroup = keyAt({0, 0, 1, 1}, g);
    inGroup.style.symbol = u"star"_s;
    panels.panels[1].buttons = {inGroup, keyAt({4, 0, 4, 4}, g), keyAt({20, 0, 4, 4})};
    panels.panels[1].groups = {PanelGroup{g, u"Row"_s, u"not a colour"_s, std::nullopt}};
    open(panels);
    model->selectPanel(panelID());
    PanelCanvasView canvas(*model, *prefs);
    canvas.show();
    canvas.resize(500, 700); // 7-point cells

    CanvasKey* small = canvas.grid().key(inGroup.id);
    ASSERT_NE(small, nullptr);
    // The key is 7 points wide and its face is inset by 1.5 on each side: 7 - 3 = 4.
    EXPECT_EQ(small->faceRect(), QRectF(1.5, 1.5, 4, 4));
    EXPECT_EQ(small->objectName(), u"panel-editor-key-"_s + inGroup.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(small->accessibleName(), u"star"_s);
    EXPECT_EQ(CanvasKey::accessibilityName({}), u"Untitled key"_s);

    // Assistive tools press it like a button: its unit is selected, and it shows as checked.
    small->click();
    EXPECT_EQ(model->selectedGroup()->id, g);
    EXPECT_TRUE(small->isChecked());

    // Entering selects the key itself and makes its group the scope; the last key lies outside
    // that group, so it fades.
    model->enterGroup(inGroup.id);
    EXPECT_FALSE(small->isFaded());
    EXPECT_TRUE(canvas.grid().keys().last()->isFaded());
    // The group's two keys together span columns 0 to 8 and rows 0 to 4, which is 56 by 28 points,
    // and the frame adds a margin of 4 on each side.
    EXPECT_EQ(canvas.grid().scopeFrame(), QRectF(-4, -4, 8 * 7 + 8, 4 * 7 + 8));
    // A click on the empty paper deselects and leaves the group.
    click(&canvas.grid(), QPointF(400, 300));
    EXPECT_EQ(model->scope(), std::nullopt);
    EXPECT_TRUE(model->selection().isEmpty());
}

TEST_F(EditorViewTest, RubberBandAndBoxes)
{
    PanelCollection panels = startingPanels();
    const PanelButton a = keyAt({0, 0, 4, 4});
    const PanelButton b = keyAt({10, 0, 4, 4});
    panels.panels[1].buttons = {a, b};
    open(panels);
    model->selectPanel(panelID());
    PanelCanvasView canvas(*model, *prefs);
    canvas.show();
    canvas.resize(1000, 700);
    PanelCanvasGrid& grid = canvas.grid();

    // Dragged up and to the right, so the band must be normalised. Key a covers 0 to 40 points and
    // begins left of the band, so touching is enough to select; key b begins at 100.
    drag(&grid, QPointF(5, 60), QPointF(60, -50)); // 5…65 × 10…60 points touches key a only
    EXPECT_EQ(model->selection(), QSet<QUuid>{a.id});
    EXPECT_EQ(grid.overlay().marquee(), std::nullopt);
    EXPECT_EQ(grid.handles().size(), 8);

    drag(&grid, QPointF(300, 300), QPointF(3, 0)); // too short: a click on the paper
    EXPECT_TRUE(model->selection().isEmpty());

    model->selectAll(); // two keys: boxes without working handles
    EXPECT_EQ(grid.overlay().boxes().size(), 2);
    EXPECT_TRUE(grid.handles().isEmpty());
}

TEST_F(EditorViewTest, ToolbarFollowsTheModel)
{
    PanelCollection panels = startingPanels();
    // Rows of 24 keys, 4 cells wide, fill the 96 columns without overlap. The count is one short
    // of the limit of 120, so a single addButton reaches it.
    for (int i = 0; i < 119; ++i)
        panels.panels[1].buttons.append(keyAt({(i % 24) * 4, (i / 24) * 4, 4, 4}));
    open(panels);
    EXPECT_FALSE(enabled(u"Remove Panel"_s));
    EXPECT_FALSE(enabled(u"Undo"_s));
    EXPECT_TRUE(enabled(u"Add Panel"_s));
    EXPECT_EQ(view->toolbarButton(u"Add Panel"_s)->toolTip(), u"Add Panel"_s);

    model->selectPanel(panelID());
    EXPECT_TRUE(enabled(u"Remove Panel"_s));
    EXPECT_TRUE(enabled(u"Add Button"_s));
    model->addButton();
    EXPECT_FALSE(enabled(u"Add Button"_s));
    EXPECT_EQ(view->toolbarButton(u"Add Button"_s)->toolTip(), u"A panel can hold up to 120 keys."_s);
    EXPECT_TRUE(enabled(u"Undo"_s));
    EXPECT_TRUE(enabled(u"Delete"_s));
    // Only the new key is selected, and a group needs at least two.
    EXPECT_FALSE(enabled(u"Group"_s));

    // The strip and "Mine" plus 18 more make 20.
    for (int i = 0; i < 18; ++i)
        model->addPanel(PanelTemplate::empty);
    ASSERT_EQ(model->collection().panels.size(), 20);
    EXPECT_FALSE(enabled(u"Add Panel"_s));
    EXPECT_EQ(view->toolbarButton(u"Add Panel"_s)->toolTip(), u"You can have up to 20 panels, counting the keyboard."_s);

    // The group slot: Enter Group (disabled, then enabled on a group), Leave Group inside one.
    model->selectPanel(panelID());
    // The pointer is kept because the same button changes its title and object name when a group
    // is entered.
    RoundToolbarButton* slot = view->toolbarButton(u"Enter Group"_s);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->isEnabled());
    model->setSelection({model->selectedPanel().buttons.at(0).id, model->selectedPanel().buttons.at(1).id});
    EXPECT_TRUE(enabled(u"Group"_s));
    model->groupSelection();
    EXPECT_TRUE(slot->isEnabled());
    EXPECT_TRUE(enabled(u"Ungroup"_s));
    model->enterSelectedGroup();
    EXPECT_EQ(slot->title(), u"Leave Group"_s);
    EXPECT_EQ(slot->objectName(), u"panel-editor-Leave Group"_s);
    EXPECT_TRUE(slot->isEnabled());

    RoundToolbarButton* several = view->toolbarButton(u"Select Several"_s);
    EXPECT_EQ(several->objectName(), u"panel-editor-Select Several"_s);
    several->click();
    EXPECT_TRUE(model->multiSelect());
    EXPECT_EQ(several->isOn(), true);
}

// Precedence is error, then failed save, then group scope, then the plain text. The flag in the
// expected value is true for the first two, which are problems.
TEST_F(EditorViewTest, StatusLineOrder)
{
    CustomPanel panel = startingPanels().panels.at(1);
    const QUuid g = QUuid::createUuid();
    // The name is empty, so the scope text has to use its wording for an unnamed group.
    panel.groups = {PanelGroup{g, QString(), std::nullopt, std::nullopt}};
    using S = PanelEditorView::Subtitle;
    const struct
    {
        const char* name;
        std::optional<QString> error;
        bool saveFailed;
        std::optional<QUuid> scope;
        S expected;
    } cases[] = {
        {"plain", std::nullopt, false, std::nullopt, {u"Edited · saved automatically"_s, false}},
        {"unnamed group", std::nullopt, false, g, {u"Inside a group. Click empty grid to leave."_s, false}},
        {"group not on the panel", std::nullopt, false, QUuid::createUuid(), {u"Edited · saved automatically"_s, false}},
        {"error before scope", u"Select at least two keys."_s, false, g, {u"Select at least two keys."_s, true}},
        {"failed save", std::nullopt, true, g, {u"Couldn't save panels."_s, true}},
        {"error before failed save", u"Select at least two keys."_s, true, g, {u"Select at least two keys."_s, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelEditorView::subtitleFor(c.error, c.saveFailed, panel, c.scope), c.expected);
    }
}

TEST_F(EditorViewTest, AFailedSaveShowsInRoseUntilASaveSucceeds)
{
    // A folder in the file's place makes every write fail.
    QDir(testplatform::dataPath()).mkpath(CustomPanelStore::fileName.toString());
    CustomPanelStore store(panelsFile());
    store.save(startingPanels());
    // flush() makes the write happen now, so the failure is known before the view exists.
    EXPECT_FALSE(store.flush());
    ASSERT_TRUE(store.lastSaveFailed());

    open(startingPanels());
    // The failure came before the connection below, so the view has to be told the present state
    // once by hand; later changes arrive through the signal.
    view->setSaveFailed(store.lastSaveFailed());
    QObject::connect(&store, &CustomPanelStore::lastSaveFailedChanged, view.get(), &PanelEditorView::setSaveFailed);
    auto* status = view->findChild<QLabel*>(u"panel-editor-status"_s);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), u"Couldn't save panels."_s);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), HubDesignTokens::rose());

    // With the folder gone the next write can succeed, and the signal alone must restore the
    // status text and colour.
    QDir(panelsFile()).removeRecursively();
    store.save(startingPanels());
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(status->text(), u"Edited · saved automatically"_s);
    EXPECT_EQ(status->palette().color(QPalette::WindowText), HubDesignTokens::ink3());
}

TEST_F(EditorViewTest, ColumnWidthsAreClampedAndKept)
{
    // Stored before open(), so the new view starts from it. 100 is below the minimum and shows as
    // 150.
    testplatform::defaults().setValue(PanelEditorView::sidebarWidthKey.toString(), 100.0);
    open(startingPanels());
    EXPECT_EQ(view->sidebar().width(), 150);
    ColumnResizeHandle& handle = view->sidebarHandle();
    drag(&handle, QPointF(4, 100), QPointF(10, 0));
    // The drag starts from the width on screen: 150 + 10 = 160. Starting from the stored 100 would
    // give 110, which clamps back to 150.
    EXPECT_EQ(testplatform::defaults().object(PanelEditorView::sidebarWidthKey.toString()).toDouble(), 160);
    EXPECT_EQ(view->sidebar().width(), 160);

    testplatform::defaults().setValue(PanelEditorView::sidebarWidthKey.toString(), 1000.0);
    open(startingPanels());
    EXPECT_EQ(view->sidebar().width(), 400);

    // The inspector narrows when its handle is dragged right, never below 350.
    testplatform::defaults().setValue(PanelEditorView::inspectorWidthKey.toString(), 400.0);
    open(startingPanels());
    drag(&view->inspectorHandle(), QPointF(4, 100), QPointF(30, 0));
    EXPECT_EQ(view->inspectorColumn()->width(), 370);
    // 370 - 60 would be 310, so the minimum of 350 takes over.
    drag(&view->inspectorHandle(), QPointF(4, 100), QPointF(60, 0));
    EXPECT_EQ(view->inspectorColumn()->width(), 350);

    // Hiding the inspector takes its handle along, and showing it again brings back the width it
    // had.
    view->toolbarButton(u"Inspector"_s)->click();
    EXPECT_FALSE(view->inspectorHandle().isVisible());
    EXPECT_FALSE(view->inspectorColumn()->isVisible());
    view->toolbarButton(u"Inspector"_s)->click();
    EXPECT_EQ(view->inspectorColumn()->width(), 350);
}

TEST_F(EditorViewTest, SidebarAndAddPanelMenu)
{
    PanelCollection panels = startingPanels();
    // The strip is listed under a fixed title whatever name is stored, and a panel with an empty
    // name gets a placeholder.
    panels.panels[0].name = u"Stored strip name"_s;
    panels.panels[1].name.clear();
    open(panels);
    const QList<PanelSidebarRow*> rows = view->sidebar().rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->text(), u"Keys under keyboard"_s);
    EXPECT_EQ(rows.at(1)->text(), u"Untitled panel"_s);
    EXPECT_TRUE(rows.at(0)->isSelected());
    EXPECT_EQ(rows.at(1)->objectName(), u"panel-editor-sidebar-"_s + panelID().toString(QUuid::WithoutBraces).toUpper());

    AddPanelPopup& menu = view->addPanelPopup();
    QStringList titles;
    for (AddPanelRow* row : menu.rows())
        titles.append(row->text());
    EXPECT_EQ(titles, (QStringList{u"Empty"_s, u"Keyboard - ANSI"_s, u"Keyboard - Alphabetical"_s,
                                   u"Keyboard - Numeric"_s, u"Arrows & Editing"_s, u"Media & System"_s, u"Shortcuts"_s}));
    EXPECT_EQ(menu.rows().at(1)->objectName(), u"panel-editor-add-keyboardANSI"_s);
    view->toolbarButton(u"Add Panel"_s)->click();
    EXPECT_TRUE(menu.isVisible());
    menu.rows().at(1)->click();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(model->selectedPanel().name, u"Keyboard - ANSI"_s);
    // The rows are asked for again, since `rows` is a copy of the list made before the panel was
    // added. Adding a panel also selects it.
    ASSERT_EQ(view->sidebar().rows().size(), 3);
    EXPECT_TRUE(view->sidebar().rows().at(2)->isSelected());
}
