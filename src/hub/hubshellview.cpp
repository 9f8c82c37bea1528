/*
 * Builds the root of the hub window: a sidebar on the left, and on the right a column with the
 * current page under an optional notice. Sidebar clicks, deep links and the overlay's settings
 * button all go through select(), which stores the destination, rebuilds the page and announces
 * the change. A tab or category wanted by a link is stored as pending before that, because
 * rebuildPage() hands it to the new page. The privacy overlay edits an unsaved crash-report
 * choice, which is written when the overlay is dismissed; the layer then fades out and deletes
 * itself.
 */
#include "hub/hubshellview.h"

#include "history/usageanalyticsstore.h"
#include "hub/hubpanelchrome.h"
#include "hub/hubsession.h"
#include "hub/hubsidebarview.h"
#include "hub/kit/hubtransition.h"
#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The dim layer under the privacy card: it takes every click and does nothing with it. The
// card scrolls when the window is lower than it, so "Got it" is always within reach. It
// appears and goes growing from 97 % and fading (ease-out, 0.18 s).
class PrivacyOverlay : public QWidget
{
public:
    static constexpr std::chrono::milliseconds transitionDuration{180};

    PrivacyOverlay(QWidget* card, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("hub-privacy-overlay"));
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto* centre = new QWidget;
        centre->setAttribute(Qt::WA_TranslucentBackground);
        auto* grid = new QGridLayout(centre);
        grid->addWidget(card, 0, 0, Qt::AlignCenter);
        scroll->setWidget(centre);
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll, 0, 0);

        m_effect = new HubGrowFadeEffect(this);
        setGraphicsEffect(m_effect);
        m_transition = new HubTransition(this, transitionDuration, QEasingCurve::OutCubic);
        m_transition->onStep = [this](double v) { m_effect->setProgress(v); };
        m_transition->onFinished = [this](bool on) {
            if (on) {
                // At rest the layer draws directly: no effect pass for every repaint of the card.
                setGraphicsEffect(nullptr);
                // setGraphicsEffect() deletes the effect it replaces, so the pointer is cleared
                // too; leave() takes null as the sign that it must make a new one.
                m_effect = nullptr;
            } else {
                deleteLater();
            }
        };
    }

    void appear() { m_transition->setOn(true); }
    // Fades out and deletes itself; clicks already pass through.
    void leave()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // An overlay at rest has no effect left, so a new one starts at 1, the state the user sees
        // now. If the fade-in is still running, its effect is kept and used for the way out.
        if (!m_effect) {
            m_effect = new HubGrowFadeEffect(this);
            m_effect->setProgress(1);
            setGraphicsEffect(m_effect);
        }
        m_transition->setOn(false);
    }
    [[nodiscard]] bool isTransitionRunning() const { return m_transition->isRunning(); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, qRound(0.35 * 255))); }
    // Accepting an event stops Qt from passing it on to the parent widget, here the hub shell.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    HubGrowFadeEffect* m_effect = nullptr;
    HubTransition* m_transition = nullptr;
};

} // namespace

HubShellView::HubShellView(HubSession& session, HubPageTable pages, QWidget* parent)
    : HubAmbientBackground(parent), m_session(session), m_pages(std::move(pages))
{
    setObjectName(QStringLiteral("hub-shell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new HubSidebarView(session, this);
    row->addWidget(m_sidebar);
    m_pageColumn = new QVBoxLayout;
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    row->addLayout(m_pageColumn, 1);

    connect(m_sidebar, &HubSidebarView::selectionRequested, this, [this](HubDestination d) { select(d); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    connect(&center, &NotificationCenter::posted, this, [this](const QString& name, const QVariantMap& userInfo) {
        if (name == MurnavelNotification::hubNavigate())
            handleHubNavigate(userInfo);
        else if (name == MurnavelNotification::showPrivacyOnboarding())
            handleShowPrivacyOnboarding();
    });
    rebuildPage();
}

HubShellView::~HubShellView() = default;

void HubShellView::setPrivacyCardFactory(HubPrivacyCardFactory factory)
{
    m_privacyCardFactory = std::move(factory);
}

void HubShellView::setUpdateNoticeFactory(HubUpdateNoticeFactory factory)
{
    // The old notice goes first, so calling this with an empty factory also removes it.
    if (m_updateNotice) {
        delete m_updateNotice;
        m_updateNotice = nullptr;
    }
    AppUpdater* updates = m_session.updates();
    if (!factory || !updates)
        return;
    m_updateNotice = factory(*updates);
    // Index 0 keeps the notice on top, since rebuildPage() adds each page at the end of the
    // column. A factory may return null, and then there is no notice.
    if (m_updateNotice)
        m_pageColumn->insertWidget(0, m_updateNotice);
}

QWidget* HubShellView::page() const
{
    return m_chrome ? m_chrome->page() : nullptr;
}

void HubShellView::select(HubDestination destination, bool animated)
{
    if (m_selection == destination)
        return;
    m_selection = destination;
    rebuildPage(animated);
    if (animated)
        fadeInPage();
    Q_EMIT selectionChanged(destination);
}

void HubShellView::rebuildPage(bool animated)
{
    m_sidebar->setSelection(m_selection, animated);
    if (m_chrome) {
        // The old page leaves the layout and is hidden at once but is deleted later, from the
        // event loop, so a handler of that page that led here can still run to its end.
        m_pageColumn->removeWidget(m_chrome);
        m_chrome->deleteLater();
        m_chrome->hide();
    }
    const HubPageContext context{m_session, m_selection == HubDestination::history ? m_pendingHistoryTab : std::nullopt,
                                 m_pendingSettingsCategory};
    QWidget* built = m_pages.build(m_selection, context);
    m_chrome = new HubPanelChrome(m_selection, HubPageTable::scrolls(m_selection), built, this);
    m_pageColumn->addWidget(m_chrome, 1);
    // The Transcripts page took the pending tab as it appeared.
    if (m_selection == HubDestination::history)
        m_pendingHistoryTab.reset();
    // A new child widget is stacked above its older siblings, so an open overlay must be lifted
    // over the new page.
    if (m_overlay)
        m_overlay->raise();
}

void HubShellView::fadeInPage()
{
    // The new page fades in with the sidebar's highlight, easing out over 0.15 s; the effect
    // is there only while it fades.
    if (!HubTransition::animationsEnabled() || !isVisible())
        return;
    // The callbacks keep this page in a local pointer, because m_chrome may name a later page by
    // the time they run.
    QWidget* chrome = m_chrome;
    auto* fade = new QGraphicsOpacityEffect(chrome);
    fade->setOpacity(0);
    chrome->setGraphicsEffect(fade);
    m_pageFade = new HubTransition(chrome, pageFadeDuration, QEasingCurve::OutQuad);
    m_pageFade->onStep = [fade](double v) { fade->setOpacity(v); };
    m_pageFade->onFinished = [this, chrome](bool) {
        chrome->setGraphicsEffect(nullptr);
        m_pageFade->deleteLater();
    };
    m_pageFade->setOn(true);
}

void HubShellView::handleHubNavigate(const QVariantMap& userInfo)
{
    const std::optional<QString> raw = MurnavelNotification::stringValue(userInfo, MurnavelNotification::destinationKey);
    if (!raw)
        return;
    const std::optional<HubDeepLink> link = HubDestinations::resolveDeepLink(*raw);
    if (!link)
        return;
    // The tab is stored before select(), which builds the page from it. Coming from another page
    // with a history link, the tab goes into m_pendingHistoryTab, rebuildPage() passes it on in
    // the context and then resets it.
    if (link->destination == HubDestination::settings)
        m_pendingSettingsCategory.set(link->tab);
    else if (link->destination == HubDestination::history)
        m_pendingHistoryTab = link->tab;
    // A deep link shows its page at once.
    select(link->destination, false);
}

void HubShellView::handleShowPrivacyOnboarding()
{
    // Reopened on request, the card starts from the saved preference, whereas appeared() starts it
    // from true. The choice is set first because the card reads it through its binding.
    setCrashReportsChoice(m_session.preferences().sendCrashReports());
    setShowPrivacyOnboarding(true);
}

void HubShellView::showEvent(QShowEvent* event)
{
    HubAmbientBackground::showEvent(event);
    // A window coming back from the task bar sends a spontaneous show; only an opening counts.
    if (!event->spontaneous())
        appeared();
}

void HubShellView::appeared()
{
    m_session.usage().refreshPublished();
    // The stored flag is read at each opening and set by dismissPrivacyOnboarding(), so a card
    // that was not dismissed is asked for again.
    if (!platform::service<DefaultsStore>().boolReading(hasSeenPrivacyOnboardingKey.toString())) {
        setCrashReportsChoice(true);
        setShowPrivacyOnboarding(true);
    }
    m_session.maybeShowFeedbackPrompt();
}

void HubShellView::setCrashReportsChoice(bool on)
{
    m_crashReportsChoice = on;
}

void HubShellView::setShowPrivacyOnboarding(bool show)
{
    if (show && !m_privacyCardFactory)
        return;   // no privacy card in this build: nothing to show, the flag stays unset
    if (show == m_showPrivacyOnboarding) {
        return;
    }
    m_showPrivacyOnboarding = show;
    if (!show) {
        if (m_overlay) {
            // m_overlay is only ever assigned a PrivacyOverlay, so the cast holds. The pointer is
            // cleared at once while the old layer fades and deletes itself; a new overlay can open
            // without waiting for it.
            static_cast<PrivacyOverlay*>(m_overlay)->leave();
            m_overlay = nullptr;
        }
        return;
    }
    HubPrivacyCardArgs args;
    // The binding works on m_crashReportsChoice, so a switch in the card changes no preference
    // until the card is dismissed. When crash reports are not configured the argument stays empty.
    if (m_session.crashReportsConfigured())
        args.sendCrashReports = SettingBinding<bool>([this] { return m_crashReportsChoice; },
                                                     [this](const bool& on) { setCrashReportsChoice(on); });
    args.onContinue = [this] { dismissPrivacyOnboarding(); };
    args.onOpenPrivacySettings = [this] { openPrivacySettingsFromOverlay(); };
    QWidget* card = m_privacyCardFactory(args);
    auto* overlay = new PrivacyOverlay(card, this);
    m_overlay = overlay;
    // No layout manages the overlay, so it is sized by hand here and again in resizeEvent().
    m_overlay->setGeometry(rect());
    m_overlay->show();
    m_overlay->raise();
    overlay->appear();
}

void HubShellView::dismissPrivacyOnboarding()
{
    // The preference is written only when it differs: saved false with choice true writes true,
    // while true with true writes nothing.
    if (m_session.crashReportsConfigured() && m_crashReportsChoice != m_session.preferences().sendCrashReports())
        m_session.bindings().sendCrashReportsBinding().set(m_crashReportsChoice);
    platform::service<DefaultsStore>().setValue(hasSeenPrivacyOnboardingKey.toString(), true);
    setShowPrivacyOnboarding(false);
}

void HubShellView::openPrivacySettingsFromOverlay()
{
    dismissPrivacyOnboarding();
    m_pendingSettingsCategory.set(QStringLiteral("privacy"));
    select(HubDestination::settings);
}

void HubShellView::resizeEvent(QResizeEvent* event)
{
    HubAmbientBackground::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
}
