/*
 * Shows the coordinator's phase and passes the user's choices back to it. The constructor builds
 * the sections up front, and applyPhase then only shows, hides, enables or fills them. A click
 * starts a coroutine of the coordinator through detach and doesn't wait for it; the result comes
 * back as phaseChanged, which runs applyPhase. m_googleWaiting tells a Google attempt from other
 * work, so that Cancel appears for it alone. The coordinator is held by reference and must outlive
 * the view.
 */
#include "accountviews/signinview.h"

#include "account/accountsettings.h"
#include "account/applesigninprovider.h"
#include "accountviews/signinbutton.h"
#include "platform/defaultsstore.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Kind = SignInCoordinator::Phase::Kind;

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QString& name)
{
    auto* label = new QLabel(text);
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Gives back the widget and, through `layout`, its column, so that a whole section can be filled
// here and later shown or hidden with one call.
QWidget* stack(int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget;
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

// Drops the awaited task: the outcome reaches the view through the coordinator's phase.
void detach(QCoro::Task<> task)
{
    // The lambda captures nothing and takes the task as a parameter, so the coroutine's own frame
    // holds the task until it ends. A capture would be gone with the temporary lambda at the end
    // of this statement.
    [](QCoro::Task<> running) -> QCoro::Task<> { co_await running; }(std::move(task));
}

} // namespace

SignInView::Providers SignInView::Providers::forBuild()
{
    // Google counts as offered once a client ID is configured; for Apple the provider itself
    // decides.
    return {AppleSignInProvider().isAvailable(), !AccountSettings::googleClientID().isEmpty()};
}

SignInView::SignInView(SignInCoordinator& coordinator, Providers providers, const QString& webDomain,
                       const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("signin-view"));
    setFixedWidth(contentWidth);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(32, 32, 32, 32);
    body->setSpacing(18);
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("signin-icon"));
    iconLabel->setAccessibleName(QStringLiteral("Murnavel"));
    iconLabel->setFixedSize(72, 72);
    // The pixmap is asked for at the screen's pixel ratio to stay sharp, and the scaled contents
    // fill the 72 square even when the icon has only smaller sizes.
    iconLabel->setPixmap(icon.pixmap(QSize(72, 72), devicePixelRatioF()));
    iconLabel->setScaledContents(true);
    body->addWidget(iconLabel, 0, Qt::AlignHCenter);

    QLabel* title = makeLabel(QStringLiteral("Sign in to Murnavel"), 22, QFont::DemiBold, QStringLiteral("signin-title"));
    title->setAccessibleName(title->text());
    body->addWidget(title);

    if (providers.apple) {
        m_apple = new SignInButton(QStringLiteral("Continue with Apple"), QStringLiteral("applelogo"), true);
        m_apple->setObjectName(QStringLiteral("signin-apple"));
        connect(m_apple, &QAbstractButton::clicked, this, [this] { detach(m_coordinator.signInWithApple()); });
        body->addWidget(m_apple);
    }
    if (providers.google) {
        // Google takes the accent only when Apple isn't offered, so at most one button in the view
        // is prominent.
        m_google = new SignInButton(QStringLiteral("Continue with Google"), QStringLiteral("g.circle.fill"), !providers.apple);
        m_google->setObjectName(QStringLiteral("signin-google"));
        connect(m_google, &QAbstractButton::clicked, this, &SignInView::signInWithGoogle);
        body->addWidget(m_google);
    }

    QVBoxLayout* formLayout = nullptr;
    m_form = stack(8, &formLayout);
    m_form->setObjectName(QStringLiteral("signin-form"));
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("signin-email"));
    m_email->setAccessibleName(QStringLiteral("Email"));
    m_email->setPlaceholderText(QStringLiteral("you@example.com"));
    QFont fieldFont = QApplication::font();
    fieldFont.setPixelSize(14);
    m_email->setFont(fieldFont);
    m_email->setFixedHeight(32);
    // Return in the field does the same as the button below it. The address goes on as typed, with
    // no check or trimming here.
    connect(m_email, &QLineEdit::returnPressed, this, [this] { sendLink(m_email->text()); });
    formLayout->addWidget(m_email);
    m_emailButton = new SignInButton(QStringLiteral("Email me a sign-in link"), QStringLiteral("envelope"), false);
    m_emailButton->setObjectName(QStringLiteral("signin-email-link"));
    connect(m_emailButton, &QAbstractButton::clicked, this, [this] { sendLink(m_email->text()); });
    formLayout->addWidget(m_emailButton);
    body->addWidget(m_form);

    QVBoxLayout* sentLayout = nullptr;
    m_sentPanel = stack(10, &sentLayout);
    m_sentPanel->setObjectName(QStringLiteral("signin-sent"));
    QLabel* check = makeLabel(QStringLiteral("Check your email"), 15, QFont::DemiBold, QStringLiteral("signin-sent-title"));
    check->setAccessibleName(check->text());
    sentLayout->addWidget(check);
    m_sentText = makeLabel(QString(), 13, QFont::Normal, QStringLiteral("signin-sent-text"));
    sentLayout->addWidget(m_sentText);
    m_sendAgain = new SignInButton(QStringLiteral("Send it again"), QStringLiteral("arrow.clockwise"), false);
    m_sendAgain->setObjectName(QStringLiteral("signin-send-again"));
    connect(m_sendAgain, &QAbstractButton::clicked, this, [this] {
        // In this phase the text is the address the link went to, so the repeat goes there and not
        // to whatever the field holds. In the failed phase the same member holds the message,
        // hence the check of the kind.
        if (m_coordinator.phase().kind == Kind::emailSent)
            sendLink(m_coordinator.phase().text);
    });
    sentLayout->addWidget(m_sendAgain);
    m_differentEmail = new SignInButton(QStringLiteral("Use a different email"), QStringLiteral("arrow.uturn.left"), false);
    m_differentEmail->setObjectName(QStringLiteral("signin-different-email"));
    connect(m_differentEmail, &QAbstractButton::clicked, this, &SignInView::useDifferentEmail);
    sentLayout->addWidget(m_differentEmail);
    body->addWidget(m_sentPanel);

    m_failure = makeLabel(QString(), 12, QFont::Normal, QStringLiteral("signin-failure"));
    // A label draws its text in the WindowText role, so changing that role in a copy of the
    // palette colours this label alone.
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_failure->setPalette(red);
    body->addWidget(m_failure);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("signin-progress"));
    m_progress->setAccessibleName(QStringLiteral("Signing in"));
    // An empty range turns the bar into a busy indicator, as the length of the work isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(120, 6);
    body->addWidget(m_progress, 0, Qt::AlignHCenter);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("signin-cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_coordinator.cancelGoogleSignIn(); });
    m_cancel = cancel;
    body->addWidget(m_cancel, 0, Qt::AlignHCenter);

    m_consent = makeLabel(QStringLiteral("By continuing you agree to the Terms and Privacy Policy at ") + webDomain + u'.', 11,
                          QFont::Normal, QStringLiteral("signin-consent"));
    m_consent->setAccessibleName(m_consent->text());
    QPalette secondary = m_consent->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_consent->setPalette(secondary);
    body->addWidget(m_consent);

    // This comes last because applyPhase uses the widgets made above. The direct call shows the
    // phase the coordinator is already in, which no signal would report.
    connect(&m_coordinator, &SignInCoordinator::phaseChanged, this, &SignInView::applyPhase);
    applyPhase();
}

// Derives the whole display from the current phase and not from what changed, so it may be called
// at any time and more than once for the same phase.
void SignInView::applyPhase()
{
    const SignInCoordinator::Phase& phase = m_coordinator.phase();
    const bool working = phase.kind == Kind::working;
    // The mark ends with the work it belongs to; if it stayed, Cancel would also show up during a
    // later Apple or email attempt.
    if (!working)
        m_googleWaiting = false;
    const bool sent = phase.kind == Kind::emailSent;
    // The casts give both pointers one type, which the braced list needs. A provider that isn't
    // offered has no button, hence the null check.
    for (QWidget* provider : {static_cast<QWidget*>(m_apple), static_cast<QWidget*>(m_google)})
        if (provider)
            provider->setVisible(!sent);
    m_form->setVisible(!sent);
    m_sentPanel->setVisible(sent);
    // The address is filled in only while the sent panel shows; in other phases the text belongs
    // to something else, such as a failure.
    if (sent)
        m_sentText->setText(QStringLiteral("We sent a sign-in link to ") + phase.text + QStringLiteral(". Open it on this computer."));
    m_sentText->setAccessibleName(m_sentText->text());

    const bool failed = phase.kind == Kind::failed;
    m_failure->setText(failed ? phase.text : QString());
    m_failure->setAccessibleName(m_failure->text());
    m_failure->setVisible(failed);
    m_progress->setVisible(working);
    // Both conditions are needed: work alone could be an Apple or email attempt, which Cancel
    // doesn't end.
    m_cancel->setVisible(working && m_googleWaiting);

    // Nothing acts while the coordinator works, but the way out of a browser attempt.
    for (QWidget* control : {static_cast<QWidget*>(m_apple), static_cast<QWidget*>(m_google),
                             static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_emailButton),
                             static_cast<QWidget*>(m_sendAgain), static_cast<QWidget*>(m_differentEmail)})
        if (control)
            control->setEnabled(!working);
    // The width is fixed, so this fits the height to the sections now visible.
    adjustSize();
}

void SignInView::sendLink(const QString& address)
{
    detach(m_coordinator.sendEmailLink(address));
}

void SignInView::signInWithGoogle()
{
    // The mark is set before the start because the coroutine can change the phase before its first
    // suspension, and applyPhase then has to find it.
    m_googleWaiting = true;
    detach(m_coordinator.signInWithGoogle());
    // Brings Cancel in step even if no phase change was signalled during the start. Should the
    // attempt have ended already, this clears the mark again.
    applyPhase();
}

void SignInView::useDifferentEmail()
{
    // The pending address is dropped before the phase turns idle, so whoever reacts to the change
    // no longer finds it. Nothing here clears the email field, so its text is there to be edited
    // when the form returns.
    m_coordinator.defaults().remove(SignInCoordinator::pendingEmailKey.toString());
    m_coordinator.setPhase(SignInCoordinator::Phase::idle());
}
