/*
 * Drives the sign-in view and its window against the fixture's coordinator, session and Firebase
 * fake. Some tests set a phase on the coordinator directly and check what the view shows for it.
 * Others type and click, then check the phase and the addresses that reached the fake. Sending and
 * cancelling finish in the event loop, so those tests spin until the phase changes, whereas a
 * rejected address fails at once. The window tests check when closing counts as a request to quit.
 */
#include "accountviewsfixture.h"

#include "accountviews/signinbutton.h"
#include "accountviews/signinview.h"
#include "accountviews/signinwindowcontroller.h"
#include "settings/quitpolicy.h"
#include "support/loopbackserver.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

namespace {

using Phase = SignInCoordinator::Phase;

class SignInViewTest : public AccountViewsTest
{
protected:
    // Shows the view at once because the tests ask isVisible(), which is false for every child of
    // a hidden parent. The default providers are Google without Apple.
    std::unique_ptr<SignInView> makeView(SignInView::Providers providers = {false, true})
    {
        auto view = std::make_unique<SignInView>(coordinator, providers, QStringLiteral("murnavel.example"), QIcon());
        view->show();
        return view;
    }
    // The defaults key that holds the address waiting for its link, as a string for the test's own
    // reads and writes.
    static QString pendingKey() { return SignInCoordinator::pendingEmailKey.toString(); }
};

TEST_F(SignInViewTest, ProviderButtonsFollowTheBuild)
{
    // Read from the palette, so the comparison holds under whatever theme the test runs with.
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    struct Case
    {
        const char* name;
        SignInView::Providers providers;
        bool apple, google, googleProminent;
    };
    // The braces give Apple first, then Google. Apple takes the accent when both are present, and
    // Google gets it only when alone.
    const Case cases[] = {
        {"Google only takes the accent", {false, true}, false, true, true},
        {"Apple takes the accent, Google gray", {true, true}, true, true, false},
        {"e-mail form only", {false, false}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = makeView(c.providers);
        EXPECT_EQ(view->appleButton() != nullptr, c.apple);
        EXPECT_EQ(view->googleButton() != nullptr, c.google);
        // The button is null when its provider is off, so its look can only be checked inside this
        // branch.
        if (c.apple) {
            EXPECT_TRUE(view->appleButton()->isProminent());
            EXPECT_EQ(view->appleButton()->tint(), accent);
        }
        if (c.google) {
            EXPECT_EQ(view->googleButton()->isProminent(), c.googleProminent);
            // The tint must be translucent exactly when the button is not prominent. For Google
            // alone the alpha is 1, so both sides are false; beside Apple both are true.
            EXPECT_EQ(view->googleButton()->tint().alphaF() < 1, !c.googleProminent);
        }
        EXPECT_FALSE(view->emailButton()->isProminent());
        EXPECT_TRUE(view->emailForm()->isVisible());
    }
}

TEST_F(SignInViewTest, WhatEachPhaseShows)
{
    const auto view = makeView();
    struct Case
    {
        const char* name;
        Phase phase;
        bool form, panel, failure, progress, enabled;
    };
    const Case cases[] = {
        {"idle", Phase::idle(), true, false, false, false, true},
        {"working", Phase::working(), true, false, false, true, false},
        {"link sent", Phase::emailSent(QStringLiteral("me@example.com")), false, true, false, false, true},
        {"failed", Phase::failed(QStringLiteral("Enter a valid email address.")), true, false, true, false, true},
    };
    // One view goes through all phases in turn, so each round also checks that the widgets of the
    // previous phase are hidden again, such as the sent panel once the failure brings the form
    // back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator.setPhase(c.phase);
        EXPECT_EQ(view->emailForm()->isVisible(), c.form);
        EXPECT_EQ(view->googleButton()->isVisible(), c.form);
        EXPECT_EQ(view->sentPanel()->isVisible(), c.panel);
        EXPECT_EQ(view->failureLabel()->isVisible(), c.failure);
        EXPECT_EQ(view->progress()->isVisible(), c.progress);
        EXPECT_TRUE(view->consentLabel()->isVisible());
        EXPECT_FALSE(view->cancelButton()->isVisible()) << "only a Google attempt can be cancelled";
        // The casts give the list one common type, as the controls have different classes. The
        // enabled state is checked for hidden controls too, such as the buttons for a sent link
        // while the form is showing.
        for (QWidget* control : {static_cast<QWidget*>(view->googleButton()), static_cast<QWidget*>(view->emailField()),
                                 static_cast<QWidget*>(view->emailButton()), static_cast<QWidget*>(view->sendAgainButton()),
                                 static_cast<QWidget*>(view->differentEmailButton())})
            EXPECT_EQ(control->isEnabled(), c.enabled) << control->objectName().toStdString();
    }
    coordinator.setPhase(Phase::failed(QStringLiteral("Enter a valid email address.")));
    EXPECT_EQ(view->failureLabel()->text(), u"Enter a valid email address.");
    coordinator.setPhase(Phase::emailSent(QStringLiteral("me@example.com")));
    EXPECT_EQ(view->sentText()->text(), u"We sent a sign-in link to me@example.com. Open it on this computer.");
    EXPECT_EQ(view->consentLabel()->text(),
              u"By continuing you agree to the Terms and Privacy Policy at murnavel.example.");
}

// Return in the field is the button, blank text included; the coordinator trims and checks.
TEST_F(SignInViewTest, ReturnAndTheButtonSendTheFieldAsTyped)
{
    const auto view = makeView();
    QTest::keyClicks(view->emailField(), QStringLiteral(" Me@Example.COM "));
    QTest::keyClick(view->emailField(), Qt::Key_Return);
    spinUntil([&] { return coordinator.phase().kind == Phase::Kind::emailSent; });
    EXPECT_EQ(firebase->sentTo, QStringList{QStringLiteral("me@example.com")});
    EXPECT_TRUE(view->sentPanel()->isVisible());

    coordinator.setPhase(Phase::idle());
    // Three blanks still go to the coordinator, which answers with a failed phase before the key
    // event returns, so no spin is needed. The count of sent links stays at 1.
    view->emailField()->setText(QStringLiteral("   "));
    QTest::keyClick(view->emailField(), Qt::Key_Return);
    EXPECT_EQ(coordinator.phase(), Phase::failed(QStringLiteral("Enter a valid email address.")));
    view->emailButton()->click();
    EXPECT_EQ(coordinator.phase(), Phase::failed(QStringLiteral("Enter a valid email address.")));
    EXPECT_EQ(firebase->sentTo.size(), 1);

    // While working, the disabled field takes no Return.
    firebase->holdLinks = true;
    // The fake now holds its answer, which keeps the phase at working while Return is pressed a
    // second time.
    view->emailField()->setText(QStringLiteral("you@example.com"));
    view->emailButton()->click();
    ASSERT_EQ(coordinator.phase(), Phase::working());
    QTest::keyClick(view->emailField(), Qt::Key_Return);
    // One link from the start of the test and the one now held make 2. A 3 would mean that Return
    // got through the disabled field.
    EXPECT_EQ(firebase->sentTo.size(), 2);
    // Lets the held send finish, so that nothing is left open when the test ends.
    firebase->release();
    spinUntil([&] { return coordinator.phase().kind == Phase::Kind::emailSent; });
}

TEST_F(SignInViewTest, SendAgainAndUseADifferentEmail)
{
    const auto view = makeView();
    // The typed and the shown address differ, which tells the two sources apart: sending again
    // must use the shown one, and going back to the form must bring back the typed one.
    view->emailField()->setText(QStringLiteral("typed@example.com"));
    // Setting the phase by hand skips the normal send, so the stored address is written here to
    // match it.
    testplatform::defaults().setValue(pendingKey(), QStringLiteral("shown@example.com"));
    coordinator.setPhase(Phase::emailSent(QStringLiteral("shown@example.com")));
    view->sendAgainButton()->click();
    // The phase is already emailSent before the click, so waiting for it alone would end at once.
    // The list of sent addresses shows that a new send took place.
    spinUntil([&] { return !firebase->sentTo.isEmpty() && coordinator.phase().kind == Phase::Kind::emailSent; });
    EXPECT_EQ(firebase->sentTo, QStringList{QStringLiteral("shown@example.com")});

    view->differentEmailButton()->click();
    EXPECT_EQ(coordinator.phase(), Phase::idle());
    EXPECT_FALSE(testplatform::defaults().stringReading(pendingKey()));
    EXPECT_TRUE(view->emailForm()->isVisible());
    EXPECT_EQ(view->emailField()->text(), u"typed@example.com");
}

TEST_F(SignInViewTest, CancelEndsAWaitingGoogleAttempt)
{
    const auto view = makeView();
    // A real click is needed here. Setting the working phase by hand, as the phase table does,
    // leaves the cancel button hidden.
    view->googleButton()->click();
    ASSERT_EQ(coordinator.phase(), Phase::working());
    EXPECT_TRUE(view->cancelButton()->isVisible());
    EXPECT_TRUE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->googleButton()->isEnabled());
    EXPECT_FALSE(view->emailField()->isEnabled());
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    spinUntil([&] { return coordinator.phase() == Phase::idle(); });
    EXPECT_FALSE(view->failureLabel()->isVisible()) << "a cancel shows no message";
    EXPECT_FALSE(view->cancelButton()->isVisible());
    EXPECT_TRUE(view->googleButton()->isEnabled());
}

TEST_F(SignInViewTest, ALongFailureWrapsWithinTheWidth)
{
    const auto view = makeView();
    const QString message = QStringLiteral("This account is disabled. ").repeated(8);
    coordinator.setPhase(Phase::failed(message));
    // Lays the view out again for the new text, so the geometry read below is the final one.
    view->adjustSize();
    QLabel* failure = view->failureLabel();
    EXPECT_EQ(view->width(), SignInView::contentWidth);
    EXPECT_LE(failure->geometry().right(), SignInView::contentWidth - 32);
    // heightForWidth() gives the height the wrapped text needs at the label's present width;
    // anything less would clip the last lines.
    EXPECT_GE(failure->height(), failure->heightForWidth(failure->width())) << "cut off";
    EXPECT_GT(failure->height(), 2 * failure->fontMetrics().lineSpacing());
    EXPECT_TRUE(failure->alignment() & Qt::AlignHCenter);
}

// The quit flag is static and shared by the whole process. Resetting it before and after each test
// keeps the result independent of the order in which tests run.
class SignInWindowTest : public AccountViewsTest
{
protected:
    void SetUp() override { QuitPolicy::explicitQuitRequested = false; }
    void TearDown() override { QuitPolicy::explicitQuitRequested = false; }
};

TEST_F(SignInWindowTest, ClosingWhileSignedOutQuits)
{
    SignInWindowController gate(coordinator, session, QIcon(), {false, true});
    int quits = 0;
    // Counts the calls instead of quitting, so the test can show that one close reports exactly
    // once.
    gate.onUserClosed = [&] { ++quits; };
    gate.present();
    QWidget* window = gate.window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Murnavel");
    EXPECT_EQ(window->size(), QSize(420, 520));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);

    window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(QuitPolicy::explicitQuitRequested);
}

TEST_F(SignInWindowTest, ClosingAfterSignInDoesNotQuit)
{
    SignInWindowController gate(coordinator, session, QIcon(), {false, true});
    int quits = 0;
    gate.onUserClosed = [&] { ++quits; };
    gate.present();
    // Completing the session has to come before the close, since a close while signed out is what
    // counts as quitting. The tokens carry no e-mail address here, which the type allows.
    session.complete(FirebaseTokens{QStringLiteral("id"), QStringLiteral("rt"), 3600, QStringLiteral("uid"), std::nullopt});
    gate.close();
    EXPECT_FALSE(gate.window()->isVisible());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(QuitPolicy::explicitQuitRequested);
}

} // namespace
