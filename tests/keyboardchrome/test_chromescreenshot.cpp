#include "app/emojipickerwindowcontroller.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardchrome.h"
#include "app/keyboardpanelhost.h"
#include "chromewiringfixture.h"
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/chipbutton.h"
#include "keyboard/chrome/emojipickerview.h"
#include "keyboard/keyboardpanelview.h"
#include "recordingchromesession.h"

#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Writes `picture` to the path in the environment variable `variable`, when it is set.
void saveIfAsked(const QPixmap& picture, const char* variable)
{
    const QString path = qEnvironmentVariable(variable);
    if (!path.isEmpty()) {
        EXPECT_TRUE(picture.save(path));
    }
}

} // namespace

// The keyboard as it opens, with the chrome installed into the real panel host: header bar, the
// AI chip row with a copied message ready for Reply, the suggestions after "hel" and the keys
// with the arrow cluster. With MURNAVEL_CHROME_SCREENSHOT set to a path the
// window's picture is also written there (docs/keyboard-chrome.png is made this way under Xvfb).
TEST(ChromeScreenshot, KeyboardPanelWithHeaderAndChipRow)
{
    RecordingChromeSession session;
    session.clipboardText = true;
    session.preview = QStringLiteral("Are we still on for lunch tomorrow?");
    PlainKeyboardSession keyboard(session.prefs);
    keyboard.offer.words = {QStringLiteral("hello"),   QStringLiteral("help"),  QStringLiteral("held"),
                            QStringLiteral("helpful"), QStringLiteral("helps"), QStringLiteral("helping")};

    KeyboardPanelHost host(keyboard);
    installKeyboardChrome(host, session);
    host.panel()->resize(980, 387);
    host.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.panel()));
    keyboard.publishSuggestions();
    auto* chips = host.view()->findChild<AIChipRowView*>();
    ASSERT_NE(chips, nullptr);
    ASSERT_NE(host.view()->findChild<AIContextHeaderView*>(), nullptr);
    EXPECT_TRUE(chips->chip(QStringLiteral("reply"))->face().interactive);
    QCoreApplication::processEvents();

    const QPixmap picture = host.panel()->grab();
    EXPECT_EQ(picture.size(), QSize(980, 387) * picture.devicePixelRatio());
    saveIfAsked(picture, "MURNAVEL_CHROME_SCREENSHOT");
}

// The emoji picker in its window, as it first opens. MURNAVEL_EMOJI_SCREENSHOT: where to write
// the picture (docs/emoji-picker.png).
TEST(ChromeScreenshot, EmojiPicker)
{
    UserPreferences prefs(testplatform::defaults());
    auto* view = new EmojiPickerView(prefs);
    EmojiPickerWindowController window(view);
    window.show(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    QCoreApplication::processEvents();

    const QPixmap picture = view->grab();
    EXPECT_EQ(picture.size(), EmojiPickerWindowController::contentSize * picture.devicePixelRatio());
    saveIfAsked(picture, "MURNAVEL_EMOJI_SCREENSHOT");
}
