/*
 * Runs the keys of a floating panel by their ids and checks what each action leads to: typed text,
 * a started application, posted media or wheel events, panel navigation or a notification. The
 * fixture pairs a real panel store with fakes that record launches and events, so nothing reaches
 * the desktop. A test fills the store, builds the controller and then calls runCustomKey; the
 * error line shows whether the action failed. Some tests also change the store, the trust or the
 * active application to see that the controller follows.
 */
#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "panels/shortcutrunner.h"
#include "support/fakes/platform/fakeapplicationregistry.h"
#include "support/fakes/platform/fakeeventposter.h"
#include "support/fakes/platform/faketoolrunner.h"
#include "platform/service.h"
#include "platform/x11keytable.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"
#include "typingfixture.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Writes n as twelve hexadecimal digits at the end of a fixed UUID, so idOf(100) ends in 64 after
// ten zeros and equal numbers give equal ids.
QUuid idOf(int n) { return QUuid::fromString(u"D0000000-0000-4000-8000-%1"_s.arg(n, 12, 16, QLatin1Char('0'))); }

class CustomKeysTest : public TypingTest
{
protected:
    void SetUp() override
    {
        TypingTest::SetUp();
        store = std::make_unique<CustomPanelStore>(testplatform::dataPath() + u"/custom-panels.json"_s);
        // A plain pointer for the base fixture, while store keeps the ownership. It has to be set
        // before controller() first builds the controller.
        customPanels = store.get();
        poster = std::make_shared<FakeEventPoster>();
        platform::install<InputEventPoster>(poster);
        apps = std::make_shared<FakeApplicationRegistry>();
        apps->installed = {{u"org.gnome.Calculator"_s, u"Calculator"_s}};
        platform::install<ApplicationRegistry>(apps);
    }
    void TearDown() override
    {
        // The base fixture is taken down first, while the fakes are still installed; after that
        // they are removed so that no later test finds them.
        TypingTest::TearDown();
        platform::install<InputEventPoster>(nullptr);
        platform::install<ApplicationRegistry>(nullptr);
    }

    // One floating panel (id 100) whose keys carry `actions`; key n has id n.
    void setKeys(const QList<PanelAction>& actions)
    {
        CustomPanel panel;
        panel.id = idOf(100);
        panel.name = u"Keys"_s;
        for (int n = 0; n < actions.size(); ++n) {
            PanelButton b;
            b.id = idOf(n);
            b.frame = {n, 0, 1, 1};
            b.action = actions[n];
            panel.buttons.append(b);
        }
        store->setCollection(PanelCollection{PanelCollection::currentVersion, {panel}});
    }

    std::unique_ptr<CustomPanelStore> store;
    std::shared_ptr<FakeEventPoster> poster;
    std::shared_ptr<FakeApplicationRegistry> apps;
};

} // namespace

TEST_F(CustomKeysTest, RunsKeysClearsTheErrorLineAndClicksOnlyWhereTheRunnerOwnsTheClick)
{
    using namespace PanelActions;
    // The tests below call these keys by position: 0 and 1 enter text, 2 to 4 open applications, 5
    // and 6 send system events, 7 opens this same panel, 8 and 9 go back.
    setKeys({EnterText{u"hi "_s}, EnterText{}, OpenApp{u"org.gnome.Calculator"_s}, OpenApp{u"/usr/bin/xterm"_s},
             OpenApp{u"-calc"_s}, SendSystemEvent{SystemEvent::playPause}, SendSystemEvent{SystemEvent::screenshot},
             OpenPanel{idOf(100)}, GoBack{}, GoBack{}});
    auto& c = controller();
    c.preferences().setKeySoundsEnabled(true);
    // An absent error line becomes an empty string, so comparing with QString() means that the key
    // left no error.
    const auto run = [&](int n) {
        c.runCustomKey(idOf(n));
        return c.lastError().value_or(QString());
    };

    c.setLastError(u"older"_s);
    EXPECT_EQ(run(1), QString()) << "an empty text types nothing and clears the line";
    EXPECT_EQ(run(0), QString());
    EXPECT_TRUE(c.localPredictionContextText().endsWith(u"hi "_s)) << "the text went to the typing road";

    EXPECT_EQ(run(2), QString());
    EXPECT_EQ(apps->launched, QStringList{u"org.gnome.Calculator"_s});
    // Key 3 names a path and key 4 starts with a dash like an option. Both get the message for a
    // missing application.
    for (const int n : {3, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(run(n), u"That app isn't installed anymore."_s);
    }
    EXPECT_EQ(apps->launched.size(), 1) << "a path or an option is never launched";
    EXPECT_FALSE(apps->lookedUp.contains(u"/usr/bin/xterm"_s));

    poster->clear();
    run(5);
    ASSERT_EQ(poster->events().size(), 2);
    EXPECT_EQ(poster->events()[0].kind, FakeEventPoster::Event::Kind::media);
    EXPECT_EQ(poster->events()[0].mediaKeyType, 16);
    EXPECT_TRUE(poster->events()[0].keyDown);
    EXPECT_FALSE(poster->events()[1].keyDown);

    // Screenshot is the desktop's Print key, down and up.
    poster->clear();
    run(6);
    ASSERT_EQ(poster->events().size(), 2);
    EXPECT_EQ(poster->events()[0].mediaKeyType, X11KeyTable::keyTypePrint);
    EXPECT_TRUE(poster->events()[0].keyDown);
    EXPECT_FALSE(poster->events()[1].keyDown);

    QSignalSpy changes(&c, &MurnavelController::changed);
    // Opening puts the panel on the navigator's stack. The first GoBack empties it again, and the
    // second finds nothing to close.
    EXPECT_EQ(run(7), QString());
    EXPECT_FALSE(c.floatingPanels().navigator().stack.isEmpty());
    EXPECT_GT(changes.count(), 0);
    EXPECT_EQ(run(8), QString());
    EXPECT_TRUE(c.floatingPanels().navigator().stack.isEmpty());
    EXPECT_EQ(run(9), QString()) << "back with nothing open fails quietly";

    c.setLastError(u"kept"_s);
    // No panel has a key with this id. The line stays as it was, whereas a known key that does
    // nothing, such as key 1, clears it.
    c.runCustomKey(idOf(77));
    EXPECT_EQ(c.lastError(), u"kept"_s) << "an unknown key leaves the line";
}

// Without the shortcuts tool a shortcut key says that running shortcuts is not available here,
// not that its shortcut failed; nothing is started.
TEST_F(CustomKeysTest, ShortcutKeysWithoutTheToolSayItIsNotAvailable)
{
    auto tools = std::make_shared<FakeToolRunner>();
    tools->missing = {ShortcutRunnerOptions().tool};
    platform::install<ToolRunner>(tools);
    setKeys({PanelActions::RunShortcut{u"Morning"_s}});
    auto& c = controller();
    c.runCustomKey(idOf(0));
    EXPECT_EQ(c.lastError(), ShortcutRunner::unavailableMessage());
    EXPECT_TRUE(tools->started.isEmpty());
    // The fixture's TearDown removes its own two fakes only, so this one has to be taken out here.
    platform::install<ToolRunner>(nullptr);
}

TEST_F(CustomKeysTest, WithoutTrustTypingKeysExplainAndOthersRun)
{
    using namespace PanelActions;
    // Even an empty text needs trust and explains itself without it. The modifier and the editor
    // key must run all the same.
    setKeys({EnterText{}, ToggleModifier{PanelModifier::fn}, OpenPanelEditor{}});
    target->trusted = false;
    auto& c = controller();
    c.runCustomKey(idOf(0));
    EXPECT_EQ(c.lastError(), MurnavelController::accessibilityWaitingMessage.toString());

    QList<quint64> reported;
    c.modifiers().onActiveFlagsChanged = [&](quint64 flags) { reported.append(flags); };
    c.runCustomKey(idOf(1));
    EXPECT_TRUE(c.isPanelModifierActive(PanelModifier::fn));
    EXPECT_FALSE(reported.isEmpty());
    // The modifier key succeeded, so the message left by the first key is gone.
    EXPECT_FALSE(c.lastError());

    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    c.runCustomKey(idOf(2));
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), u"murnavel.openPanelEditor"_s);
}

TEST_F(CustomKeysTest, ApplicationSwitchesAndStoreChangesReachTheCoordinator)
{
    CustomPanel panel;
    panel.id = idOf(100);
    panel.showForApps = {u"org.example.other"_s};
    store->setCollection(PanelCollection{PanelCollection::currentVersion, {panel}});
    target->processes.insert(300, u"org.example.other"_s);
    auto& c = controller();
    EXPECT_TRUE(c.floatingPanels().navigator().stack.isEmpty());
    c.applicationActivated(300);
    EXPECT_EQ(c.floatingPanels().navigator().stack.size(), 1);
    // The panel is removed while it is open. Its entry must leave the stack too, or the navigator
    // would point at a panel that no longer exists.
    store->setCollection(PanelCollection{});
    EXPECT_TRUE(c.floatingPanels().navigator().stack.isEmpty());
}

TEST_F(CustomKeysTest, ScrollKeysAimTheWheelElseStepTheScrollBar)
{
    setKeys({PanelActions::Scroll{ScrollDirection::down, ScrollAmount::page}});
    auto& c = controller();
    target->frontmost = u"org.example.Reader"_s;
    // The callback below captures this by reference, so assigning a new area changes what the
    // controller gets on the next run.
    std::optional<QRectF> area;
    QStringList fallbacks;
    c.wheelTargetFrame = [&](ScrollDirection, ScrollAmount) { return area; };
    c.scrollFrontmostApp = [&](ScrollDirection direction, ScrollAmount amount) {
        fallbacks << toRaw(direction) + u":"_s + toRaw(amount);
        return true;
    };

    // No wheel target: the scroll bar steps instead.
    c.runCustomKey(idOf(0));
    EXPECT_EQ(fallbacks, QStringList{u"down:page"_s});
    EXPECT_TRUE(poster->events().isEmpty());

    // A wheel target: one wheel event there, and no stepping.
    area = QRectF(100, 100, 400, 300);
    c.runCustomKey(idOf(0));
    EXPECT_EQ(fallbacks.size(), 1);
    ASSERT_FALSE(poster->events().isEmpty());
    EXPECT_EQ(poster->events().last().kind, FakeEventPoster::Event::Kind::wheelAt);

    // An area covered by our own windows gets no wheel: the scroll bar steps.
    poster->clear();
    // This window spans 0 to 1000 both ways and so covers the whole target area, which runs from
    // 100 to 500 across and 100 to 400 down.
    c.ownWindowFrames = [] { return QList<QRectF>{QRectF(0, 0, 1000, 1000)}; };
    c.runCustomKey(idOf(0));
    EXPECT_EQ(fallbacks.size(), 2);
    EXPECT_TRUE(poster->events().isEmpty());
}
