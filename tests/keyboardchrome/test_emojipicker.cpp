/*
 * Drives the emoji picker as a user would, with clicks, typed keys and hover events, and checks
 * what it shows and inserts. The fixture shows a real view on top of test preferences; a chosen
 * emoji goes through the insert handler into a list and back into the recent emoji, which the view
 * follows. Buttons exist only for the rows in view, so tests ask for them again after the content
 * or the scroll position changes. The press flash runs on a test clock, while hover and scroll
 * animations are awaited in real time. The last test lets a window controller own the view
 * instead, to check its destruction.
 */
#include "app/emojipickerwindowcontroller.h"
#include "emoji/emojicatalog.h"
#include "keyboard/chrome/emojigrid.h"
#include "keyboard/chrome/emojikeybutton.h"
#include "keyboard/chrome/emojipickersymbolbutton.h"
#include "keyboard/chrome/emojipickertab.h"
#include "keyboard/chrome/emojipickerview.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString grinning = QStringLiteral("😀");

class EmojiPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setInsertEmojiHandler([this](const QString& emoji) {
            // Recording the emoji here closes the loop a running program has: without it the
            // Recent tab would stay empty after a click.
            inserted.append(emoji);
            // What the typing controller's insertEmoji does to the settings.
            prefs.recordRecentEmoji(emoji);
        });
        view.resize(270, 310);
        view.show();
        // The tests read geometry and visibility, so the view must be on screen and its pending
        // layout events handled before a test body starts.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
    }

    // Looks up by class as well as by object name, so T has to be the widget's class or one of its
    // bases.
    template <typename T = QWidget>
    T* child(const QString& name)
    {
        T* found = view.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    // Returns the buttons built at this moment, not one for each emoji shown; a list taken before
    // a scroll or a search no longer describes the grid.
    QList<EmojiKeyButton*> buttons() { return view.findChild<EmojiGrid*>()->buttons(); }
    // Climbs from a tab to the scroll area's content, its viewport, the scroll area and then the
    // widget around it. A wrapper added anywhere between shifts the count.
    QWidget* tabStrip() { return child<QWidget>(QStringLiteral("chrome-Recent"))->parentWidget()->parentWidget()->parentWidget()->parentWidget(); }

    // Declared before the view, which holds on to these settings: members are destroyed in reverse
    // order, so the view goes first.
    UserPreferences prefs{testplatform::defaults()};
    EmojiPickerView view{prefs};
    QStringList inserted;
};

} // namespace

TEST_F(EmojiPicker, OpensOnTheFirstCategoryUntilAnEmojiWasUsedThenOnRecent)
{
    EXPECT_EQ(view.selectedCategoryID(), QStringLiteral("smileys"));
    const QStringList smileys = EmojiCatalog::emojisForDisplay(QString(), QStringLiteral("smileys"));
    EXPECT_EQ(view.displayedEmojis(), smileys);
    ASSERT_FALSE(buttons().isEmpty());

    EmojiKeyButton* first = buttons().first();
    EXPECT_EQ(first->objectName(), QStringLiteral("emoji-") + grinning);
    EXPECT_EQ(first->accessibleName(), grinning);
    EXPECT_EQ(first->toolTip(), QStringLiteral("Insert ") + grinning);
    // Without a focus policy of its own a clicked button leaves the focus where it is.
    EXPECT_EQ(first->focusPolicy(), Qt::NoFocus);
    // A dwell target of the panel role with the button's rounded corners.
    EXPECT_EQ(first->property("dwellRole").toString(), QStringLiteral("panel"));
    EXPECT_EQ(first->property("dwellCornerRadius").toDouble(), EmojiKeyButton::cornerRadius);
    EXPECT_FALSE(first->property("dwellCircular").toBool());

    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(inserted, QStringList{grinning});
    EXPECT_TRUE(view.isVisible()) << "the picker stays open for the next emoji";
    // The new recent emoji does not switch tabs at once; the starting tab is chosen anew when the
    // view is shown, as the hide and show below prove.
    EXPECT_EQ(view.selectedCategoryID(), QStringLiteral("smileys"));

    view.hide();
    view.show();
    EXPECT_EQ(view.selectedCategoryID(), QStringLiteral("recent"));
    EXPECT_EQ(view.displayedEmojis(), QStringList{grinning});

    // The Recent tab follows the setting live, most recent first, without duplicates.
    const QString second = smileys.at(1);
    // The recent list goes from [first] to [second, first], and recording the first again moves it
    // to the front instead of adding a third entry.
    prefs.recordRecentEmoji(second);
    prefs.recordRecentEmoji(grinning);
    EXPECT_EQ(buttons().size(), 2);
    EXPECT_EQ(buttons().first()->emoji(), grinning);
    EXPECT_EQ(buttons().last()->emoji(), second);
}

TEST_F(EmojiPicker, GridHasEightEqualColumnsFourPointsApart)
{
    const auto b = buttons();
    // The checks below index up to button 8, the first of the second row.
    ASSERT_GT(b.size(), 9);
    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b[i]->y(), b[0]->y());
        // Widths are whole pixels and the grid's width need not divide by eight, hence a tolerance
        // of one; the gaps have to be exact.
        EXPECT_NEAR(b[i]->width(), b[0]->width(), 1);
        EXPECT_EQ(b[i]->x() - (b[i - 1]->x() + b[i - 1]->width()), EmojiGrid::spacing);
    }
    EXPECT_EQ(b[8]->x(), b[0]->x());
    EXPECT_EQ(b[8]->y(), b[0]->y() + b[0]->height() + EmojiGrid::spacing);
    EXPECT_GE(b[0]->height(), EmojiKeyButton::minimumHeight);
    EXPECT_EQ(b[0]->y(), EmojiGrid::spacing);
    // Eight columns fill the grid's width.
    EXPECT_NEAR(b[7]->x() + b[7]->width(), view.findChild<EmojiGrid*>()->width(), 1);
}

TEST_F(EmojiPicker, OnlyTheRowsInViewHaveButtons)
{
    // A search that matches most of the catalog builds a few rows of buttons, not thousands.
    view.setSearchText(QStringLiteral("a"));
    QCoreApplication::processEvents();
    const QStringList shown = view.displayedEmojis();
    ASSERT_GT(shown.size(), 1000);
    auto* grid = view.findChild<EmojiGrid*>();
    EXPECT_EQ(grid->firstBuiltIndex(), 0);
    // 20 rows of 8 make 160 buttons, a generous bound for a view 310 high against more than 1000
    // matches.
    EXPECT_LT(buttons().size(), 20 * EmojiGrid::columns);
    EXPECT_EQ(buttons().first()->emoji(), shown.first());
    // The grid keeps the full height of all rows, built or not, so the scroll bar covers the whole
    // result.
    EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));

    // QScrollArea puts its content inside a viewport, which is why the scroll area is two parents
    // up.
    auto* scroll = qobject_cast<QScrollArea*>(grid->parentWidget()->parentWidget());
    // No events are processed after this, so the rows at the new position must be built while the
    // value changes.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const auto built = buttons();
    EXPECT_LT(built.size(), 20 * EmojiGrid::columns);
    EXPECT_EQ(built.last()->emoji(), shown.last());
    EXPECT_EQ(built.last()->objectName(), QStringLiteral("emoji-") + shown.last());
    EXPECT_EQ(built.last()->geometry(), grid->cellRect(shown.size() - 1));
    // The built buttons form one unbroken run of the shown list, starting at firstBuiltIndex.
    for (qsizetype k = 0; k < built.size(); ++k)
        ASSERT_EQ(built[k]->emoji(), shown[grid->firstBuiltIndex() + k]) << k;
}

TEST_F(EmojiPicker, SearchHidesTheTabsAndClearingBringsThemBack)
{
    auto* field = child<QLineEdit>(QStringLiteral("emoji-search"));
    auto* clear = child<EmojiPickerSymbolButton>(QStringLiteral("chrome-Clear search"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search Emoji"));
    child<EmojiPickerTab>(QStringLiteral("chrome-Animals"))->click();
    const QStringList animals = view.displayedEmojis();

    // Spaces show the clear button but do not search.
    QTest::keyClicks(field, QStringLiteral("  "));
    // The clear button depends on the raw text, searching on the trimmed text, so two spaces show
    // the one without starting the other.
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(view.isSearching());
    EXPECT_TRUE(tabStrip()->isVisible());
    EXPECT_EQ(view.displayedEmojis(), animals);

    // The field now reads "  GRINNING", so this also covers leading spaces and upper case.
    QTest::keyClicks(field, QStringLiteral("GRINNING"));
    EXPECT_TRUE(view.isSearching());
    EXPECT_FALSE(tabStrip()->isVisible());
    EXPECT_TRUE(view.displayedEmojis().contains(grinning));

    view.setSearchText(QStringLiteral("qqxqqxqq"));
    EXPECT_EQ(view.emptyMessage(), QStringLiteral("No emoji found"));

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(view.searchText(), QString());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(tabStrip()->isVisible());
    // A search leaves the selected category alone, which is how clearing it can return to Animals.
    EXPECT_EQ(view.selectedCategoryID(), QStringLiteral("animals"));
    EXPECT_EQ(view.displayedEmojis(), animals);
    EXPECT_EQ(view.emptyMessage(), QString());

    view.setSearchText(QStringLiteral("cat"));
    view.hide();
    EXPECT_EQ(view.searchText(), QString()) << "going off screen clears the search";
}

TEST_F(EmojiPicker, EmptyRecentTabSaysSo)
{
    // Recent can be chosen by hand while it is empty, although the view does not open on it then.
    // Its message differs from the one for a search without a match.
    child<EmojiPickerTab>(QStringLiteral("chrome-Recent"))->click();
    EXPECT_EQ(view.selectedCategoryID(), QStringLiteral("recent"));
    EXPECT_EQ(view.emptyMessage(), QStringLiteral("Recently used emoji appear here"));
    EXPECT_TRUE(child<EmojiPickerTab>(QStringLiteral("chrome-Recent"))->isSelected());
    EXPECT_FALSE(child<EmojiPickerTab>(QStringLiteral("chrome-Smileys"))->isSelected());
}

TEST_F(EmojiPicker, ChevronsStepFromTheSelectedTabAndStopAtTheEnds)
{
    // Scrolling then jumps instead of animating, so the bar's value can be read right after a
    // click.
    view.setReduceMotion(true);
    auto* previous = child<EmojiPickerSymbolButton>(QStringLiteral("chrome-Previous category"));
    auto* next = child<EmojiPickerSymbolButton>(QStringLiteral("chrome-Next category"));
    QScrollBar* bar = qobject_cast<QScrollArea*>(
                          view.findChild<EmojiPickerTab*>()->parentWidget()->parentWidget()->parentWidget())
                          ->horizontalScrollBar();
    // Recent at index 0, followed by the nine catalog categories.
    ASSERT_EQ(view.categoryTabIDs().size(), 10);
    ASSERT_GT(bar->maximum(), 0) << "the tabs overflow the strip";

    // Each step starts from where the one before left off. A click on a tab sets the anchor to its
    // index, and a chevron moves it by one: People is 2, next gives 3, previous goes back to 2. At
    // 0 and 9 the chevrons stay put.
    const struct { QWidget* press; int anchor; } steps[] = {
        {child(QStringLiteral("chrome-Recent")), 0},
        {previous, 0},
        {child(QStringLiteral("chrome-Flags")), 9},
        {next, 9},
        {child(QStringLiteral("chrome-People")), 2},
        {next, 3},
        {previous, 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.press->objectName().toStdString());
        QTest::mouseClick(step.press, Qt::LeftButton);
        EXPECT_EQ(view.scrollAnchorIndex(), step.anchor);
    }

    QTest::mouseClick(child(QStringLiteral("chrome-Flags")), Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum()) << "immediate with reduce motion";
    QTest::mouseClick(child(QStringLiteral("chrome-Recent")), Qt::LeftButton);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);

    // The bar is at 0 from the check above, which leaves the animation a distance to cover; right
    // after the click it cannot have reached the end.
    view.setReduceMotion(false);
    QTest::mouseClick(child(QStringLiteral("chrome-Flags")), Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_LT(bar->value(), bar->maximum()) << "animated otherwise";
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), 2000);
}

TEST_F(EmojiPicker, PressFlashLastsNinetyMillisecondsPerPress)
{
    EmojiKeyButton* button = buttons().first();
    button->activate();
    EXPECT_TRUE(button->isFlashPressed());
    testplatform::clock().advance(50ms);
    // A completed dwell: also flashes, the earlier wait is not cancelled.
    ASSERT_TRUE(QMetaObject::invokeMethod(button, "dwellFire"));
    // The clock stands at 89 ms here. One more millisecond ends the first press's 90 ms, and the
    // flash goes out although the second press, made at 50 ms, is only 40 ms old.
    testplatform::clock().advance(39ms);
    EXPECT_TRUE(button->isFlashPressed());
    testplatform::clock().advance(1ms);
    EXPECT_FALSE(button->isFlashPressed());
    EXPECT_EQ(inserted, (QStringList{grinning, grinning}));
}

TEST_F(EmojiPicker, HoverGrowsAnimatedUnlessMotionIsReduced)
{
    EmojiKeyButton* button = buttons().first();
    // The event is sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    EXPECT_LT(button->hoverProgress(), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(button->hoverProgress(), 1.0, 2000);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);

    view.setReduceMotion(true);
    QCoreApplication::sendEvent(button, &enter);
    // With reduced motion both ends are reached within the event itself, so no waiting is needed,
    // not even if the leave animation from above is still running.
    EXPECT_EQ(button->hoverProgress(), 1.0);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->hoverProgress(), 0.0);
}

TEST_F(EmojiPicker, FollowsTheThemeAndScale)
{
    auto* gridScroll = qobject_cast<QScrollArea*>(view.findChild<EmojiGrid*>()->parentWidget()->parentWidget());
    ASSERT_NE(gridScroll, nullptr);
    QScrollBar* knob = gridScroll->verticalScrollBar();
    const struct { ThemePreset theme; const char* knobStyle; } cases[] = {
        {ThemePreset::paperInk, "dark"},
        {ThemePreset::midnightSlate, "light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knobStyle);
        prefs.setThemePreset(c.theme);
        // Read straight after the setter with no events processed in between: the view has to take
        // over a changed theme synchronously.
        EXPECT_EQ(view.look().theme, DesignTokens::palette(c.theme, prefs));
        EXPECT_EQ(knob->property("knobStyle").toString(), QString::fromLatin1(c.knobStyle));
    }

    const int before = buttons().first()->height();
    prefs.setThemeFontScale(2.0);
    EXPECT_EQ(view.look().scale, 2.0);
    // The buttons are fetched again, since the pointer used for the earlier height may not survive
    // a change of scale.
    EXPECT_GT(buttons().first()->height(), before);
    EXPECT_EQ(child<EmojiPickerSymbolButton>(QStringLiteral("chrome-Next category"))->width(), 40);
}

TEST(EmojiPickerWindowContent, DestroyedWhileSearching)
{
    // Going off screen clears the search, which brings back a long category list; while the
    // window is being destroyed that must not build buttons.
    UserPreferences prefs(testplatform::defaults());
    prefs.recordRecentEmoji(grinning);
    // The controller takes ownership, which is why the view is on the heap and not deleted here.
    // The preferences are declared outside the block and outlive both.
    auto* view = new EmojiPickerView(prefs);
    {
        EmojiPickerWindowController controller(view);
        controller.show(nullptr);
        // The search must be active when the block ends, with People selected behind it, or
        // destruction would have no long list to bring back.
        view->setSearchText(QStringLiteral("zzqqx"));
        view->setSelectedCategoryID(QStringLiteral("people"));
    }
    // Reaching this line is the check: a failure would show as a crash in the destructor.
    SUCCEED();
}
