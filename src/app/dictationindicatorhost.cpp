/*
 * Hosts the dictation indicator's view in a floating panel and keeps it in step with the dictation
 * session. Each change of the session or the chrome leads to a refresh, which gathers the
 * session's state into one snapshot, hands it to the view and refits a visible panel. Showing,
 * hiding, placing and click handling are separate calls made from outside. The session,
 * preferences and chrome are held by reference and must outlive the host.
 */
#include "app/dictationindicatorhost.h"

#include "account/accountsettings.h"
#include "account/authsession.h"
#include "app/floatingpanelwindow.h"
#include "dictationindicator/dictationindicatorview.h"
#include "keyboard/chrome/chromesession.h"
#include "settings/designtokens.h"
#include "settings/userpreferences.h"
#include "typing/controllerdictationsession.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

DictationIndicatorPanelHost::DictationIndicatorPanelHost(DictationSession& session, UserPreferences& preferences,
                                                         ChromeSession& chrome)
    : m_session(session)
    , m_preferences(preferences)
    , m_chrome(chrome)
    , m_panel(std::make_unique<FloatingPanelWindow>(QStringLiteral("murnavel.dictationIndicator")))
{
    m_panel->setWindowTitle(QStringLiteral("Dictation"));
    m_panel->resize(240, 60);
    m_view = new DictationIndicatorView(5);
    m_panel->setContent(m_view);
    // The callbacks capture the session itself, not the host, so the session must exist for as
    // long as the view can call them.
    m_view->copyFailureText = [&session] { return session.copyDictationFailureText(); };
    m_view->undoLearnedNotice = [&session] { session.undoLearnedNotice(); };
    // Signing out brings up the sign-in gate.
    m_view->signIn = [] { AuthSession::shared().signOut(); };
    m_view->setSignInConfigured(AccountSettings::isSignInConfigured());
    setIgnoresMouseEvents(true);
    // The view is the context object of both connections, so they end when the view is destroyed
    // and refresh isn't called for a view that is gone.
    QObject::connect(&m_session, &DictationSession::changed, m_view, [this] { refresh(); });
    QObject::connect(&m_chrome, &ChromeSession::changed, m_view, [this] { refresh(); });
    refresh();
}

DictationIndicatorPanelHost::~DictationIndicatorPanelHost() = default;

void DictationIndicatorPanelHost::refresh()
{
    DictationIndicatorSnapshot snapshot;
    snapshot.failure = m_session.dictationFailure();
    snapshot.failureTranscript = m_session.dictationFailureTranscript();
    snapshot.learnedNotice = m_session.learnedNotice();
    snapshot.recording = m_session.elevenLabsDictationRecording();
    snapshot.sessionArmed = m_session.dictationSessionArmed();
    snapshot.transcribing = m_session.dictationTranscribing();
    snapshot.audioLevel = m_session.dictationAudioLevel();
    m_view->setReduceMotion(m_chrome.reduceMotion());
    // The accent is looked up on each refresh, so a changed theme shows at the next change of the
    // session or chrome.
    m_view->setAccent(DesignTokens::palette(m_preferences.themePreset(), m_preferences).accent);
    m_view->setSnapshot(snapshot);
    // New content while shown (a button's title, say): the same bottom centre, the new size.
    const QSize size = m_view->sizeHint().expandedTo(minimumSize);
    // A hidden panel is not resized here; positionAtBottomCenter fits it.
    if (m_panel->isVisible() && m_panel->size() != size) {
        const QRect old = m_panel->geometry();
        // QRect's bottom() is the last row inside the rectangle, hence the + 1. A panel at y 100
        // with height 60 has bottom() 159; growing to height 80 puts it at 160 - 80 = 80, and its
        // lower edge stays at 160.
        m_panel->setGeometry(old.center().x() - size.width() / 2, old.bottom() + 1 - size.height(), size.width(),
                             size.height());
    }
}

bool DictationIndicatorPanelHost::isVisible() const
{
    return m_panel->isVisible();
}

bool DictationIndicatorPanelHost::ignoresMouseEvents() const
{
    // The window flag itself is the state, so there is no second copy that could disagree with it.
    return m_panel->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

void DictationIndicatorPanelHost::setIgnoresMouseEvents(bool ignores)
{
    // Leaving early when nothing changes spares the window a needless recreation.
    if (ignoresMouseEvents() == ignores)
        return;
    const bool visible = m_panel->isVisible();
    // Changing the flags recreates the native window: show it again as it was.
    m_panel->setWindowFlag(Qt::WindowTransparentForInput, ignores);
    if (visible)
        m_panel->showWithoutActivating();
}

std::optional<QRect> DictationIndicatorPanelHost::placement(QSize fitting, const QList<Screen>& screens,
                                                            int primaryIndex, QPoint pointer)
{
    const QSize size = fitting.expandedTo(minimumSize);
    if (screens.isEmpty())
        return std::nullopt;
    const Screen* chosen = nullptr;
    for (const Screen& screen : screens) {
        // The test uses the whole frame, not the available area, so a pointer resting on a dock or
        // panel still picks that screen.
        if (screen.frame.contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    // This covers a pointer outside every frame. An index out of range, such as the -1 passed when
    // no primary was found, falls back to the first screen.
    if (!chosen)
        chosen = primaryIndex >= 0 && primaryIndex < screens.size() ? &screens[primaryIndex] : &screens.first();
    const QRect& area = chosen->available;
    const int x = area.x() + (area.width() - size.width()) / 2;
    // With an available area of 1920 x 1040 at 0,0 and a size of 240 x 60, x is (1920 - 240) / 2 =
    // 840 and y is 1040 - 28 - 60 = 952.
    const int y = area.y() + area.height() - bottomGap - size.height();
    return QRect(QPoint(x, y), size);
}

void DictationIndicatorPanelHost::positionAtBottomCenter()
{
    m_view->adjustSize();
    const QSize fitting = m_view->sizeHint();
    QList<Screen> screens;
    int primary = -1;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens.append({all[i]->geometry(), all[i]->availableGeometry()});
        if (all[i] == QGuiApplication::primaryScreen())
            primary = i;
    }
    const auto frame = placement(fitting, screens, primary, QCursor::pos());
    // Without screens there is nowhere to place the panel, so it takes only its size and keeps its
    // position.
    if (!frame) {
        m_panel->resize(fitting.expandedTo(minimumSize));
        return;
    }
    m_panel->setGeometry(*frame);
    m_panel->update();
}

void DictationIndicatorPanelHost::orderFront()
{
    m_panel->showWithoutActivating();
    m_panel->raise();
}

void DictationIndicatorPanelHost::orderOut()
{
    m_panel->hide();
}
