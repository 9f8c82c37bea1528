/*
 * Exercises the stack of open panels and the menu built from it. The coordinator gets the panel
 * collection through a callback, and its navigator holds a stack of routes, each a panel or the
 * list, plus a flag telling whether the user opened it. Button presses, application switches and
 * edits to the collection change that state, and a spy counts the change signals, so the tests
 * also notice a signal sent without a change. The menu test needs no coordinator: it passes
 * collections and navigators straight to the function that makes the entries.
 */
#include "panels/floatingpanelscoordinator.h"
#include "panels/panelsmenu.h"
#include "panelstest.h"

#include <QSignalSpy>

using namespace panelstest;
using Route = PanelNavigator::Route;

namespace {

PanelNavigator::Route at(int n) { return Route{panelID(n)}; }
const Route listRoute{PanelNavigator::List{}};

// By default a panel belongs to no application and is listed, so the tests spell out only what
// differs.
CustomPanel panelFor(int n, QStringList apps = {}, bool listed = true)
{
    auto p = floatingPanel(n);
    p.showForApps = std::move(apps);
    p.showInList = listed;
    return p;
}

// Member order matters: the coordinator's callback reads collection and the spy connects to the
// coordinator, so each has to be constructed after what it uses.
struct CoordinatorTest : ::testing::Test
{
    PanelCollection collection;
    // The callback returns the collection as it is at the time of the call, so a test can edit it
    // directly and the next action sees the edit. The string is the program's own application id,
    // whose activation must be ignored.
    FloatingPanelsCoordinator coordinator{[this] { return collection; }, u"murnavel"_s};
    QSignalSpy changes{&coordinator, &FloatingPanelsCoordinator::navigatorChanged};

    QList<Route> stack() const { return coordinator.navigator().stack; }
    bool byHand() const { return coordinator.navigator().openedByHand; }
};

} // namespace

TEST_F(CoordinatorTest, PanelsButtonOpensTheOnlyPanelOrTheListAndClosesAnyDepth)
{
    coordinator.toggle();
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(changes.count(), 0) << "no listed panel: no change";

    // Panel 2 is unlisted, so just one listed panel remains and the button skips the list.
    collection.panels = {panelFor(1), panelFor(2, {}, false)};
    coordinator.toggle();
    EXPECT_EQ(stack(), QList<Route>{at(1)});
    EXPECT_TRUE(byHand());

    // Opening by id works for an unlisted panel too. The stack is now two deep, and one toggle
    // empties it instead of going back a step.
    coordinator.open(panelID(2));
    coordinator.toggle();
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_FALSE(byHand());

    collection.panels.append(panelFor(3));
    coordinator.toggle();
    EXPECT_EQ(stack(), QList<Route>{listRoute});
    // One signal each for opening panel 1, pushing panel 2, closing both and showing the list.
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(CoordinatorTest, OpenPushesOnlyFloatingPanelsAndKeepsTwentyRoutes)
{
    auto strip = panelFor(50);
    strip.kind = PanelKind::keyboardStrip;
    collection.panels = {strip};
    for (int n = 1; n <= 20; ++n)
        collection.panels.append(panelFor(n));

    // The strip exists but isn't a floating panel, and 99 doesn't exist; both are refused without
    // a signal.
    EXPECT_FALSE(coordinator.open(panelID(50)));
    EXPECT_FALSE(coordinator.open(panelID(99)));
    EXPECT_EQ(changes.count(), 0);

    coordinator.toggle(); // the list
    for (int n = 1; n <= 19; ++n)
        coordinator.open(panelID(n));
    // The list and panels 1 to 19 fill the stack to its limit of 20. Opening panel 20 then pushes
    // out the oldest route, the list, leaving panels 1 to 20.
    ASSERT_EQ(stack().size(), 20);
    EXPECT_TRUE(coordinator.open(panelID(20)));
    QList<Route> expected;
    for (int n = 1; n <= 20; ++n)
        expected.append(at(n));
    EXPECT_EQ(stack(), expected) << "the list route goes first";

    const int before = changes.count();
    // The return value says that the panel is showing, not that something changed, so it is true
    // here without a new signal.
    EXPECT_TRUE(coordinator.open(panelID(20)));
    EXPECT_EQ(changes.count(), before) << "already on top, already by hand";
}

TEST_F(CoordinatorTest, OpeningTheAutomaticPanelByHandIsAChange)
{
    collection.panels = {panelFor(1, {u"org.gnome.gedit"_s})};
    coordinator.appActivated(u"org.gnome.gedit"_s);
    EXPECT_EQ(stack(), QList<Route>{at(1)});
    EXPECT_FALSE(byHand());
    // The route is already on top and isn't pushed again, but the flag flips, which protects the
    // panel from closing at the next application switch. That flip is the second signal.
    coordinator.open(panelID(1));
    EXPECT_EQ(stack(), QList<Route>{at(1)});
    EXPECT_TRUE(byHand());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(CoordinatorTest, DeletingPanelsPrunesAndMergesNeighbours)
{
    collection.panels = {panelFor(1), panelFor(2)};
    coordinator.open(panelID(1));
    coordinator.open(panelID(2));
    // A panel may be in the stack twice as long as the two routes aren't neighbours.
    coordinator.open(panelID(1));
    EXPECT_EQ(stack(), (QList<Route>{at(1), at(2), at(1)}));

    collection.panels[1].kind = PanelKind::keyboardStrip; // turned into the strip counts as gone
    // Dropping panel 2 leaves 1, 1, which is merged into a single 1; otherwise going back would
    // seem to do nothing.
    coordinator.collectionChanged();
    EXPECT_EQ(stack(), QList<Route>{at(1)});
    EXPECT_TRUE(byHand());

    const int before = changes.count();
    // With nothing left to prune, a repeated call must stay silent.
    coordinator.collectionChanged();
    EXPECT_EQ(changes.count(), before);

    collection.panels.clear();
    coordinator.collectionChanged();
    EXPECT_TRUE(stack().isEmpty());
    // The flag is reset with the last route, so an empty stack never keeps a stale "by hand" that
    // would block automatic opening.
    EXPECT_FALSE(byHand());
}

TEST_F(CoordinatorTest, ApplicationSwitches)
{
    collection.panels = {panelFor(1, {u"gedit"_s}), panelFor(2, {u"gedit"_s, u"calc"_s}), panelFor(3)};
    // The steps share one coordinator, and each starts from the state the previous one left, so
    // inserting or reordering steps changes what later ones must expect.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QList<Route> stack;
        bool byHand;
    };
    // Panels 1 and 2 both name gedit, and the earlier one in the collection wins. Going back from
    // the stack 1, 3 leaves panel 1 marked as opened by hand, although an application switch
    // opened it, so the switch to "other" keeps it open.
    const QList<Step> steps{
        {"the earlier panel naming the app opens", [&] { coordinator.appActivated(u"gedit"_s); }, {at(1)}, false},
        {"case matters", [&] { coordinator.appActivated(u"GEDIT"_s); }, {}, false},
        {"calc", [&] { coordinator.appActivated(u"calc"_s); }, {at(2)}, false},
        {"own app changes nothing", [&] { coordinator.appActivated(u"murnavel"_s); }, {at(2)}, false},
        {"no bundle id closes an automatic panel", [&] { coordinator.appActivated(std::nullopt); }, {}, false},
        {"gedit again", [&] { coordinator.appActivated(u"gedit"_s); }, {at(1)}, false},
        {"a panel on top by hand", [&] { coordinator.open(panelID(3)); }, {at(1), at(3)}, true},
        {"switches leave a hand-opened stack", [&] { coordinator.appActivated(u"calc"_s); }, {at(1), at(3)}, true},
        {"back to the automatic one counts as by hand", [&] { EXPECT_TRUE(coordinator.goBack()); }, {at(1)}, true},
        {"so a switch no longer closes it", [&] { coordinator.appActivated(u"other"_s); }, {at(1)}, true},
        {"back from the last route closes", [&] { EXPECT_TRUE(coordinator.goBack()); }, {}, false},
        {"back with nothing open", [&] { EXPECT_FALSE(coordinator.goBack()); }, {}, false},
        {"close", [&] { coordinator.appActivated(u"calc"_s); coordinator.close(); }, {}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(stack(), step.stack);
        EXPECT_EQ(byHand(), step.byHand);
    }
}

TEST_F(CoordinatorTest, CurrentPanelAndListedIDs)
{
    collection.panels = {panelFor(1), panelFor(2, {}, false), panelFor(3)};
    EXPECT_EQ(coordinator.listedPanelIDs(), (QList<QUuid>{panelID(1), panelID(3)}));
    EXPECT_FALSE(coordinator.currentPanel());
    // Two panels are listed, so the button shows the list, and a list on top means there is no
    // current panel.
    coordinator.toggle();
    EXPECT_FALSE(coordinator.currentPanel()) << "the list";
    coordinator.open(panelID(2));
    // ASSERT leaves the test if there is no panel, so the next line can dereference the result.
    ASSERT_TRUE(coordinator.currentPanel());
    EXPECT_EQ(coordinator.currentPanel()->id, panelID(2));
}

TEST(PanelsMenu, Entries)
{
    const auto collectionOf = [](QList<CustomPanel> panels) {
        PanelCollection c;
        c.panels = std::move(panels);
        return c;
    };
    using namespace PanelsMenuEntries;
    auto a = floatingPanel(1);
    auto b = floatingPanel(2);
    // A panel without a name appears in the menu as "Untitled panel".
    b.name.clear();
    auto hidden = floatingPanel(3);
    hidden.showInList = false;
    auto strip = floatingPanel(4);
    strip.kind = PanelKind::keyboardStrip;
    const PanelCollection withPanels = collectionOf({a, b, hidden, strip});

    // The mark follows the top route alone: panel 1 is open underneath but its entry stays
    // unmarked.
    PanelNavigator bOnTop{{Route{panelID(1)}, Route{panelID(2)}}, true};
    PanelNavigator listOnTop{{Route{PanelNavigator::List{}}}, true};
    // Shows that the Keyboard entry depends on something being open, not on a listed panel: the
    // menu has it here next to Empty, while the "nothing" case, with an empty stack, does not.
    PanelNavigator hiddenOpen{{Route{panelID(3)}}, true};
    struct Case
    {
        const char* name;
        PanelCollection collection;
        PanelNavigator navigator;
        QList<PanelsMenuEntry> entries;
    };
    const QList<Case> cases{
        {"nothing", collectionOf({hidden, strip}), {}, {Empty{}, Separator{}, ShowButton{true}}},
        {"B on top",
         withPanels,
         bOnTop,
         {Panel{panelID(1), u"Panel 1"_s, false}, Panel{panelID(2), u"Untitled panel"_s, true}, Separator{}, Keyboard{},
          Separator{}, ShowButton{true}}},
        {"list on top",
         withPanels,
         listOnTop,
         {Panel{panelID(1), u"Panel 1"_s, false}, Panel{panelID(2), u"Untitled panel"_s, false}, Separator{},
          Keyboard{}, Separator{}, ShowButton{true}}},
        {"unlisted open", collectionOf({hidden}), hiddenOpen, {Empty{}, Separator{}, Keyboard{}, Separator{}, ShowButton{true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PanelsMenu::entries(c.collection, c.navigator, true) == c.entries);
    }
    // The last argument is handed on in the ShowButton entry, which closes the menu.
    EXPECT_TRUE(PanelsMenu::entries({}, {}, false).last() == PanelsMenuEntry{ShowButton{false}});
}
