// The launch object's windows on the fake desktop: the chrome sits on the panel, and the
// panel's minimize and hide requests move it to the puck and back.

#include "app/floatingpanelwindow.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardlaunch.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/minimizedpuckview.h"
#include "platform/fake/fakedesktop.h"
#include "platform/fake/fakemicrophoneauthorization.h"
#include "platform/fake/fakeondevicelanguagemodel.h"
#include "platform/focusedfield/focusedappreader.h"
#include "platform/service.h"
#include "prediction/modelfallback.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KeyboardLaunchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ModelFallback::resetForTesting();
        platform::install<OnDeviceLanguageModel>(std::make_shared<FakeOnDeviceLanguageModel>(false));
        desktop = std::make_shared<FakeDesktop>(100);
        platform::install<Accessibility>(desktop);
        platform::install<Workspace>(desktop);
        platform::install<KeyEventPoster>(desktop);
        platform::install<MicrophoneAuthorization>(std::make_shared<FakeMicrophoneAuthorization>());
        FocusedAppReader::resetWebAccessibilityRequestsForTesting();
        const auto app = desktop->addApplication(501, QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
        desktop->focus(desktop->addTextField(desktop->addWindow(app, QStringLiteral("Draft"))));
        launch = std::make_unique<KeyboardLaunch>();
        launch->start();
    }

    void TearDown() override
    {
        launch.reset();
        platform::install<Accessibility>(nullptr);
        platform::install<Workspace>(nullptr);
        platform::install<KeyEventPoster>(nullptr);
        platform::install<MicrophoneAuthorization>(nullptr);
        ModelFallback::resetForTesting();
    }

    std::shared_ptr<FakeDesktop> desktop;
    std::unique_ptr<KeyboardLaunch> launch;
};

TEST_F(KeyboardLaunchTest, PanelCarriesTheChromeAndMinimizesToThePuckAndBack)
{
    FloatingPanelWindow* panel = launch->panelHost().panel();
    QWidget* puck = launch->puckHost().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_NE(launch->panelHost().view()->findChild<AIContextHeaderView*>(), nullptr);
    EXPECT_NE(launch->panelHost().view()->findChild<AIChipRowView*>(), nullptr);

    // No saved place: the puck goes 80 points in from the keyboard's top-right corner.
    const QRectF frame = launch->panelHost().view()->hostFrame();
    const auto& prefs = launch->controller().preferences();
    const QPointF expected =
        prefs.resolvedPuckOrigin(QPointF(frame.right() - 80, frame.bottom() - 80), MinimizedPuckView::screenFrames());
    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    NotificationCenter::defaultCenter().post(MurnavelNotification::minimizePanel());
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(puck->isVisible());
    EXPECT_NEAR(prefs.savedPuckFrameOriginX(), expected.x(), 1.0);
    EXPECT_NEAR(prefs.savedPuckFrameOriginY(), expected.y(), 1.0);

    // Restoring shows the keyboard alone and says so exactly once.
    launch->restoreFromPuck();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(puck->isVisible());
    const auto count = [&](const QString& name) {
        return std::count_if(posted.cbegin(), posted.cend(), [&](const QList<QVariant>& args) {
            return args.first().toString() == name;
        });
    };
    EXPECT_EQ(count(MurnavelNotification::keyboardRestoredFromPuck()), 1);
    EXPECT_EQ(count(MurnavelNotification::puckShown()), 1);

    // Hiding closes the emoji picker; the puck stays as the way back.
    launch->emojiPicker().toggle();
    ASSERT_TRUE(launch->emojiPicker().isShown());
    NotificationCenter::defaultCenter().post(MurnavelNotification::hidePanel());
    EXPECT_FALSE(launch->emojiPicker().isShown());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(puck->isVisible());
}

} // namespace
