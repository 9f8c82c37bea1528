// The chrome installed into the real keyboard panel host, and the emoji picker beside it.
#include "app/emojipickerwindowcontroller.h"
#include "app/floatingpanelwindow.h"
#include "app/keyboardchrome.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "chromewiringfixture.h"
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/arrowclusterview.h"
#include "keyboard/chrome/chipbutton.h"
#include "keyboard/chrome/dictationchip.h"
#include "keyboard/chrome/emojigrid.h"
#include "keyboard/chrome/emojikeybutton.h"
#include "keyboard/chrome/emojipickerview.h"
#include "keyboard/chrome/keyboardoptionsmenu.h"
#include "keyboard/chrome/windowbridges.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/predictionrowview.h"
#include "typing/murnavelnotifications.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace {

class KeyboardChromeTest : public ControllerChromeTest
{
protected:
    void SetUp() override
    {
        ControllerChromeTest::SetUp();
        keyboardSession = std::make_unique<PlainKeyboardSession>(controller->preferences());
        host = std::make_unique<KeyboardPanelHost>(*keyboardSession);
        installKeyboardChrome(*host, *session);
        host->showPanel();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host->panel()));
    }

    void TearDown() override
    {
        picker.reset();
        host.reset();
        keyboardSession.reset();
        ControllerChromeTest::TearDown();
    }

    template <typename T>
    T* find() const
    {
        T* found = host->view()->findChild<T*>();
        EXPECT_NE(found, nullptr);
        return found;
    }

    void makePicker()
    {
        picker = std::make_unique<KeyboardEmojiPicker>(*controller, *session, *display, host->panel());
    }

    // Sends one mouse event to `widget` at its point `local`.
    static void mouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<PlainKeyboardSession> keyboardSession;
    std::unique_ptr<KeyboardPanelHost> host;
    std::unique_ptr<KeyboardEmojiPicker> picker;
};

} // namespace

TEST_F(KeyboardChromeTest, RowsInPlaceAndEveryPieceFollowsThePanelScale)
{
    KeyboardPanelView* view = host->view();
    auto* header = find<AIContextHeaderView>();
    auto* chips = find<AIChipRowView>();
    auto* cluster = find<ArrowClusterView>();
    auto* grip = find<CornerResizeHandle>();
    ASSERT_TRUE(header && chips && cluster && grip);

    struct Row
    {
        QSize window;
        double scale;
        int grip;
    };
    for (const Row& row : {Row{{980, 387}, 1.0, 10}, Row{{490, 300}, 0.5, 7}, Row{{1470, 581}, 1.5, 15}}) {
        SCOPED_TRACE(row.scale);
        host->panel()->resize(row.window);
        QCoreApplication::processEvents();
        EXPECT_NEAR(view->scales().content, row.scale, 0.01);
        EXPECT_EQ(header->panelScale(), view->scales().content);
        EXPECT_EQ(cluster->panelScale(), view->scales().content);
        // Header, chip row, suggestion row, keys: top to bottom, none overlapping.
        EXPECT_LE(header->geometry().bottom(), chips->geometry().top());
        EXPECT_LE(chips->geometry().bottom(), view->predictionRow()->geometry().top());
        EXPECT_EQ(header->height(), header->sizeHint().height());
        // The grip sits in the panel's bottom-right corner.
        EXPECT_EQ(grip->size(), QSize(row.grip, row.grip));
        EXPECT_EQ(grip->geometry().bottomRight(), view->rect().bottomRight());
    }

    // The arrow keys type through the session into the focused field.
    auto* left = view->findChild<QWidget*>(QStringLiteral("arrow-b.arrow.left"));
    ASSERT_NE(left, nullptr);
    QTest::mouseClick(left, Qt::LeftButton);
    ASSERT_FALSE(desktop->postedKeys().isEmpty());
    EXPECT_EQ(desktop->postedKeys().last().section(u'/', 0, 0), QStringLiteral("123"));
}

// At every size the size rules allow, down to the narrowest (280 × 150), no chip of the strip is
// drawn under Dictate. With the default text every chip shows whole; with the largest text and
// the luxury theme the strip can be wider than its room at some narrow sizes (it ends cut off
// beside Dictate, as a scrolling strip does), and then a turn of the mouse wheel over it brings
// the last chip wholly into view. Run it on xcb too (see
// docs/development.md).
TEST_F(KeyboardChromeTest, ChipRowNeverOverlapsAtAnyAllowedWidth)
{
    auto* chips = find<AIChipRowView>();
    ASSERT_NE(chips, nullptr);
    QWidget* dictate = chips->dictationChip();
    const QSize sizes[] = {{280, 150}, {280, 300}, {294, 150}, {300, 300}, {310, 300}, {320, 150},
                           {340, 300}, {400, 300}, {490, 300}, {980, 387}};
    const struct
    {
        const char* look;
        double fontScale;
        bool luxury;
    } looks[] = {{"default text", 1.1, false}, {"largest text, luxury", 1.4, true}};
    UserPreferences& prefs = controller->preferences();
    for (const auto& look : looks) {
        prefs.setThemeFontScale(look.fontScale);
        prefs.setLuxuryThemeEnabled(look.luxury);
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message() << look.look << ", " << size.width() << " x " << size.height());
            host->panel()->resize(size);
            QCoreApplication::processEvents();
            const QRect dictation(dictate->mapTo(host->panel(), QPoint()), dictate->size());
            EXPECT_TRUE(host->panel()->rect().contains(dictation)) << "Dictate is cut off";
            QWidget* viewport = chips->chip(QStringLiteral("reply"))->parentWidget()->parentWidget();
            const auto frame = [&](const QString& id) {
                ChipButton* chip = chips->chip(id);
                return QRect(chip->mapTo(host->panel(), QPoint()), chip->size());
            };
            const QRect shown(viewport->mapTo(host->panel(), QPoint()), viewport->size());
            const QStringList ids = chips->stripChipIDs();
            for (const QString& id : ids) {
                // What shows of the chip: its rectangle within the strip's visible part.
                EXPECT_FALSE(frame(id).intersected(shown).intersects(dictation)) << id.toStdString() << " sits under Dictate";
                if (look.fontScale == 1.1)
                    EXPECT_TRUE(shown.contains(frame(id))) << id.toStdString() << " is cut off at the strip's end";
            }
            if (!shown.contains(frame(ids.last()))) {
                const QPoint at = viewport->rect().center();
                QWheelEvent turn(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &turn);
                EXPECT_TRUE(shown.contains(frame(ids.last()))) << "a wheel turn shows the last chip";
                EXPECT_FALSE(frame(ids.last()).intersects(dictation));
                QWheelEvent back(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &back);
                EXPECT_TRUE(shown.contains(frame(ids.first())));
            }
        }
    }
}

TEST_F(KeyboardChromeTest, SizeRequestAndCornerDragResizeTheWindow)
{
    QWidget* window = host->panel();
    KeyboardOptionsMenu menu(*session);
    const auto size = MenuEntry::find(menu.entries(), QStringLiteral("Size"));
    ASSERT_TRUE(size);
    const auto half = MenuEntry::find(size->children, QStringLiteral("50%"));
    ASSERT_TRUE(half);
    const QPoint topLeft = window->geometry().topLeft();
    half->action();
    EXPECT_EQ(window->width(), 490);
    EXPECT_EQ(window->geometry().topLeft(), topLeft);

    // Dragging the grip grows the window from its fixed top-left corner and stores the size.
    auto* grip = find<CornerResizeHandle>();
    const QRect before = window->geometry();
    const QPoint press = grip->rect().center();
    mouse(grip, QEvent::MouseButtonPress, press, Qt::LeftButton);
    mouse(grip, QEvent::MouseMove, press + QPoint(120, 60), Qt::LeftButton);
    mouse(grip, QEvent::MouseButtonRelease, press + QPoint(120, 60), Qt::NoButton);
    EXPECT_EQ(window->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(window->size(), before.size() + QSize(120, 60));
    EXPECT_EQ(controller->preferences().keyboardPanelWidth(), before.width() + 120);
    EXPECT_EQ(controller->preferences().keyboardPanelHeight(), before.height() + 60);
    // The grip followed the corner.
    EXPECT_EQ(grip->geometry().bottomRight(), host->view()->rect().bottomRight());
}

TEST_F(KeyboardChromeTest, EmojiChipTogglesThePickerBesideTheKeyboard)
{
    makePicker();
    EXPECT_EQ(picker->window(), nullptr); // made at the first toggle
    ChipButton* chip = find<AIChipRowView>()->chip(QStringLiteral("emoji"));
    ASSERT_NE(chip, nullptr);

    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_NE(picker->window(), nullptr);
    QWidget* window = picker->window()->window();
    EXPECT_TRUE(window->isVisible());
    const QRect available = host->panel()->screen()->availableGeometry();
    EXPECT_EQ(window->frameGeometry().topLeft(),
              EmojiPickerWindowController::positionBesideKeyboard(host->panel()->frameGeometry(), available,
                                                                  window->frameGeometry().size()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(session->showEmojiPicker());
    EXPECT_TRUE(chip->face().active);

    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->showEmojiPicker());

    // Shown again (the same window), then closed on request.
    NotificationCenter::defaultCenter().post(MurnavelNotification::toggleEmojiPicker());
    EXPECT_EQ(picker->window()->window(), window);
    EXPECT_TRUE(picker->isShown());
    NotificationCenter::defaultCenter().post(MurnavelNotification::closeEmojiPicker());
    EXPECT_FALSE(picker->isShown());
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->showEmojiPicker());
}

TEST_F(KeyboardChromeTest, ChosenEmojiIsTypedAndTheSearchHoldsFocusOnlyUntilThen)
{
    makePicker();
    picker->toggle();
    QWidget* window = picker->window()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    auto refusesFocus = [window] { return window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus); };
    EXPECT_TRUE(refusesFocus());

    // The user was typing in the editor; pressing into the search field takes the focus from it.
    controller->applicationActivated(501);
    auto* search = picker->view()->findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_FALSE(refusesFocus());
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }));
    desktop->clearFrontmost();

    // Choosing an emoji gives the editor the focus back before the emoji is typed.
    const QList<EmojiKeyButton*> buttons = picker->view()->findChild<EmojiGrid*>()->buttons();
    ASSERT_FALSE(buttons.isEmpty());
    const QString emoji = buttons.first()->emoji();
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    EXPECT_EQ(desktop->frontmostApplication().value_or(RunningApplication{}).processID, 501);
    EXPECT_EQ(field->text(), emoji);
    EXPECT_EQ(controller->preferences().recentEmojis().value(0), emoji);
    EXPECT_TRUE(refusesFocus());

    // Closing also gives the focus back.
    QTest::mouseClick(search, Qt::LeftButton);
    picker->close();
    EXPECT_TRUE(refusesFocus());
}
