/*
 * Builds the Account page once and afterwards changes only the name in it. The constructor either
 * shows a single notice and stops, or lays out the signed-in row and the sign-out button and
 * follows the session. The button asks the session to sign out, and stateChanged leads to refresh,
 * which reads the state anew. The session is held by reference and must outlive the page.
 */
#include "accountviews/accountpanelview.h"

#include "account/authsession.h"
#include "hub/kit/hubcontrols.h"
#include "hub/kit/hubdesigntokens.h"
#include "hub/kit/hubfont.h"

#include <QLabel>
#include <QVBoxLayout>

AccountPanelView::AccountPanelView(AuthSession& auth, bool accountsSwitchedOn, QWidget* parent)
    : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("settings-account"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    if (!accountsSwitchedOn) {
        auto* off = new QLabel(QStringLiteral("Accounts aren\u2019t switched on in this build."));
        off->setObjectName(QStringLiteral("account-switched-off"));
        off->setAccessibleName(off->text());
        styleHubLabel(off, 12, QFont::Normal, HubDesignTokens::ink2());
        stack->addWidget(off);
        stack->addStretch(1);
        // Leaving before the connect keeps both widget pointers null and refresh uncalled, so
        // refresh can use m_signedInRow without a check.
        return;
    }

    auto* who = new HubSettingsGroup;
    m_signedInRow = new HubSettingRow(QStringLiteral("Signed in as"), QString(), std::nullopt, nullptr);
    m_signedInRow->setObjectName(QStringLiteral("account-signed-in-as"));
    who->addRow(m_signedInRow);
    stack->addWidget(who);

    stack->addWidget(new HubGroupLabel(QStringLiteral("Manage")));
    auto* manage = new HubSettingsGroup;
    m_signOut = new HubPillButton(QStringLiteral("Sign out"), HubPillKind::secondary);
    m_signOut->setObjectName(QStringLiteral("account-sign-out"));
    m_signOut->setAccessibleName(QStringLiteral("Sign out"));
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { m_auth.signOut(); });
    manage->addRow(new HubSettingRow(QStringLiteral("Sign out"), QStringLiteral("Murnavel will restart at the sign-in screen"),
                                     std::nullopt, m_signOut));
    stack->addWidget(manage);
    stack->addStretch(1);

    connect(&m_auth, &AuthSession::stateChanged, this, &AccountPanelView::refresh);
    // The signal tells only of later changes, so the first name is filled in here, once the row
    // exists.
    refresh();
}

void AccountPanelView::refresh()
{
    const AuthSession::State& state = m_auth.state();
    // Only a missing address gives the fallback; an empty one shows as it is.
    const QString name = state.isSignedIn && state.email ? *state.email : fallbackName.toString();
    if (QLabel* description = m_signedInRow->descriptionLabel()) {
        description->setText(name);
        // An accessible name set by hand doesn't follow the text, so both change together.
        description->setAccessibleName(name);
    }
}
