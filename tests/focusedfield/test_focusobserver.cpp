/*
 * Checks that FocusObserver follows the frontmost application and its focused element and turns
 * what it hears into four callbacks. The fixture records each callback as a string in events, so
 * the tests can compare order as well as number. Activations and mouse buttons show up there at
 * once, while accessibility notifications need a call to deliver() first.
 */
#include "desktopfixture.h"

#include "focusedfield/focusobserver.h"

#include <QCoreApplication>

class FocusObserverTest : public DesktopTest
{
protected:
    // Call this once the desktop is set up, since the observer attaches to the frontmost
    // application while it is constructed. The callbacks capture the fixture, so the observer must
    // not outlive it; a local variable in the test body sees to that.
    std::unique_ptr<FocusObserver> makeObserver()
    {
        return std::make_unique<FocusObserver>([this] { events << QStringLiteral("change"); },
                                               [this](qint32 pid) { events << QStringLiteral("foreign %1").arg(pid); },
                                               [this] { events << QStringLiteral("down"); },
                                               [this] { events << QStringLiteral("up"); });
    }

    // Accessibility notifications reach the callbacks through a queued hop.
    void deliver() { QCoreApplication::processEvents(); }

    QStringList events;
};

TEST_F(FocusObserverTest, ActivatingThisApplicationDropsTheObserver)
{
    focusedField(QStringLiteral("x"));
    auto observer = makeObserver();
    EXPECT_EQ(observer->observedPID(), appPID);
    desktop->addApplication(ownPID, QStringLiteral("com.murnavel.app"), QStringLiteral("Murnavel"));
    desktop->activate(ownPID);
    // Our own activation is a change but not a foreign one, so no "foreign" entry may appear.
    EXPECT_EQ(events, QStringList{QStringLiteral("change")});
    EXPECT_FALSE(observer->isObserving());
    // The registration itself has to be gone, not merely ignored.
    EXPECT_EQ(desktop->observerCount(), 0);

    events.clear();
    desktop->activate(appPID);
    // The foreign callback comes before the change, so a listener knows the new application by the
    // time it reacts to the change.
    EXPECT_EQ(events, (QStringList{QStringLiteral("foreign %1").arg(appPID), QStringLiteral("change")}));
    EXPECT_TRUE(observer->isObserving());
}

TEST_F(FocusObserverTest, SelectionRegistrationFollowsTheFocusedElementOnce)
{
    auto first = focusedField(QStringLiteral("first"));
    auto second = desktop->addTextField(window, {}, QStringLiteral("second"));
    auto observer = makeObserver();
    EXPECT_EQ(desktop->registrationCount(first, AXNames::selectedTextChanged), 1);

    desktop->focus(second);
    deliver();
    desktop->focus(second);
    // The same element is now reported several times. Registering on each report would make one
    // caret move arrive as several changes, so the count must stay at 1.
    desktop->postNotification(app, AXNames::focusedUIElementChanged);   // reported twice
    deliver();
    EXPECT_EQ(desktop->registrationCount(second, AXNames::selectedTextChanged), 1);
    EXPECT_EQ(desktop->registrationCount(first, AXNames::selectedTextChanged), 0);

    // A caret move in the observed field is a change; one in the other field is not heard.
    events.clear();
    second->setSelection({1, 0});
    first->setSelection({1, 0});
    deliver();
    EXPECT_EQ(events, QStringList{QStringLiteral("change")});
}

TEST_F(FocusObserverTest, GlobalInputSaysOnlyThatSomethingMoved)
{
    focusedField(QStringLiteral("x"));
    auto observer = makeObserver();
    desktop->releaseMouseButton();
    EXPECT_EQ(events, QStringList{QStringLiteral("up")});
    events.clear();
    desktop->pressMouseButton();
    EXPECT_EQ(events, (QStringList{QStringLiteral("down"), QStringLiteral("change")}));
    events.clear();
    desktop->applyKeyEvent(0);
    deliver();
    EXPECT_EQ(events.first(), QStringLiteral("change"));   // the key itself is not passed on
    // Each entry has to be "change"; how many there are is left open.
    EXPECT_EQ(events.count(QStringLiteral("change")), events.size());
}

TEST_F(FocusObserverTest, TrustGrantedLaterTakesEffectAtTheNextActivation)
{
    desktop->setTrusted(false);
    auto field = focusedField(QStringLiteral("x"));
    auto observer = makeObserver();
    EXPECT_FALSE(observer->isObserving());
    desktop->setTrusted(true);
    // Trust alone does not attach the observer: nothing is registered yet, so this caret move goes
    // unheard.
    field->setSelection({0, 0});
    deliver();
    EXPECT_TRUE(events.isEmpty());
    // The application was in front already; activating it again is enough to make the observer try
    // once more.
    desktop->activate(appPID);
    EXPECT_TRUE(observer->isObserving());
    EXPECT_EQ(desktop->registrationCount(field, AXNames::selectedTextChanged), 1);
}

TEST_F(FocusObserverTest, FocusedAppContext)
{
    // No application is in front yet, which gives an empty context rather than an error.
    EXPECT_EQ(FocusedAppContext::current(), FocusedAppContext{});
    focusedField(QStringLiteral("x"));
    window->setTitle(QStringLiteral("  Draft 1 \n"));
    EXPECT_EQ(FocusedAppContext::current(),
              (FocusedAppContext{QStringLiteral("Target"), QStringLiteral("com.apple.TextEdit"), QStringLiteral("Draft 1")}));
    // A title of blanks trims down to nothing and is reported as absent, not as an empty string.
    window->setTitle(QStringLiteral("   "));
    EXPECT_EQ(FocusedAppContext::current().windowTitle, std::nullopt);
    // A usable title again, so that its absence below can only come from the missing trust.
    window->setTitle(QStringLiteral("Draft"));
    desktop->setTrusted(false);
    EXPECT_EQ(FocusedAppContext::current().windowTitle, std::nullopt);

    // Without a name and a bundle identifier the process ID alone does not make a context.
    auto nameless = desktop->addApplication(777, QString(), QString());
    desktop->activate(777);
    EXPECT_EQ(FocusedAppContext::current(), FocusedAppContext{});
}
