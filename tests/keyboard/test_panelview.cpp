/*
 * Checks the keyboard panel as a live widget: which notice cards it shows, how its surface is
 * painted, when it dims, and how its window is resized and fitted. The tests set fields on a
 * RecordingSession, tell the view through publishNotices() or publishKeys(), and read back the
 * view's getters and the session's calls list. Changed preferences take effect here without a
 * publish call. Dimming and permission polling run on the test platform's clock, which a test
 * advances before looking at the result.
 */
#include "keyboard/dictationwording.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/keyview.h"
#include "keyboard/panelnoticecard.h"
#include "keyboard/predictionrowview.h"
#include "keyboard/symbolglyphs.h"
#include "recordingsession.h"
#include "support/testplatform.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Notices, SelectionFollowsPermissionsAndError)
{
    struct Row
    {
        const char* name;
        PermissionSnapshot permissions;
        bool micDismissed;
        QString error;
        NoticeSelection expected;
    };
    // The first flag is trust and the second marks a stale grant. A stale snapshot still has trust
    // set, so staleness has to be looked at before trust is relied on.
    const PermissionSnapshot untrusted{false, false, MicrophoneAccess::undetermined};
    const PermissionSnapshot stale{true, true, MicrophoneAccess::undetermined};
    const PermissionSnapshot micAsk{true, false, MicrophoneAccess::undetermined};
    const PermissionSnapshot fine{true, false, MicrophoneAccess::granted};
    // Accessibility comes first: while it is missing or stale, the selection holds neither the
    // microphone notice nor the error. After that the error is trimmed, so a text made up of
    // blanks counts as no error.
    const Row rows[] = {
        {"untrusted hides the microphone", untrusted, false, {}, {PermissionNotice::accessibility, {}}},
        {"untrusted hides the error", untrusted, false, QStringLiteral("x"), {PermissionNotice::accessibility, {}}},
        {"stale hides microphone and error", stale, false, QStringLiteral("boom"), {PermissionNotice::staleGrant, {}}},
        {"microphone once trusted", micAsk, false, {}, {PermissionNotice::microphone, {}}},
        {"microphone dismissed", micAsk, true, {}, {PermissionNotice::none, {}}},
        {"blank error", fine, false, QStringLiteral(" \n\t "), {PermissionNotice::none, {}}},
        {"trimmed error", fine, false, QStringLiteral("  Failed\n"), {PermissionNotice::none, QStringLiteral("Failed")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(selectNotices(row.permissions, row.micDismissed, row.error), row.expected);
    }
}

TEST(Notices, ErrorIconIsNotTheInfoGlyph)
{
    // The error card shows its icon and, for its detail, the info glyph: the two must differ.
    const auto render = [](const QString& name) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SymbolGlyphs::draw(painter, name, QRectF(0, 0, 40, 40), 30, Qt::black, false);
        return image;
    };
    QImage blank(40, 40, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const QImage error = render(QStringLiteral("exclamationmark.circle"));
    EXPECT_TRUE(SymbolGlyphs::isKnown(QStringLiteral("exclamationmark.circle")));
    // A glyph that drew nothing would equal the blank image, so this shows that there is a drawing
    // before the two icons are compared.
    EXPECT_NE(error, blank);
    EXPECT_NE(error, render(QStringLiteral("info.circle")));
}

TEST(Notices, CardsAndTheirButtons)
{
    RecordingSession session;
    session.permissionState = {false, false, MicrophoneAccess::granted};
    KeyboardPanelView view(session);
    view.resize(760, 300);
    view.show();
    PanelNoticeCard* card = view.permissionNotice();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(), QStringLiteral("Allow Accessibility access"));
    EXPECT_FALSE(card->hasDismissButton());
    QStringList titles;
    for (QPushButton* button : card->actionButtons())
        titles << button->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Open Accessibility Settings\u2026"), QStringLiteral("Recheck permission"),
                                   QStringLiteral("Copy diagnostics")}));
    // Showing the view records calls of its own, such as restartPredictionRefresh, so the list is
    // emptied before the clicks.
    session.calls.clear();
    card->actionButtons()[0]->click();
    card->actionButtons()[1]->click();
    // Both buttons prompt first; then one opens the settings and the other reads the permissions
    // again. Comparing the lists checks the order as well.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("promptForAccessibility"), QStringLiteral("openAccessibilitySettings"),
                                          QStringLiteral("promptForAccessibility"), QStringLiteral("refreshPermissions")}));
    testplatform::pasteboard().writeItems({PasteboardItem::fromText(QStringLiteral("old"))});
    card->actionButtons()[2]->click();
    EXPECT_EQ(testplatform::pasteboard().string(), QStringLiteral("help text"));

    // The bubble shows the detail while hovering, never wider than the card or 360 x scale.
    card->setHovering(true);
    // bubble() is null unless the card is hovered, so its pointer must not be kept past
    // setHovering(false).
    ASSERT_NE(card->bubble(), nullptr);
    EXPECT_LE(card->bubble()->width(), card->width());
    EXPECT_EQ(PanelNoticeCard::bubbleWidth(1000, 1.0), 360);
    EXPECT_EQ(PanelNoticeCard::bubbleWidth(200, 1.0), 200);
    card->setHovering(false);
    EXPECT_EQ(card->bubble(), nullptr);

    // Stale grant: its own buttons.
    session.permissionState = {true, true, MicrophoneAccess::granted};
    session.publishNotices();
    // Asked for again because another notice is now due, and the earlier pointer may belong to a
    // card that has gone.
    card = view.permissionNotice();
    ASSERT_NE(card, nullptr);
    session.calls.clear();
    card->actionButtons()[0]->click();
    card->actionButtons()[1]->click();
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("resetAccessibilityAuthorization"), QStringLiteral("openAccessibilitySettings"),
                                          QStringLiteral("refreshAccessibilityHealth"), QStringLiteral("retryMouseTapsIfNeeded")}));

    // Microphone: dismissible for the life of the view.
    session.permissionState = {true, false, MicrophoneAccess::undetermined};
    session.publishNotices();
    ASSERT_EQ(view.shownPermissionNotice(), PermissionNotice::microphone);
    // The same words as the dictation chip's: tap to start and stop, never "hold".
    EXPECT_EQ(view.permissionNotice()->title(), QStringLiteral("Dictation needs microphone access"));
    EXPECT_EQ(view.permissionNotice()->detail(), std::optional(DictationWording::microphoneNoticeDetail()));
    EXPECT_FALSE(view.permissionNotice()->detail()->contains(QStringLiteral("hold")));
    ASSERT_TRUE(view.permissionNotice()->hasDismissButton());
    QTest::mouseClick(view.permissionNotice()->dismissButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.shownPermissionNotice(), PermissionNotice::none);
    EXPECT_EQ(view.permissionNotice(), nullptr);

    // The error card has no detail glyph of its own beyond the text, no buttons, no dismiss.
    session.error = QStringLiteral("  Typing failed  ");
    session.publishNotices();
    ASSERT_NE(view.errorNotice(), nullptr);
    EXPECT_EQ(view.errorNotice()->title(), QStringLiteral("Typing failed"));
    EXPECT_EQ(view.errorNotice()->shownTitleLines(), QStringList{QStringLiteral("Typing failed")});
    EXPECT_TRUE(view.errorNotice()->actionButtons().isEmpty());

    // A long message shows two lines in the card, the second cut with an ellipsis; the
    // bubble carries the whole text.
    session.error = QStringLiteral("The field refused the text ").repeated(20);
    session.publishNotices();
    ASSERT_NE(view.errorNotice(), nullptr);
    const QStringList lines = view.errorNotice()->shownTitleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(u'\u2026')) << lines[1].toStdString();
    // detail() keeps the whole trimmed message. The cut below concerns the bubble's label text,
    // which has line breaks put in and stops at five lines with an ellipsis.
    EXPECT_EQ(view.errorNotice()->detail(), session.error.trimmed());
    view.errorNotice()->setHovering(true);
    const auto* bubble = qobject_cast<const QLabel*>(view.errorNotice()->bubble());
    ASSERT_NE(bubble, nullptr);
    const QStringList detailLines = bubble->text().split(u'\n');
    EXPECT_EQ(detailLines.size(), 5);
    EXPECT_TRUE(detailLines.last().endsWith(u'\u2026')) << detailLines.last().toStdString();
    view.errorNotice()->setHovering(false);
    session.error.clear();
    session.publishNotices();
    EXPECT_EQ(view.errorNotice(), nullptr);

    // A card without detail shows no bubble.
    PanelNoticeCard plain(session, QStringLiteral("mic"), QStringLiteral("t"), std::nullopt, {}, {});
    plain.setHovering(true);
    EXPECT_FALSE(plain.showsInfoGlyph());
    EXPECT_EQ(plain.bubble(), nullptr);
}

TEST(KeyboardPanel, ScalesFollowWindowAndLayoutFillsIt)
{
    RecordingSession session;
    KeyboardPanelView view(session);
    view.resize(980, 387);
    view.show();
    EXPECT_EQ(view.scales().content, 1.0);
    EXPECT_EQ(view.cornerRadius(), 14);
    view.resize(490, 194);
    EXPECT_NEAR(view.scales().content, 0.5, 0.002);
    EXPECT_NEAR(view.predictionRow()->chromeScale(), view.scales().chrome, 1e-9);
    // The key area takes the height left under the chips, inside the padding.
    EXPECT_GT(view.keyAreaSize().height(), 100);
    // The padding is 4 a side at half scale, which leaves 482 of the 490 for the keys.
    EXPECT_NEAR(view.keyAreaSize().width(), 490 - 2 * 4, 1);

    // A larger font makes the chip row taller at once, and the keys give up the height.
    const double keyHeight = view.keyAreaSize().height();
    session.prefs->setThemeFontScale(1.4);
    // No event loop runs between the setting and these checks, so the row and the key area must be
    // laid out again within the setter call.
    EXPECT_EQ(view.predictionRow()->height(), view.predictionRow()->rowHeight());
    EXPECT_LT(view.keyAreaSize().height(), keyHeight);
}

TEST(KeyboardPanel, ARepaintOfSomeRectsDrawsTheSurfaceExactlyThere)
{
    // Keys fading in two rows repaint two rects apart; the rounded surface under them must
    // come out as in a full paint, and nothing outside them be touched.
    RecordingSession session;
    KeyboardPanelView view(session);
    view.resize(760, 300);
    const auto render = [&view](const QRegion& region) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // render() puts the top left corner of the region's bounds at the target offset. With a
        // zero offset the region has to start at 0,0, as both regions here do, or the pixels would
        // be shifted. Leaving out DrawChildren keeps the keys and chips out of the comparison.
        view.render(&image, QPoint(), region, QWidget::DrawWindowBackground);
        return image;
    };
    const QImage full = render(QRegion(view.rect()));
    // One rect on the rounded corner, one in the middle, one on the bottom edge.
    const QRegion some = QRegion(0, 0, 40, 30) + QRegion(300, 120, 60, 40) + QRegion(700, 270, 60, 30);
    const QImage part = render(some);
    int inside = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const bool in = some.contains(QPoint(x, y));
            inside += in;
            ASSERT_EQ(part.pixel(x, y), in ? full.pixel(x, y) : 0u) << x << "," << y;
        }
    }
    // The rects do not overlap and lie within the 760 x 300 view, so the loop must have met 1200 +
    // 2400 + 1800 = 5400 inside pixels. A lower count would mean that part of the region was not
    // compared.
    EXPECT_EQ(inside, 40 * 30 + 60 * 40 + 60 * 30);
    EXPECT_NE(full.pixel(0, 0), full.pixel(20, 20)); // the corner is rounded off
}

TEST(KeyboardPanel, AKeyRepaintsItselfWithTheSurfaceUnderItAndNotThePanel)
{
    // A hover frame repaints a few keys: each draws the panel's surface beneath itself, so the
    // panel (and the widgets between) are left out, and the key comes out as in a full paint.
    RecordingSession session;
    KeyboardPanelView view(session);
    view.resize(760, 300);
    view.show();
    // A widget that is not yet on screen need not paint on repaint(), and the zero count below
    // could then pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QList<KeyView*> keys = view.findChildren<KeyView*>();
    ASSERT_GE(keys.size(), 2);
    // Taken before the counting starts, since grabbing paints the panel too.
    const QImage full = view.grab().toImage();

    // Counts the paint events sent to the panel. The filter returns false, so the events are still
    // handled as usual.
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } panelPaints;
    QCoreApplication::processEvents();   // nothing else waits to be painted
    view.installEventFilter(&panelPaints);
    // The first key and the last (the bottom corner, next to the panel's rounded edge).
    for (KeyView* key : {keys.first(), keys.last()})
        key->repaint();
    // repaint() paints before it returns, so the count is final here without running the event
    // loop.
    EXPECT_EQ(panelPaints.paints, 0);
    view.removeEventFilter(&panelPaints);

    for (KeyView* key : {keys.first(), keys.last()}) {
        const QRect area(key->mapTo(&view, QPoint(0, 0)), key->size());
        QImage part(view.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        // The offset is the area's own corner, so the pixels land where they sit in the full image
        // and can be compared at the same x and y. The children are drawn this time, since the key
        // is one of them.
        view.render(&part, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        const QImage expected = full.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ASSERT_EQ(part.pixel(x, y), expected.pixel(x, y)) << key->objectName().toStdString() << " " << x << "," << y;
    }
}

TEST(KeyboardPanel, IdleDimAfterSnappedDelayAndWake)
{
    RecordingSession session;
    session.prefs->setPanelIdleDimmingEnabled(true);
    // 14 snaps to 10 seconds, so the panel is still bright after 9 and dims on the tenth.
    session.prefs->setPanelIdleDimDelaySeconds(14);
    session.prefs->setPanelIdleDimOpacity(0.5);
    KeyboardPanelView view(session);
    view.resize(760, 300);
    view.show();
    EXPECT_TRUE(view.isDimTimerArmed());
    testplatform::clock().advance(9s);
    EXPECT_EQ(view.currentPanelOpacity(), 1.0);
    testplatform::clock().advance(1s);
    EXPECT_EQ(view.currentPanelOpacity(), 0.5);

    view.setPointerInsidePanel(true);
    // The pointer wakes the panel at once and stops the timer, so even 60 seconds inside do not
    // dim it.
    EXPECT_EQ(view.currentPanelOpacity(), 1.0);
    EXPECT_FALSE(view.isDimTimerArmed());
    testplatform::clock().advance(60s);
    EXPECT_EQ(view.currentPanelOpacity(), 1.0);

    // Turning dimming off while the timer runs: it never fires.
    view.setPointerInsidePanel(false);
    session.prefs->setPanelIdleDimmingEnabled(false);
    testplatform::clock().advance(60s);
    EXPECT_EQ(view.currentPanelOpacity(), 1.0);

    // Reduce transparency: opaque and shadowed even while dimmed.
    session.prefs->setPanelIdleDimmingEnabled(true);
    session.prefs->setPanelOpacity(0.1);
    session.prefs->setPanelIdleDimOpacity(0.72);
    testplatform::clock().advance(10s);
    EXPECT_NEAR(view.effectivePanelOpacity(), 0.072, 1e-9);
    EXPECT_FALSE(view.isShadowOn());
    session.display.reduceTransparency = true;
    session.publishKeys();
    EXPECT_EQ(view.effectivePanelOpacity(), 1.0);
    EXPECT_TRUE(view.isShadowOn());

    view.keyboardRestoredFromPuck();
    EXPECT_EQ(view.currentPanelOpacity(), 1.0);
    EXPECT_TRUE(view.isDimTimerArmed());
}

TEST(KeyboardPanel, WakingFadesBackWithTheGradualFadeUnlessMotionIsReduced)
{
    struct Row
    {
        const char* name;
        bool gradual;
        bool reduceMotion;
        bool fades;
    };
    const Row rows[] = {
        {"gradual fade", true, false, true},
        {"no gradual fade", false, false, false},
        {"reduce motion", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSession session;
        session.prefs->setPanelIdleDimmingEnabled(true);
        session.prefs->setPanelIdleDimOpacity(0.5);
        // Off at first, so the panel drops to 0.5 in one step and the shown opacity is exact
        // before the wake. The row's own setting goes in after that.
        session.prefs->setIdleDimGradualFadeEnabled(false);
        KeyboardPanelView view(session);
        view.resize(760, 300);
        view.show();
        testplatform::clock().advance(10s);
        ASSERT_EQ(view.shownPanelOpacity(), 0.5);

        session.prefs->setIdleDimGradualFadeEnabled(row.gradual);
        session.display.reduceMotion = row.reduceMotion;
        view.setPointerInsidePanel(true);
        // This getter gives the target, which jumps to 1.0 in each row. shownPanelOpacity() gives
        // what the window shows and lags behind during a fade.
        EXPECT_EQ(view.currentPanelOpacity(), 1.0);
        // A fade has only just begun: the window still shows the dimmed panel.
        EXPECT_EQ(view.shownPanelOpacity() < 1.0, row.fades) << view.shownPanelOpacity();
    }
}

TEST(KeyboardPanel, ComingOnScreenRefreshesAndPollsTrust)
{
    RecordingSession session;
    session.permissionState.accessibilityTrusted = false;
    KeyboardPanelView view(session);
    view.show();
    EXPECT_TRUE(session.calls.contains(QStringLiteral("restartPredictionRefresh")));
    // Showing the view grants 45 polls. They run once a second, as the three refreshes in 3
    // seconds show, so the count limits how long an untrusted panel keeps asking.
    EXPECT_EQ(view.permissionPollsLeft(), 45);
    session.calls.clear();
    testplatform::clock().advance(3s);
    EXPECT_EQ(session.calls.count(QStringLiteral("refreshPermissions")), 3);
    session.permissionState.accessibilityTrusted = true;
    // The next poll finds trust, so the remaining polls are dropped and the health is refreshed.
    // The 10 seconds after that must bring no more permission refreshes.
    testplatform::clock().advance(1s);
    EXPECT_EQ(view.permissionPollsLeft(), 0);
    EXPECT_TRUE(session.calls.contains(QStringLiteral("refreshAccessibilityHealth")));
    session.calls.clear();
    testplatform::clock().advance(10s);
    EXPECT_EQ(session.calls.count(QStringLiteral("refreshPermissions")), 0);
}

TEST(KeyboardPanel, SizeRequestResizeEndAndFit)
{
    RecordingSession session;
    KeyboardPanelView view(session);
    view.setGeometry(100, 100, 760, 300);
    view.show();
    const QRectF before = view.hostFrame();

    // A scale given as text is not converted to a number, and a request without the entry is
    // ignored too, so the frame stays put both times.
    view.setKeyboardSizeScale({{QStringLiteral("scale"), QStringLiteral("0.5")}});
    EXPECT_EQ(view.hostFrame(), before);
    view.setKeyboardSizeScale({});
    EXPECT_EQ(view.hostFrame(), before);
    view.setKeyboardSizeScale({{QStringLiteral("scale"), 0.2}});
    EXPECT_EQ(view.width(), 280);
    // The host frame is y-up, so bottom() is the upper edge. Widget geometry is in whole pixels,
    // hence the tolerance of 1.
    EXPECT_NEAR(view.hostFrame().bottom(), before.bottom(), 1); // top edge kept
    EXPECT_EQ(view.hostFrame().x(), before.x());

    view.cornerResizeEnded(QSizeF(300, 120));
    EXPECT_EQ(session.prefs->keyboardPanelWidth(), 300);
    EXPECT_EQ(session.prefs->keyboardPanelHeight(), 130);

    // The panel list saves the fit but keeps the keyboard's frame; a panel resizes the window;
    // closing restores the exact frame, even after a move; no resize is stored meanwhile.
    view.setGeometry(200, 150, 760, 300);
    const QRectF keyboard = view.hostFrame();
    // This first call saves the frame while the window still has the keyboard's size, so the later
    // restore cannot pick up a panel's size instead.
    view.fitWindow({false, true, std::nullopt, 0});
    ASSERT_TRUE(view.panelFit().has_value());
    EXPECT_EQ(view.hostFrame(), keyboard);
    // Scales otherwise follow the window size. They are noted before the panel resizes the window,
    // because the content scale must hold while the fit lasts.
    const auto frozen = view.scales();
    view.fitWindow({false, false, QSize(20, 6), 0});
    EXPECT_NE(view.hostFrame(), keyboard);
    EXPECT_EQ(view.scales().content, frozen.content);
    // A resize that ends during a fit must not overwrite the stored keyboard size, so the width
    // stays at the 300 saved earlier.
    view.cornerResizeEnded(QSizeF(500, 500));
    EXPECT_EQ(session.prefs->keyboardPanelWidth(), 300);
    view.move(10, 10);
    // Closing drops the fit and goes back to the saved frame, position included, so the move to
    // 10,10 is undone.
    view.fitWindow({true, false, std::nullopt, 0});
    EXPECT_FALSE(view.panelFit().has_value());
    EXPECT_EQ(view.hostFrame(), keyboard);
}
