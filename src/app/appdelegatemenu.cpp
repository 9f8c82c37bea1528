// The tray item and its menu, the global shortcuts, and the reconciliation after every change of
// the settings.

#include "app/appdelegate.h"

#include "app/appicon.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardpanelhost.h"
#include "settings/quitpolicy.h"
#include "focusedfield/permissionsmanager.h"
#include "keys/hotkeymanager.h"
#include "settings/appupdater.h"
#include "settings/userpreferences.h"

#include <QMenu>
#include <QSystemTrayIcon>

void AppDelegate::createStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<QSystemTrayIcon>(AppIcon::icon());
    m_statusItem->setToolTip(QStringLiteral("Murnavel"));
    // A click on the item itself (where the tray sends one) shows or hides the keyboard.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
    m_statusItem->show();
}

StatusMenuBuilder::State AppDelegate::currentMenuState()
{
    // Without a scan hook the phase counts as idle, so the menu can be built in a shell that has
    // no scanning.
    return {m_permissions->accessibilityTrusted(), m_hooks.scanPhase ? m_hooks.scanPhase() : ScanPhase::idle,
            m_preferences->scanModeEnabled(), m_preferences->dwellEnabled()};
}

void AppDelegate::rebuildStatusMenu()
{
    const StatusMenuBuilder::State state = currentMenuState();
    // An equal state is enough to skip only when both item and menu exist. A menu built before the
    // tray item is thrown away below, yet its state is remembered; without the two pointer checks
    // the next call would find the state unchanged and leave the item without a menu.
    if (m_lastStatusMenuState == state && m_statusItem && m_statusMenu)
        return;
    m_lastStatusMenuState = state;
    std::unique_ptr<QMenu> menu(StatusMenuBuilder::build(StatusMenuBuilder::items(state, m_updates->hasDriver()),
                                                         [self = QPointer<AppDelegate>(this)](StatusMenuBuilder::Action action) {
                                                             if (self)
                                                                 self->handleMenuAction(action);
                                                         }));
    ++m_statusMenuBuildCount;
    if (!m_statusItem)
        return;
    // The item does not own its context menu, so m_statusMenu has to. This can run from inside an
    // action of the old menu, as when its scan entry calls toggleScan(), which is why that menu is
    // deleted later and not on the spot.
    m_statusItem->setContextMenu(menu.get());
    // The old menu goes only after the tray item has let go of it.
    if (m_statusMenu)
        m_statusMenu.release()->deleteLater();
    m_statusMenu = std::move(menu);
}

void AppDelegate::handleMenuAction(StatusMenuBuilder::Action action)
{
    using Action = StatusMenuBuilder::Action;
    switch (action) {
    case Action::togglePanel: togglePanel(); break;
    case Action::toggleScan: toggleScan(); break;
    case Action::toggleDwell: toggleDwell(); break;
    case Action::openSettings: openSettings(); break;
    case Action::checkForUpdates: checkForUpdates(); break;
    case Action::quitApp: quitApp(); break;
    case Action::none: break;
    }
}

void AppDelegate::toggleScan()
{
    m_preferences->setScanModeEnabled(!m_preferences->scanModeEnabled());
    m_preferences->persist();
    if (m_hooks.applyScanPreferences)
        m_hooks.applyScanPreferences();
    // Comes after the hook, because the menu state includes the scan phase, which the hook may
    // have changed.
    rebuildStatusMenu();
}

void AppDelegate::toggleDwell()
{
    m_preferences->setDwellEnabled(!m_preferences->dwellEnabled());
    m_preferences->persist();
    if (m_hooks.applyDwellPreferences)
        m_hooks.applyDwellPreferences();
    rebuildStatusMenu();
}

void AppDelegate::checkForUpdates()
{
    if (m_updates->hasDriver())
        m_updates->checkForUpdates();
}

void AppDelegate::quitApp()
{
    // Raised before the request, since an ordinary request may otherwise leave the keyboard
    // running in the background.
    QuitPolicy::explicitQuitRequested = true;
    requestTermination(TerminationRequest::ordinary);
}

void AppDelegate::installHotkeys()
{
    const QPointer<AppDelegate> self(this);
    m_hotkeys->onMouseTapUnavailable = [self] {
        if (self)
            self->m_permissions->noteAccessibilityFunctional(false);
    };
    const HotkeyChord toggleChord = m_preferences->hotkeyChord();
    // Looks at the keyboard panel only: unlike the menu's toggle it leaves the puck alone.
    m_hotkeys->startToggleKeyboard(toggleChord, [self] {
        if (!self || !self->m_panelHost)
            return;
        FloatingPanelWindow* panel = self->m_panelHost->panel();
        if (panel->isVisible()) {
            panel->hide();
        } else {
            self->m_panelHost->showPanel();
            self->m_panelHost->refreshAfterBecomingVisible();
        }
    });
    const HotkeyChord selectChord = m_preferences->scanSelectChord();
    // The hook gets no chord; selectChord is read here just to be remembered below, so that a
    // later change is noticed.
    if (m_hooks.installScanSelectShortcut)
        m_hooks.installScanSelectShortcut();
    const HotkeyChord dictationChord = m_preferences->dictationHotkeyChord();
    // A key grab takes the chord from every application: without dictation, none is taken.
    if (m_hooks.dictationToggle) {
        m_hotkeys->startDictationToggle(dictationChord, [self] {
            // Tested again when the key fires, as hooks() lets the hook be replaced or cleared
            // after the install.
            if (self && self->m_hooks.dictationToggle)
                self->m_hooks.dictationToggle();
        });
    }
    // All three chords are remembered, the dictation one even when nothing was grabbed for it.
    // Left empty, it would differ from the preference at each reconcile and reinstall the
    // shortcuts every time.
    m_lastHotkeyChord = toggleChord;
    m_lastSelectChord = selectChord;
    m_lastDictationChord = dictationChord;
    ++m_hotkeyInstallCount;
}

void AppDelegate::scheduleReconcile()
{
    // A persist writes every setting, one change signal each: reconcile once per event-loop turn.
    if (m_reconcilePending)
        return;
    m_reconcilePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so a setting changed during the reconcile queues another
            // pass. Three signals in one turn give one call: the first sets the flag, the other
            // two return early.
            m_reconcilePending = false;
            reconcileFromPreferences();
        },
        Qt::QueuedConnection);
}

void AppDelegate::reconcileFromPreferences()
{
    // One changed chord runs the whole install again; a change to some other setting skips it.
    if (m_lastHotkeyChord != m_preferences->hotkeyChord() || m_lastSelectChord != m_preferences->scanSelectChord()
        || m_lastDictationChord != m_preferences->dictationHotkeyChord())
        installHotkeys();
    if (m_hooks.applyScanPreferences)
        m_hooks.applyScanPreferences();
    reconcileIndicatorVisibility();
    rebuildStatusMenu();
}
