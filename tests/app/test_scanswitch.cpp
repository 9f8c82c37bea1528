// The scan switch in the running application: the scan-select chord is grabbed only while scan
// mode is on, presses step the controller's scan, and the keyboard's views light what is
// highlighted.

#include "appdelegatefixture.h"

#include "app/controllerchromesession.h"
#include "app/controllerkeyboardsession.h"
#include "dwell/scancontroller.h"
#include "dwell/scansurface.h"
#include "keys/hotkeymanager.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace std::chrono_literals;
using Phase = ScanController::Phase;
using Slot = HotkeyManager::Slot;
using SlotState = HotkeyManager::SlotState;

namespace {

class ScanSwitchTest : public AppDelegateTest
{
};

TEST_F(ScanSwitchTest, TheChordIsGrabbedOnlyWhileScanModeIsOnAndPressesStepTheScan)
{
    makeDelegate().finishLaunching();
    auto& prefs = delegate->preferences();
    auto& scan = delegate->controller().scan();
    const auto press = [&] {
        const HotkeyChord chord = prefs.scanSelectChord();
        taps->pressKey({chord.keyCode, chord.modifiers, chord.character});
    };
    EXPECT_EQ(delegate->hotkeys().state(Slot::scanSelect), SlotState::nothing) << "scan mode is off";
    press();
    EXPECT_EQ(scan.phase(), Phase::idle);

    delegate->toggleScan();
    EXPECT_EQ(delegate->hotkeys().state(Slot::scanSelect), SlotState::keyboardMonitor);
    EXPECT_EQ(scan.phase(), Phase::row) << "scan mode on starts scanning";
    testplatform::clock().advance(std::chrono::milliseconds(qint64(prefs.scanIntervalMs())));
    ASSERT_EQ(scan.rowIndex(), 1);
    press();
    EXPECT_EQ(scan.phase(), Phase::key);
    EXPECT_EQ(delegate->chromeSession().scanPhase(), ScanPhase::key);

    // A new chord moves the grab; the old one no longer presses.
    const HotkeyChord old = prefs.scanSelectChord();
    prefs.setScanSelectKeyCode(old.keyCode == 40 ? 41 : 40);
    prefs.persist();
    QCoreApplication::processEvents();
    taps->pressKey({old.keyCode, old.modifiers, old.character});
    EXPECT_EQ(scan.phase(), Phase::key);

    // Off from the settings store: the grab goes and scanning stops.
    prefs.setScanModeEnabled(false);
    prefs.persist();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->hotkeys().state(Slot::scanSelect), SlotState::nothing);
    EXPECT_EQ(scan.phase(), Phase::idle);
    press();
    EXPECT_EQ(scan.phase(), Phase::idle);
}

TEST_F(ScanSwitchTest, SessionsAnnounceEachStepAndLightTheHighlightedItems)
{
    testplatform::defaults().setValue(QStringLiteral("scanModeEnabled"), true);
    makeDelegate().finishLaunching();
    QCoreApplication::processEvents();
    auto& controller = delegate->controller();
    auto& session = delegate->session();
    auto& scan = controller.scan();
    ASSERT_EQ(scan.phase(), Phase::row) << "the launch applies the scan settings";
    const ScanSurface& surface = controller.scanSurface();
    ASSERT_TRUE(surface.toolbarGroup);

    QSignalSpy keyStates(&session, &KeyboardSession::keyStateChanged);
    // The session announces what a step changed once the step's turn of the event loop is over.
    const auto step = [&] {
        testplatform::clock().advance(std::chrono::milliseconds(qint64(controller.preferences().scanIntervalMs())));
        QCoreApplication::processEvents();
    };
    while (scan.rowIndex() != *surface.toolbarGroup)
        step();
    EXPECT_GE(keyStates.count(), 1);
    EXPECT_TRUE(delegate->chromeSession().isScanHighlighted(QStringLiteral("ai-emoji")));
    const qint64 firstKeyRow = surface.keyRowGroups.indexOf(*surface.toolbarGroup + 1);
    ASSERT_GE(firstKeyRow, 0);
    const int before = keyStates.count();
    step();
    EXPECT_EQ(keyStates.count(), before + 1);
    EXPECT_TRUE(session.isScanHighlighted(int(firstKeyRow), 3));
    EXPECT_TRUE(delegate->chromeSession().isScanHighlighted(int(firstKeyRow), 3)) << "the arrow cluster asks here";
    EXPECT_FALSE(delegate->chromeSession().isScanHighlighted(QStringLiteral("ai-emoji")));
}

} // namespace
