// Moving between the keyboard panel, the puck and the dictation indicator.

#include "app/appdelegate.h"

#include "app/floatingpanelwindow.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/minimizedpuckview.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

// Swaps the keyboard panel and the puck, and shows or hides the dictation indicator. Either host
// may be missing, so the routes check before using one. The indicator runs on its own path: a
// change schedules one queued pass, which pulls the state through a hook, derives a content key
// from it and compares that key with the one kept from the pass before.
void AppDelegate::togglePanel()
{
    // The puck is tested first, so a toggle while it shows brings the keyboard back in its place
    // instead of opening the panel beside it.
    if (m_puckHost && m_puckHost->window()->isVisible()) {
        restoreFromPuck();
        return;
    }
    if (!m_panelHost)
        return;
    FloatingPanelWindow* panel = m_panelHost->panel();
    if (panel->isVisible()) {
        panel->hide();
    } else {
        m_panelHost->showPanel();
        m_panelHost->refreshAfterBecomingVisible();
    }
}

void AppDelegate::hidePanel()
{
    // Without a tray the hidden keyboard would have no way back: it folds into the puck.
    if (!trayAvailable()) {
        minimizeToPuck();
        return;
    }
    m_emojiPicker->close();
    if (m_hooks.closeFloatingPanels)
        m_hooks.closeFloatingPanels();
    if (m_puckHost)
        m_puckHost->window()->hide();
    if (m_panelHost)
        m_panelHost->panel()->hide();
}

void AppDelegate::minimizeToPuck()
{
    m_emojiPicker->close();
    if (m_hooks.closeFloatingPanels)
        m_hooks.closeFloatingPanels();
    if (!m_panelHost)
        return;
    // Near the keyboard's top-right corner, unless the user put the puck somewhere.
    const QRectF frame = m_panelHost->view()->hostFrame();
    const QPointF fallback(frame.right() - 80, frame.bottom() - 80);
    const QPointF origin = m_preferences->resolvedPuckOrigin(fallback, MinimizedPuckView::screenFrames());
    m_panelHost->panel()->hide();
    if (m_puckHost)
        m_puckHost->show(origin);
}

void AppDelegate::restoreFromPuck()
{
    if (m_puckHost)
        m_puckHost->window()->hide();
    if (!m_panelHost)
        return;
    m_panelHost->showPanel();
    // Asked after showPanel, so the answer reflects the panel that was just brought back.
    if (m_controller->isKeyboardPanelVisible())
        m_controller->refreshPredictionsNow();
    m_panelHost->view()->keyboardRestoredFromPuck();
    NotificationCenter::defaultCenter().post(MurnavelNotification::keyboardRestoredFromPuck());
}

// A failure title outranks the rest and is itself the key. A learned notice gets a key only while
// nothing is recorded, armed or transcribed: the ID "abc" gives "learned:abc". No key means
// passive content, or none.
std::optional<QString> AppDelegate::indicatorContentKey(const DictationIndicatorState& state)
{
    if (state.failureTitle)
        return state.failureTitle;
    const bool busy = state.recording || state.sessionArmed || state.transcribing;
    if (!busy && state.learnedNoticeID)
        return QStringLiteral("learned:") + *state.learnedNoticeID;
    return std::nullopt;
}

DictationIndicatorState AppDelegate::dictationState() const
{
    return m_hooks.dictationState ? m_hooks.dictationState() : DictationIndicatorState{};
}

void AppDelegate::setDictationIndicatorHost(std::unique_ptr<DictationIndicatorHost> host)
{
    m_dictationIndicatorHost = std::move(host);
    // The remembered key described the previous host's content, so it goes when the host is
    // replaced.
    m_lastIndicatorContent.reset();
}

void AppDelegate::scheduleIndicatorReconcile()
{
    // After the change, once per turn of the event loop however many changes it brought.
    if (m_indicatorReconcilePending)
        return;
    m_indicatorReconcilePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before reconciling, so a change that arrives during the pass can queue
            // another one.
            m_indicatorReconcilePending = false;
            reconcileIndicatorVisibility();
        },
        Qt::QueuedConnection);
}

void AppDelegate::reconcileIndicatorVisibility()
{
    const DictationIndicatorState state = dictationState();
    const bool busy = state.recording || state.sessionArmed || state.transcribing;
    const bool wanted = state.failureTitle || busy || state.learnedNoticeID;
    const std::optional<QString> key = indicatorContentKey(state);
    if (!m_dictationIndicatorHost)
        return;
    DictationIndicatorHost& host = *m_dictationIndicatorHost;
    if (wanted) {
        // A visible host with an unchanged key is left alone. Going from recording to transcribing
        // keeps the key empty, so the indicator is neither moved nor raised again.
        if (!(host.isVisible() && key == m_lastIndicatorContent)) {
            // Passive content lets clicks through; a failure pill or a notice has buttons.
            host.setIgnoresMouseEvents(!key.has_value());
            host.positionAtBottomCenter();
            host.orderFront();
        }
    } else if (host.isVisible()) {
        host.setIgnoresMouseEvents(true);
        host.orderOut();
    }
    m_lastIndicatorContent = key;
}
