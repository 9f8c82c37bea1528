/*
 * Forwards the chrome's scan questions to the controller and translates the scan controller's
 * phase into the chrome's own enum.
 */
#include "app/controllerchromesession.h"

#include "dwell/scancontroller.h"
#include "typing/murnavelcontroller.h"

bool ControllerChromeSession::isScanHighlighted(int keyRow, int column) const
{
    return m_controller.isScanHighlighted(keyRow, column);
}

bool ControllerChromeSession::isScanHighlighted(const QString& toolbarID) const
{
    return m_controller.isScanHighlighted(toolbarID);
}

ScanPhase ControllerChromeSession::scanPhase() const
{
    // Without a default case a compiler can warn about an unhandled phase; a value outside the
    // three reads as idle.
    switch (m_controller.scan().phase()) {
    case ScanController::Phase::idle: return ScanPhase::idle;
    case ScanController::Phase::row: return ScanPhase::row;
    case ScanController::Phase::key: return ScanPhase::key;
    }
    return ScanPhase::idle;
}

void ControllerChromeSession::applyScanPreferences()
{
    m_controller.applyScanPreferences();
}
