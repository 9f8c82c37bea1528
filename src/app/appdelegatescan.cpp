// Switch scanning in the running application: the scan hooks over the controller and the
// scan-select shortcut.

#include "app/appdelegate.h"

#include "app/controllerchromesession.h"
#include "app/controllerkeyboardsession.h"
#include "dwell/scancontroller.h"
#include "keys/hotkeymanager.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"

void AppDelegate::installScanningSeams()
{
    const QPointer<AppDelegate> self(this);
    m_session->setHotkeyManager(m_hotkeys.get());
    // The dictation chip's own toggle, so a scan selection does what a click on it does.
    m_controller->scanDictationToggle = [self] {
        if (self)
            self->m_chromeSession->dictationToggle();
    };
    if (!m_hooks.scanPhase)
        m_hooks.scanPhase = [self] { return self ? self->m_chromeSession->scanPhase() : ScanPhase::idle; };
    if (!m_hooks.scanSelectPressed)
        m_hooks.scanSelectPressed = [self] {
            if (!self)
                return;
            self->m_controller->noteMurnavelActivity();
            self->m_controller->scan().selectPressed();
        };
    if (!m_hooks.applyScanPreferences)
        m_hooks.applyScanPreferences = [self] {
            if (!self)
                return;
            self->m_controller->applyScanPreferences();
            self->syncScanSelectGrab(false);
        };
    if (!m_hooks.installScanSelectShortcut)
        m_hooks.installScanSelectShortcut = [self] {
            if (self)
                self->syncScanSelectGrab(true);
        };
}

void AppDelegate::syncScanSelectGrab(bool reinstall)
{
    // An X11 grab takes the chord's key from every application, unlike an observing monitor:
    // it is held only while scan mode is on.
    if (!m_preferences->scanModeEnabled()) {
        if (m_grabbedSelectChord) {
            m_hotkeys->stopScanSelect();
            m_grabbedSelectChord.reset();
        }
        return;
    }
    const HotkeyChord chord = m_preferences->scanSelectChord();
    if (!reinstall && m_grabbedSelectChord == chord)
        return;
    const QPointer<AppDelegate> self(this);
    m_hotkeys->startScanSelect(chord, [self] {
        if (self && self->m_preferences->scanModeEnabled() && self->m_hooks.scanSelectPressed)
            self->m_hooks.scanSelectPressed();
    });
    m_grabbedSelectChord = chord;
}
