/*
 * Checks that the inspector column follows the model's selection and writes edits back to it. The
 * tests open a collection through the fixture, change the selection or work controls found by
 * object name, and compare the widgets with the stored key. Edits and undo update a key's name
 * field in place, while selecting another key replaces it, so a field pointer must be fetched
 * again after such a change. Several tests also count undo steps to show that refused input leaves
 * no trace in the model.
 */
#include "inspectorfixture.h"

#include "paneleditor/alwaysshownscroller.h"
#include "paneleditor/inspectorbigbutton.h"
#include "paneleditor/inspectoriconbutton.h"
#include "paneleditor/inspectorsectiontitle.h"
#include "paneleditor/inspectorsegmentedpicker.h"
#include "paneleditor/inspectorswatch.h"
#include "paneleditor/keyactionsection.h"
#include "paneleditor/keylooksection.h"
#include "paneleditor/panelarrangesection.h"
#include "paneleditor/panelsettingssection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {

// A missing object is reported by name and the test carries on, so the caller then receives null.
template <typename W>
W* find(QWidget* root, const QString& objectName)
{
    auto* w = root->findChild<W*>(objectName);
    EXPECT_NE(w, nullptr) << objectName.toStdString();
    return w;
}

// isVisibleTo asks whether a title would show if root were shown, so hidden sections are left out
// without root having to be on screen.
QStringList titles(QWidget* root)
{
    QStringList list;
    for (auto* title : root->findChildren<InspectorSectionTitle*>())
        if (title->isVisibleTo(root))
            list.append(title->text());
    return list;
}

} // namespace

TEST_F(InspectorTest, ShowsTheSectionsOfWhatIsSelected)
{
    PanelCollection c = stripWithKey({0, 0, 4, 4});
    // Group 1 holds only key 2: the model takes what it is given, unrepaired.
    c.panels.append(floatingPanel(1, {key(2, {0, 0, 4, 4}, groupID(1)), key(3, {8, 0, 4, 4})}, {group(1)}));

    open(c, PanelCollection::keyboardStripID(), {keyID(1)});
    EXPECT_EQ(view->content(), PanelInspectorView::Content::key);
    EXPECT_EQ(titles(view.get()), (QStringList{u"Action"_s, u"Visual & Auditory"_s}));
    EXPECT_EQ(view->scroller()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // With nothing selected the strip has just a note to show, while the floating panel chosen
    // next shows its settings.
    model->setSelection({});
    EXPECT_EQ(view->content(), PanelInspectorView::Content::stripNote);
    EXPECT_EQ(titles(view.get()), QStringList{u"Keys under the keyboard"_s});

    model->selectPanel(panelID(1));
    EXPECT_EQ(view->content(), PanelInspectorView::Content::panelSettings);
    EXPECT_EQ(titles(view.get()), QStringList{u"Panel"_s});

    // Key 2 is the whole of group 1, so selecting it counts as selecting the group, and the title
    // is the group's name.
    model->setSelection({keyID(2)});
    EXPECT_EQ(view->content(), PanelInspectorView::Content::arrange);
    EXPECT_EQ(titles(view.get()), QStringList{u"G1"_s});

    // The group and the loose key 3 are two units, so the title is Arrange instead of a group
    // name.
    model->setSelection({keyID(2), keyID(3)});
    EXPECT_EQ(titles(view.get()), QStringList{u"Arrange"_s});
}

TEST_F(InspectorTest, FollowsTheModelInPlaceAndRebuildsOnlyForAnotherKey)
{
    PanelCollection c = stripWithKey({0, 0, 4, 4});
    c.panels[0].buttons.append(key(2, {8, 0, 4, 4}));
    open(c, PanelCollection::keyboardStripID(), {keyID(1)});
    QLineEdit* name = view->lookSection()->nameField();
    name->setFocus();
    QTest::keyClicks(name, u"ab"_s);
    // Were the field rebuilt on an edit, the user would lose focus and cursor after one character.
    EXPECT_EQ(view->lookSection()->nameField(), name);
    model->undo();
    EXPECT_EQ(view->lookSection()->nameField(), name);
    // The name starts as 1, the text key() gives it. Typing a and b makes 1ab in two steps, and
    // one undo leaves 1a.
    EXPECT_EQ(name->text(), u"1a"_s);

    model->setSelection({keyID(2)});
    // The old field belonged to key 1, so its pointer is compared here but no longer dereferenced.
    EXPECT_NE(view->lookSection()->nameField(), name);
    EXPECT_EQ(view->lookSection()->nameField()->text(), u"2"_s);
}

TEST_F(InspectorTest, KeySizesReadInKeyUnitsAndStepsStopAtTheGrid)
{
    // Four grid units make one key, so 6 units read 1.5 keys and 11 read 2.75. The frames sit on
    // the limits: a width of 1 cannot shrink, and on the strip 92 + 4 reaches the last column at
    // 96 and 10 + 2 the last row at 12. The final case repeats that bottom frame on a floating
    // panel, where the key may still grow taller.
    const struct
    {
        GridRect frame;
        QUuid panel;
        const char16_t* width;
        // The expected enabled state of width minus, width plus and height plus, in that order.
        bool narrower, wider, taller;
    } cases[] = {
        {{0, 0, 1, 4}, PanelCollection::keyboardStripID(), u"Width: 0.25 keys", false, true, true},
        {{0, 0, 4, 4}, PanelCollection::keyboardStripID(), u"Width: 1 key", true, true, true},
        {{0, 0, 6, 4}, PanelCollection::keyboardStripID(), u"Width: 1.5 keys", true, true, true},
        {{0, 0, 11, 4}, PanelCollection::keyboardStripID(), u"Width: 2.75 keys", true, true, true},
        {{92, 0, 4, 4}, PanelCollection::keyboardStripID(), u"Width: 1 key", true, false, true},
        {{0, 10, 4, 2}, PanelCollection::keyboardStripID(), u"Width: 1 key", true, true, false},
        {{0, 10, 4, 2}, panelID(1), u"Width: 1 key", true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.width).toStdString());
        PanelCollection c = PanelCollection::defaultCollection();
        // Added in every case, so that index 0 is the strip and index 1 the floating panel when
        // the key is placed.
        c.panels.append(floatingPanel(1));
        (k.panel == panelID(1) ? c.panels[1] : c.panels[0]).buttons.append(key(1, k.frame));
        open(c, k.panel, {keyID(1)});
        KeyLookSection* look = view->lookSection();
        EXPECT_EQ(look->widthText()->text(), QString::fromUtf16(k.width));
        EXPECT_EQ(find<QWidget>(view.get(), u"panel-editor-size-width-minus"_s)->isEnabled(), k.narrower);
        EXPECT_EQ(find<QWidget>(view.get(), u"panel-editor-size-width-plus"_s)->isEnabled(), k.wider);
        EXPECT_EQ(find<QWidget>(view.get(), u"panel-editor-size-height-plus"_s)->isEnabled(), k.taller);
    }
}

TEST_F(InspectorTest, StepButtonsResizeAndADisabledOneDoesNothing)
{
    open(stripWithKey({0, 0, 1, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    auto* narrower = find<InspectorIconButton>(view.get(), u"panel-editor-size-width-minus"_s);
    QTest::mouseClick(narrower, Qt::LeftButton);
    // invokeMethod reaches the dwell handler whatever the enabled state, so the button itself has
    // to refuse a dwell while disabled.
    QMetaObject::invokeMethod(narrower, "dwellFire");
    EXPECT_FALSE(model->canUndo());

    QMetaObject::invokeMethod(find<QWidget>(view.get(), u"panel-editor-size-width-plus"_s), "dwellFire");
    QTest::mouseClick(find<QWidget>(view.get(), u"panel-editor-size-height-minus"_s), Qt::LeftButton);
    // Width plus and height minus turn 1 by 4 into 2 by 3, and 2 units read as 0.5 keys.
    EXPECT_EQ(storedKey(keyID(1)).frame, (GridRect{0, 0, 2, 3}));
    EXPECT_EQ(view->lookSection()->widthText()->text(), u"Width: 0.5 keys"_s);
    // The button fetched before the edits is enabled again at width 2, so it was updated in place.
    EXPECT_TRUE(narrower->isEnabled());
}

TEST_F(InspectorTest, SwatchesAndSymbolsSelectByExactValue)
{
    PanelCollection c = stripWithKey({0, 0, 4, 4});
    c.panels[0].buttons[0].style.buttonColorHex = u"#f5f0e6"_s;   // Cream, in lower case
    c.panels[0].buttons[0].style.symbol = u""_s;
    open(c, PanelCollection::keyboardStripID(), {keyID(1)});

    // Font and key swatches share one widget class, so the object name prefix tells the two rows
    // apart.
    auto selectedIn = [this](const QString& prefix) {
        QStringList names;
        for (auto* swatch : view->findChildren<InspectorSwatch*>())
            if (swatch->objectName().startsWith(prefix) && swatch->isSelected())
                names.append(swatch->accessibleName());
        return names;
    };
    EXPECT_EQ(selectedIn(u"panel-editor-swatch-font-"_s), QStringList{u"Theme default"_s});
    // #f5f0e6 is the same colour as Cream's #F5F0E6, but the match is by exact text, so no key
    // swatch counts as selected.
    EXPECT_TRUE(selectedIn(u"panel-editor-swatch-key-"_s).isEmpty());
    EXPECT_TRUE(find<InspectorIconButton>(view.get(), u"panel-editor-icon-none"_s)->isSelected());

    QTest::mouseClick(find<QWidget>(view.get(), u"panel-editor-swatch-key-Cream"_s), Qt::LeftButton);
    QMetaObject::invokeMethod(find<QWidget>(view.get(), u"panel-editor-swatch-font-Night ink"_s), "dwellFire");
    auto* arrow = find<InspectorIconButton>(view.get(), u"panel-editor-icon-arrow.up.to.line"_s);
    EXPECT_EQ(arrow->accessibleName(), u"Arrow up to line"_s);
    QTest::mouseClick(arrow, Qt::LeftButton);
    PanelButtonStyle style = storedKey(keyID(1)).style;
    // Clicking Cream replaces the lower-case text with the swatch's own spelling, after which the
    // swatch shows as selected.
    EXPECT_EQ(style.buttonColorHex, u"#F5F0E6"_s);
    EXPECT_EQ(style.fontColorHex, u"#1F1633"_s);
    EXPECT_EQ(style.symbol, u"arrow.up.to.line"_s);
    EXPECT_EQ(selectedIn(u"panel-editor-swatch-key-"_s), QStringList{u"Cream"_s});
    EXPECT_TRUE(arrow->isSelected());

    QTest::mouseClick(find<QWidget>(view.get(), u"panel-editor-swatch-font-Theme default"_s), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>(view.get(), u"panel-editor-icon-none"_s), Qt::LeftButton);
    // The earlier style is a copy, so it has to be read again to see the last two clicks.
    style = storedKey(keyID(1)).style;
    // Theme default and none clear the optional value instead of storing a name or colour for it.
    EXPECT_EQ(style.fontColorHex, std::nullopt);
    EXPECT_EQ(style.symbol, std::nullopt);
}

TEST_F(InspectorTest, PickersWriteTheLook)
{
    open(stripWithKey({0, 0, 4, 4}), PanelCollection::keyboardStripID(), {keyID(1)});
    KeyLookSection* look = view->lookSection();
    // Row 4 of the picker is the XX-Large size, and segment 0 below is the top position.
    look->fontSizePicker()->activated(4);
    look->positionPicker()->segment(0)->click();
    const PanelButtonStyle style = storedKey(keyID(1)).style;
    EXPECT_EQ(style.fontSize, PanelFontSize::xxLarge);
    EXPECT_EQ(style.textPosition, TextPosition::top);
    // Emitting activated does not move the picker by itself, so this text shows that handling the
    // signal brought the picker up to date.
    EXPECT_EQ(look->fontSizePicker()->currentText(), u"XX-Large"_s);
}

TEST_F(InspectorTest, EachTypedCharacterIsOneStepAndTheFortyFirstSpringsBack)
{
    PanelCollection c = stripWithKey({0, 0, 4, 4});
    // 37 characters leave room for exactly three more under the limit of 40.
    c.panels[0].buttons[0].style.name = QString(37, u'x');
    open(c, PanelCollection::keyboardStripID(), {keyID(1)});
    QLineEdit* name = view->lookSection()->nameField();
    name->setFocus();
    QTest::keyClicks(name, u"abc"_s);
    EXPECT_EQ(storedKey(keyID(1)).style.name, QString(37, u'x') + u"abc"_s);

    // A cursor in the middle shows that the refused character restores the position too, where
    // simply setting the text again would move it to the end.
    name->setCursorPosition(10);
    QTest::keyClick(name, Qt::Key_Z);
    EXPECT_EQ(model->errorMessage(), u"Key names can be up to 40 characters."_s);
    EXPECT_EQ(name->text(), QString(37, u'x') + u"abc"_s);
    EXPECT_EQ(name->cursorPosition(), 10);
    EXPECT_EQ(storedKey(keyID(1)).style.name.size(), 40);

    // The three accepted characters made three undo steps. If the refused Z had made one as well,
    // canUndo would still be true afterwards.
    for (int step = 0; step < 3; ++step)
        model->undo();
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(name->text(), QString(37, u'x'));
}
