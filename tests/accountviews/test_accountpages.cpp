/*
 * Drives the onboarding privacy card and the account page as real widgets, by clicks and key
 * presses, and checks what reaches the bindings, callbacks and session behind them. The card tests
 * need only a local optional and two counters. The page tests complete a sign-in directly on the
 * fixture's session and read back the text the page shows.
 */
#include "accountviewsfixture.h"

#include "accountviews/accountpanelview.h"
#include "accountviews/onboardingprivacyview.h"
#include "hub/kit/hubcontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

class PrivacyCardTest : public testing::Test
{
protected:
    // A null choice leaves the binding unset, which is how the card is told to show no checkbox.
    // Otherwise the binding keeps the pointer, so the optional must outlive the card; an
    // unanswered choice reads as false.
    HubPrivacyCardArgs args(std::optional<bool>* choice)
    {
        HubPrivacyCardArgs a;
        if (choice)
            a.sendCrashReports = SettingBinding<bool>([choice] { return choice->value_or(false); },
                                                      [choice](const bool& on) { *choice = on; });
        a.onContinue = [this] { ++continued; };
        a.onOpenPrivacySettings = [this] { ++openedSettings; };
        return a;
    }
    int continued = 0;
    int openedSettings = 0;
};

TEST_F(PrivacyCardTest, WithoutABindingThereIsNoCheckbox)
{
    OnboardingPrivacyView card(args(nullptr));
    EXPECT_EQ(card.crashReportsBox(), nullptr);
    EXPECT_TRUE(card.findChildren<QCheckBox*>().isEmpty());
    // Four texts without the checkbox; the test of the longest bodies expects five with it.
    EXPECT_EQ(card.bodyLabels().size(), 4);
    card.privacySettingsButton()->click();
    EXPECT_EQ(openedSettings, 1);
    EXPECT_EQ(continued, 0);
}

TEST_F(PrivacyCardTest, TheCheckboxShowsAndFlipsTheBinding)
{
    std::optional<bool> choice = true;
    OnboardingPrivacyView card(args(&choice));
    ASSERT_NE(card.crashReportsBox(), nullptr);
    EXPECT_TRUE(card.crashReportsBox()->isChecked());
    card.crashReportsBox()->click();
    EXPECT_EQ(choice, false);
    card.crashReportsBox()->click();
    EXPECT_EQ(choice, true);
    EXPECT_EQ(continued + openedSettings, 0) << "the checkbox writes nothing else";
}

// Return is "Got it" wherever the focus is, the link button included.
TEST_F(PrivacyCardTest, ReturnContinues)
{
    // Starts as false so that a Return key that toggled the focused checkbox would show up in the
    // last check.
    std::optional<bool> choice = false;
    OnboardingPrivacyView card(args(&choice));
    card.show();
    // Keyboard focus takes effect only in an active window, so the card is shown and activated
    // before the loop.
    QApplication::setActiveWindow(&card);
    for (QWidget* focus : {static_cast<QWidget*>(card.continueButton()), static_cast<QWidget*>(card.privacySettingsButton()),
                           static_cast<QWidget*>(card.crashReportsBox())}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        // Compared with the count just before each key press, so one Return must continue exactly
        // once for each focused widget.
        const int before = continued;
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_EQ(continued, before + 1);
    }
    EXPECT_EQ(openedSettings, 0);
    EXPECT_EQ(choice, false);
}

TEST_F(PrivacyCardTest, TheLongestBodiesWrapUnclipped)
{
    std::optional<bool> choice = true;
    OnboardingPrivacyView card(args(&choice));
    card.show();
    card.adjustSize();
    EXPECT_EQ(card.width(), OnboardingPrivacyView::cardWidth);
    ASSERT_EQ(card.bodyLabels().size(), 5);
    for (QLabel* body : card.bodyLabels()) {
        SCOPED_TRACE(body->text().toStdString());
        EXPECT_TRUE(body->wordWrap());
        // A wrapped label needs more height as it gets narrower, so the needed height is computed
        // for the width it really received. A smaller actual height would cut off the last line.
        EXPECT_GE(body->height(), body->heightForWidth(body->width()));
        // The label's right edge is translated into the card's coordinates, since the label may
        // sit inside nested containers.
        EXPECT_LE(body->mapTo(&card, QPoint(body->width(), 0)).x(), card.width());
    }
    QLabel* third = card.bodyLabels().at(2);
    // Makes sure the test covers wrapping at all: if this text fitted on one line, the height
    // checks above would prove little.
    EXPECT_GT(third->height(), third->fontMetrics().lineSpacing()) << "row 3 needs two lines";
}

class AccountPageTest : public AccountViewsTest
{
protected:
    static QString shown(const AccountPanelView& page) { return page.signedInRow()->descriptionLabel()->text(); }
    void signIn(std::optional<QString> email)
    {
        // Hands the tokens straight to the session, so no provider or network is involved. Calling
        // it again replaces the account shown.
        session.complete(FirebaseTokens{QStringLiteral("id"), QStringLiteral("rt"), 3600, QStringLiteral("uid"), email});
    }
};

TEST_F(AccountPageTest, SignedInAsFollowsTheSession)
{
    // One page lives through all the cases, so each new text has to come from following the
    // session and not from building the page again.
    AccountPanelView page(session, true);
    EXPECT_EQ(shown(page), u"Your Murnavel account") << "signed out";
    struct Case
    {
        const char* name;
        std::optional<QString> email;
        QString shown;
    };
    // Only an absent address falls back to the general text. An empty QString still fills the
    // optional, so it is shown as it is, as an empty line.
    const Case cases[] = {
        {"address as held", QStringLiteral("Me@Example.com"), QStringLiteral("Me@Example.com")},
        {"no address", std::nullopt, QStringLiteral("Your Murnavel account")},
        {"empty address", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(c.email);
        EXPECT_EQ(shown(page), c.shown);
    }
}

TEST_F(AccountPageTest, SignOutActsAtOnce)
{
    signIn(QStringLiteral("me@example.com"));
    AccountPanelView page(session, true);
    page.signOutButton()->click();   // a confirmation dialog would block here
    // Checked right after the click without running the event loop, so the sign-out has to be
    // complete when the click returns.
    EXPECT_FALSE(session.state().isSignedIn);
    EXPECT_EQ(shown(page), u"Your Murnavel account");
}

TEST_F(AccountPageTest, AnAccountlessBuildSaysSoOnly)
{
    AccountPanelView page(session, false);
    EXPECT_EQ(page.signOutButton(), nullptr);
    EXPECT_EQ(page.signedInRow(), nullptr);
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    // Searching all child labels, not just named ones, ensures that nothing besides the one
    // sentence is shown.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), u"Accounts aren\u2019t switched on in this build.");
    EXPECT_TRUE(page.findChildren<QAbstractButton*>().isEmpty());
}

} // namespace
