/*
 * Covers the inspector for a floating panel and for grouped keys, then the field label and tile
 * those sections are built from. The panel tests work through the fixture's model and view. Where
 * saving matters, they flush the store and read the same file through a second store, so that the
 * check does not rest on state in memory. The block tests need no model and build a tile or call
 * the label function directly.
 */
#include "inspectorfixture.h"

#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectorfield.h"
#include "paneleditor/panelarrangesection.h"
#include "paneleditor/panelsettingssection.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

TEST_F(InspectorTest, ApplicationsAreAddedOnceAndRemovedEverywhere)
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.append(floatingPanel(1));
    // The duplicate is deliberate: the list is shown as given, one row for each entry, and one
    // removal has to clear both.
    c.panels[1].showForApps = {u"org.example.Gone"_s, u"org.gnome.TextEditor"_s, u"org.example.Gone"_s};
    open(c, panelID(1));
    PanelSettingsSection* settings = view->settingsSection();
    ASSERT_NE(settings, nullptr);
    // An id that resolves to an application shows its name, as Editor does. One that does not
    // resolve is shown as it stands.
    EXPECT_EQ(settings->appRowNames(), (QStringList{u"org.example.Gone"_s, u"Editor"_s, u"org.example.Gone"_s}));

    // No answer means the application picker was left without a choice, which must not create an
    // undo step.
    pickAnswer.reset();
    settings->addAppButton()->click();
    EXPECT_FALSE(model->canUndo());
    pickAnswer = u"org.example.Mys"_s;
    settings->addAppButton()->click();
    // The second click picks the same application again and must not add a second row.
    settings->addAppButton()->click();
    // Two rows match this name and findChild returns one of them, yet its click removes both
    // entries.
    QTest::mouseClick(view->findChild<QWidget*>(u"panel-editor-remove-app-org.example.Gone"_s), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings->appRowNames(), (QStringList{u"Editor"_s, u"Mys"_s}));
    // The file must be written before the second store reads it. The reread list also shows that
    // the remaining ids keep their order.
    store->flush();
    CustomPanelStore reread(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
    EXPECT_EQ(reread.collection().panel(panelID(1))->showForApps,
              (QStringList{u"org.gnome.TextEditor"_s, u"org.example.Mys"_s}));
}

TEST_F(InspectorTest, ShowChoicesFollowUndoAndRedoAndTheNameIsEdited)
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.append(floatingPanel(1));
    open(c, panelID(1));
    PanelSettingsSection* settings = view->settingsSection();
    // Reads both choices together, because exactly one of them should be on after every change.
    auto state = [settings] { return std::pair{settings->showInListButton()->isOn(), settings->notShownButton()->isOn()}; };
    EXPECT_EQ(state(), std::pair(true, false));
    QMetaObject::invokeMethod(view->findChild<QWidget*>(u"panel-editor-not-shown"_s), "dwellFire");
    EXPECT_EQ(state(), std::pair(false, true));
    model->undo();
    EXPECT_EQ(state(), std::pair(true, false));
    model->redo();
    EXPECT_EQ(state(), std::pair(false, true));

    QLineEdit* name = settings->nameField();
    name->setFocus();
    name->selectAll();
    // Backspace on the full selection empties the field first, so the name passes through an empty
    // text before Mail is typed.
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, u"Mail"_s);
    store->flush();
    CustomPanelStore reread(QDir(testplatform::dataPath()).filePath(u"custom-panels.json"_s));
    EXPECT_EQ(reread.collection().panel(panelID(1))->name, u"Mail"_s);
    // The last change to the choice was the redo, so the saved panel is hidden from the list.
    EXPECT_FALSE(reread.collection().panel(panelID(1))->showInList);
}

TEST_F(InspectorTest, GroupBlockSetsTheBoxColourAndArrangeEnablesByUnits)
{
    PanelCollection c = PanelCollection::defaultCollection();
    c.panels.append(floatingPanel(1,
                                  {key(1, {0, 0, 4, 4}, groupID(1)), key(2, {4, 0, 4, 4}, groupID(1)),
                                   key(3, {10, 0, 4, 4}), key(4, {20, 0, 4, 4})},
                                  {group(1)}));
    // Keys 1 and 2 are all of group 1, so the selection is one unit and there is nothing to
    // arrange it against.
    open(c, panelID(1), {keyID(1), keyID(2)});
    PanelArrangeSection* arrange = view->arrangeSection();
    ASSERT_NE(arrange, nullptr);
    EXPECT_FALSE(arrange->arrangeBlock()->isVisibleTo(arrange));
    // Returns a list rather than one title, so two tiles lit at once would fail the comparison.
    auto onTiles = [arrange] {
        QStringList titles;
        for (auto* tile : arrange->colorTiles())
            if (tile->isOn())
                titles.append(tile->text());
        return titles;
    };
    EXPECT_EQ(onTiles(), QStringList{u"No box"_s});
    QTest::mouseClick(view->findChild<QWidget*>(u"panel-editor-group-color-Cream"_s), Qt::LeftButton);
    EXPECT_EQ(model->selectedPanel().group(groupID(1))->colorHex, u"#F5F0E6"_s);
    EXPECT_EQ(onTiles(), QStringList{u"Cream"_s});
    QMetaObject::invokeMethod(view->findChild<QWidget*>(u"panel-editor-group-color-Theme default"_s), "dwellFire");
    // The Theme default tile clears the hex value instead of storing a colour.
    EXPECT_EQ(model->selectedPanel().group(groupID(1))->colorHex, std::nullopt);

    // Two units: the group and key 3; Ungroup because one is a group, no distributing yet.
    model->setSelection({keyID(1), keyID(2), keyID(3)});
    // Going from one group to several units reuses the same section, so the pointer stays good for
    // the rest of the test.
    EXPECT_EQ(view->arrangeSection(), arrange);
    EXPECT_TRUE(arrange->arrangeBlock()->isVisibleTo(arrange));
    EXPECT_FALSE(arrange->distributeTiles()[0]->isEnabled());
    EXPECT_TRUE(arrange->ungroupSelectionButton()->isVisibleTo(arrange));
    // Key 4 makes a third unit, and distributing needs three: two outer ones and at least one
    // between them to space out.
    model->setSelection({keyID(1), keyID(2), keyID(3), keyID(4)});
    EXPECT_TRUE(arrange->distributeTiles()[0]->isEnabled());
    // Two loose keys and no group, so there is nothing to ungroup.
    model->setSelection({keyID(3), keyID(4)});
    EXPECT_FALSE(arrange->ungroupSelectionButton()->isVisibleTo(arrange));
    QTest::mouseClick(view->findChild<QWidget*>(u"panel-editor-align-top"_s), Qt::LeftButton);
    EXPECT_TRUE(model->canUndo());
}

TEST(InspectorBlocksTest, FieldLabelsEndInAColonOnce)
{
    // A colon is added where the label has no closing mark of its own: Name: and Sure? stay
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"Show For Applications"_s, u"Show For Applications:"_s},
        {u"Name:"_s, u"Name:"_s},
        {u"Sure?"_s, u"Sure?"_s},
        {u""_s, u":"_s},
    };
    for (const auto& [label, shown] : cases)
        EXPECT_EQ(InspectorField::shownLabel(label), shown);
}

TEST(InspectorBlocksTest, ADisabledTileIgnoresClicksAndDwells)
{
    int runs = 0;
    // The tile starts out on but disabled, and its callback counts how often it runs.
    InspectorBigButton tile(u"Tile"_s, std::nullopt, true, false, u"panel-editor-test"_s, [&] { ++runs; });
    tile.resize(120, 34);
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton);
    QMetaObject::invokeMethod(&tile, "dwellFire");
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(tile.isOn());
    EXPECT_EQ(tile.property("dwellRole").toString(), u"panel"_s);
    tile.setEnabled(true);
    QTest::mouseClick(&tile, Qt::LeftButton);
    QMetaObject::invokeMethod(&tile, "dwellFire");
    // One click and one dwell on the enabled tile run the callback once each.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(tile.isOn());   // the owner, not the tile, decides
}

TEST(InspectorBlocksTest, ALongTitleShowsTwoLines)
{
    InspectorBigButton tile(u"one two three four five six seven eight nine ten"_s, std::nullopt, false, true,
                            u"panel-editor-test"_s, [] {});
    // Ten words cannot fit in a width of 90, so the title has to wrap and is held to two lines.
    tile.resize(90, 40);
    EXPECT_EQ(tile.shownLines().size(), 2);
}
