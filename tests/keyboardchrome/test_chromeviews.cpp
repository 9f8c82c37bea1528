/*
 * Drives the chrome's widgets as a user would and checks what they show and what they ask of their
 * session. The fixtures pair a header bar, chip row or arrow cluster with a recording session; a
 * test sets session fields, calls notify(), sends clicks, hovers or dwells, and compares captions,
 * opacities and recorded calls. Dwells are fired by invoking the dwell slot by name, which takes
 * the place of waiting over a widget. The corner handle is tested on a bare window with real
 * geometry. Timed hints use the test platform's clock, which the tests advance by hand.
 */
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/arrowclusterview.h"
#include "keyboard/chrome/chipbutton.h"
#include "keyboard/chrome/chromenotifications.h"
#include "keyboard/chrome/chromesymbolbutton.h"
#include "keyboard/chrome/dictationchip.h"
#include "keyboard/dictationwording.h"
#include "keyboard/chrome/windowbridges.h"
#include "recordingchromesession.h"

#include <QEnterEvent>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Sends the enter or leave event straight to the widget without moving the pointer, so a test can
// also produce orders such as a late leave.
void hover(QWidget* w, bool inside)
{
    if (inside) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// Aims at the centre as the widget is sized now, so the widget has to be laid out before the call.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

} // namespace

// --- Header bar ---------------------------------------------------------------------------

class HeaderBar : public ::testing::Test
{
protected:
    // The host is left hidden, because one test needs the time before the header knows its window.
    // Tests that need a visible header show the host themselves.
    void SetUp() override
    {
        host.setObjectName(QStringLiteral("keyboard-window"));
        host.resize(760, 60);
        header = new AIContextHeaderView(session, &host);
        header->resize(760, 46);
    }

    // Declared before the host so that it is destroyed after it. The header is the host's child
    // and refers to this session until it is deleted.
    RecordingChromeSession session;
    QWidget host;
    AIContextHeaderView* header = nullptr;
};

TEST_F(HeaderBar, ButtonsNamesTooltipsAndNotifications)
{
    const struct { ChromeSymbolButton* button; const char* name; const char* tip; QString posts; } cases[] = {
        {header->closeButton(), "chrome-Exit", "Hide Murnavel keyboard", ChromeNotification::hidePanel},
        {header->minimizeButton(), "chrome-Minimize", "Minimize to floating pill", ChromeNotification::minimizePanel},
    };
    host.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each button, so the count of two below means exactly one post from the click
        // and one from the dwell.
        session.posted.clear();
        EXPECT_EQ(c.button->objectName(), QString::fromUtf8(c.name));
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(c.button->size(), QSize(40, 36));
        click(c.button);
        // A dwell has the same effect as a click.
        QMetaObject::invokeMethod(c.button, "dwellFire");
        // Stops the test on a wrong count, since the next lines index into the list.
        ASSERT_EQ(session.posted.size(), 2);
        EXPECT_EQ(session.posted[0].name, c.posts);
        EXPECT_EQ(session.posted[1].name, c.posts);
    }
    EXPECT_EQ(header->optionsButton()->objectName(), QStringLiteral("chrome-Keyboard options"));
    EXPECT_EQ(header->objectName(), QStringLiteral("header-move"));
}

TEST_F(HeaderBar, SpinnerTooltipAndOutlineFollowTheSession)
{
    host.show();
    EXPECT_FALSE(header->isSpinnerShown());
    session.busy = true;
    // The spinner follows the session's signal, so setting busy alone would not show it.
    session.notify();
    EXPECT_TRUE(header->isSpinnerShown());

    // The overlay has three levels: none while the dwell action is something else, 0.45 once a
    // move is armed, and 0.9 while the keyboard is being moved. The tooltip changes with it, so
    // both must be refreshed by one notify().
    const struct { DwellAction action; bool moving; double overlay; const char* tip; } cases[] = {
        {DwellAction::leftClick, false, 0, "Drag to move — or pick Drag and Drop to move it by dwell"},
        {DwellAction::dragDrop, false, 0.45, "Dwell to pick the keyboard up"},
        {DwellAction::dragDrop, true, 0.9, "Dwell again to set the keyboard down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        // The armed state comes from this preference, whereas moving is a field of the session.
        // Together they select the row.
        session.prefs.setDwellAction(c.action);
        session.moving = c.moving;
        session.notify();
        EXPECT_DOUBLE_EQ(header->overlayOpacity(), c.overlay);
        EXPECT_EQ(header->dragArea()->toolTip(), QString::fromUtf8(c.tip));
    }
}

TEST_F(HeaderBar, DwellPassesTheHostWindowOnceReportedAndHidingEndsTheMove)
{
    // With no window known yet the header passes null, which the session records as "none".
    header->dwellFire(); // before the window is known
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The window is reported through the event loop, so the second dwell has to wait until the
    // header has it.
    QTRY_VERIFY(header->hostWindow() != nullptr);
    header->dwellFire();
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("togglePanelMove:none"),
                                          QStringLiteral("togglePanelMove:keyboard-window")}));
    // Drops the two dwells, leaving only what hiding the host causes.
    session.calls.clear();
    host.hide();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("endPanelMove")});
}

// The size is 17 × the font scale, but at least 13: 17 × 1.1 = 18.7 fits at full width, while 17 ×
// 0.5 = 8.5 is raised to 13. In a header 60 wide the title shrinks to 18.7 × 0.7 = 13.09 and is
// then cut as well.
TEST_F(HeaderBar, TitleFloorAndShrink)
{
    const struct { double fontScale, ps; int width; double size; bool cut; } cases[] = {
        {1.1, 1, 760, 18.7, false},
        {0.5, 1, 760, 13, false},   // 17 × 0.5 under 13
        {1.1, 1, 60, 18.7 * 0.7, true}, // shrinks to 70 %, then cuts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        session.prefs.setThemeFontScale(c.fontScale);
        header->setPanelScale(c.ps);
        header->resize(c.width, 46);
        session.notify();
        EXPECT_NEAR(header->titleFontSize(), c.size, 1e-9);
        // Checks both directions: the full name must appear when no cut is expected and must not
        // appear when one is.
        EXPECT_EQ(header->shownTitle() != QStringLiteral("Murnavel"), c.cut);
    }
}

// --- AI chip row --------------------------------------------------------------------------

class ChipRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        row.resize(900, 50);
        row.show();
        // Hover, click and layout checks need the row on screen. A failed assertion in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    }

    ChipButton* chip(const char* id) { return row.chip(QString::fromUtf8(id)); }
    // Joins the owning chip and its text, as in "fix:…", so one comparison checks both. The result
    // is empty when no hint is shown.
    QString shownMessage()
    {
        const auto hint = row.shownHint();
        return hint ? hint->chipID + u':' + hint->message : QString();
    }

    RecordingChromeSession session;
    // Built from the session, so it must stay declared after it.
    AIChipRowView row{session};
};

// A fresh session has no selection, so Rewrite can only explain itself. The clock steps separate a
// restarted timer from one that kept running: after 3 s and 4 s the first click is 7 s old but the
// second only 4 s, and the hint still stands. One more second completes five and clears it.
TEST_F(ChipRow, HintExplainsAChipThatCannotActAndClearsAfterFiveSeconds)
{
    const QString rewriteHint = QStringLiteral("rewrite:Select text in the field, then tap Rewrite.");
    click(chip("rewrite"));
    EXPECT_EQ(shownMessage(), rewriteHint);
    EXPECT_TRUE(session.calls.isEmpty());
    testplatform::clock().advance(3s);
    click(chip("rewrite")); // restarts the five seconds
    testplatform::clock().advance(4s);
    EXPECT_EQ(shownMessage(), rewriteHint);
    testplatform::clock().advance(1s);
    EXPECT_EQ(shownMessage(), QString());

    // Leaving the chip that owns the hint clears it at once; leaving another does not.
    click(chip("fix"));
    // Shorten is entered and left while the hint belongs to Fix, so the row has to compare the
    // leaving chip with the hint's owner.
    hover(chip("shorten"), true);
    hover(chip("shorten"), false);
    EXPECT_EQ(shownMessage(), QStringLiteral("fix:Select text in the field, then tap Fix."));
    hover(chip("fix"), true);
    hover(chip("fix"), false);
    EXPECT_EQ(shownMessage(), QString());

    // With a selection the chip acts.
    session.selection = true;
    // The row must hear of the selection before the click, or the chip would still count as unable
    // to act.
    session.notify();
    click(chip("shorten"));
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("rewrite:shorten")});
    EXPECT_EQ(row.findChild<QWidget*>(QStringLiteral("ai-shorten")), chip("shorten"));
}

// Reply depends on the clipboard, not on a selection. Missing text and an old copy each give their
// own explanation and no call, and only a fresh copy both previews the message and starts the
// rewrite. The hint appears on hover, before the click.
TEST_F(ChipRow, ReplyHoverTellsWhatItWouldAnswer)
{
    const struct { bool hasText, stale; const char* message; bool acts; } cases[] = {
        {false, false, "Copy a message, then tap Reply to draft a response at the cursor.", false},
        {true, true, "Reply is off — this copy is old. Copy the message again to reply to it.", false},
        {true, false, "Reply to: See you at noon", true},
    };
    session.preview = QStringLiteral("See you at noon");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        session.calls.clear();
        session.clipboardText = c.hasText;
        session.clipboardStale = c.stale;
        session.notify();
        hover(chip("reply"), true);
        EXPECT_EQ(shownMessage(), QStringLiteral("reply:") + QString::fromUtf8(c.message));
        click(chip("reply"));
        EXPECT_EQ(session.calls, c.acts ? QStringList{QStringLiteral("rewrite:reply")} : QStringList{});
        hover(chip("reply"), false);
        // Makes sure the next case starts without a hint, so its message has to come from its own
        // hover.
        row.clearHint();
    }
    // Nothing busy may run while a rewrite runs.
    session.busy = true;
    session.notify();
    // The last case left a fresh copy in place, so busy is the only reason left for the click to
    // do nothing.
    session.calls.clear();
    click(chip("reply"));
    EXPECT_TRUE(session.calls.isEmpty());
}

// Two dimmings multiply. Without a selection a text chip is drawn at 0.42, and a running rewrite
// or transcription dims the whole strip to 0.55, giving 0.55 × 0.42 = 0.231. Listening does not
// dim the strip or stop its pointer input, yet it still disables the emoji chip.
TEST_F(ChipRow, BusyStatesOfStripAndChips)
{
    const struct {
        const char* name;
        bool busy, recording, transcribing;
        double textOpacity;
        bool emojiEnabled;
        bool stripTakesPointer;
    } cases[] = {
        {"idle, no selection", false, false, false, 0.42, true, true},
        {"rewrite running", true, false, false, 0.55 * 0.42, false, false},
        {"listening", false, true, false, 0.42, false, true},
        {"transcribing", false, false, true, 0.55 * 0.42, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.busy = c.busy;
        session.recording = c.recording;
        session.transcribing = c.transcribing;
        session.notify();
        EXPECT_NEAR(chip("rewrite")->face().opacity, c.textOpacity, 1e-9);
        EXPECT_NEAR(chip("tone")->face().opacity, c.textOpacity, 1e-9);
        EXPECT_EQ(chip("emoji")->isEnabled(), c.emojiEnabled);
        // The emoji chip's parent is the strip. With this attribute set on it, mouse events pass
        // the strip and its chips by, so clicks stop for all of them at once.
        EXPECT_EQ(!chip("emoji")->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents), c.stripTakesPointer);
    }
    // The emoji dwell still toggles the picker while busy.
    QMetaObject::invokeMethod(chip("emoji"), "dwellFire");
    // The last case is still transcribing here, so the chip is disabled. Exactly one post also
    // shows that the state changes before it posted nothing.
    ASSERT_EQ(session.posted.size(), 1);
    EXPECT_EQ(session.posted[0].name, ChromeNotification::toggleEmojiPicker);
}

// The rows fix which state wins. Listening beats a running rewrite, so dictation can still be
// stopped; armed looks the same as recording; a stalled transcription becomes a cancel button. A
// plain transcription disables the chip but keeps it at full opacity, unlike a rewrite, which dims
// it to 0.45.
TEST_F(ChipRow, DictationChipStates)
{
    const struct {
        const char* name;
        bool busy, recording, armed, transcribing, stalled;
        const char* label;
        const char* icon;
        bool enabled;
        double opacity;
    } cases[] = {
        {"idle", false, false, false, false, false, "Dictate", "mic", true, 1},
        {"rewrite running", true, false, false, false, false, "Dictate", "mic", false, 0.45},
        {"listening while a rewrite runs", true, true, false, false, false, "Listening…", "mic.fill", true, 1},
        {"armed", false, false, true, false, false, "Listening…", "mic.fill", true, 1},
        {"transcribing", false, false, false, true, false, "Transcribing…", "mic", false, 1},
        {"stalled", false, false, false, true, true, "Cancel transcribing", "xmark.circle.fill", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.busy = c.busy;
        session.recording = c.recording;
        session.armed = c.armed;
        session.transcribing = c.transcribing;
        session.stalled = c.stalled;
        session.notify();
        const DictationChipState& s = row.dictationChip()->state();
        EXPECT_EQ(s.label, QString::fromUtf8(c.label));
        EXPECT_EQ(s.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(row.dictationChip()->isEnabled(), c.enabled);
        EXPECT_DOUBLE_EQ(s.opacity, c.opacity);
    }
    // The chip is still in the stalled state, so the two calls below show that cancelling uses the
    // same toggle as starting and stopping.
    session.calls.clear();
    click(row.dictationChip());
    QMetaObject::invokeMethod(row.dictationChip(), "dwellFire");
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("dictationToggle"), QStringLiteral("dictationToggle")}));
    EXPECT_EQ(row.dictationChip()->objectName(), QStringLiteral("ai-dictate"));

    // Without the dictation service the chip stays disabled.
    session.stalled = session.transcribing = false;
    // The transcription flags were cleared just before, so a disabled chip can only be due to the
    // missing service.
    session.dictationAvailable = false;
    session.notify();
    EXPECT_FALSE(row.dictationChip()->isEnabled());
}

TEST_F(ChipRow, DictationWordingFollowsWhereAudioReallyGoes)
{
    session.personalKey = false;
    // The tooltip is worked out from the session each time it changes, so turning the personal key
    // on must replace the text about the cloud.
    session.notify();
    EXPECT_TRUE(row.dictationChip()->toolTip().contains(QStringLiteral("(Murnavel cloud)")));
    session.personalKey = true;
    session.notify();
    EXPECT_TRUE(row.dictationChip()->toolTip().contains(QStringLiteral("(your own transcription key)")));
    // Dictation is tap to start, tap to stop: the notice must not speak of holding.
    const QString notice = DictationWording::microphoneNoticeDetail();
    EXPECT_FALSE(notice.contains(QStringLiteral("hold"), Qt::CaseInsensitive));
    EXPECT_TRUE(notice.contains(QStringLiteral("only sent while dictation is recording")));
    EXPECT_FALSE(notice.contains(QStringLiteral("macOS")));
}

// Two conditions must both hold: the session lists a panel and the preference shows the button.
// The IDs are compared in order, so the extra chip must also come last.
TEST_F(ChipRow, PanelsChipOnlyWithListedPanelsAndTheButtonOn)
{
    const QStringList base{QStringLiteral("reply"), QStringLiteral("rewrite"), QStringLiteral("shorten"),
                           QStringLiteral("fix"),   QStringLiteral("tone"),    QStringLiteral("emoji")};
    EXPECT_EQ(row.stripChipIDs(), base);
    session.panels = {{QStringLiteral("p1"), QStringLiteral("Code"), false}};
    session.notify();
    EXPECT_EQ(row.stripChipIDs(), base); // button off
    session.prefs.setShowPanelsButton(true);
    session.notify();
    EXPECT_EQ(row.stripChipIDs(), base + QStringList{QStringLiteral("panels")});
    click(chip("panels"));
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("togglePanels")});
}

// The menu entries are read and run directly, without opening the menu. That also passes by the
// selection check of the chip's click, which is why the action rewrites although nothing is
// selected.
TEST_F(ChipRow, ToneMenuMarksTheStoredToneAndRewritesInTheChosenOne)
{
    session.prefs.setAiTonePreference(AITonePreference::friendly);
    session.notify();
    EXPECT_EQ(chip("tone")->face().title, QStringLiteral("tone: friendly"));
    click(chip("tone")); // nothing selected: a hint, no menu
    EXPECT_EQ(shownMessage(), QStringLiteral("tone:Select text in the field, then pick a tone."));

    const auto entries = row.toneMenuEntries();
    // Stops here if the menu has another number of tones, since the action below is picked by
    // index.
    ASSERT_EQ(entries.size(), 4);
    QStringList ticked;
    for (const auto& e : entries)
        if (e.ticked)
            ticked.append(e.title);
    // Collecting all ticked titles shows that exactly one tone is marked, not just that the stored
    // one is.
    EXPECT_EQ(ticked, QStringList{QStringLiteral("Friendly")});
    entries[2].action(); // Concise
    EXPECT_EQ(session.prefs.aiTonePreference(), AITonePreference::concise);
    // Reads the value back from the defaults, so the choice is known to be stored and not only
    // held in the preferences object.
    EXPECT_EQ(testplatform::defaults().object(QStringLiteral("aiTonePreference")).toString(), QStringLiteral("concise"));
    // The concise tone is sent as the rewrite kind "toneDirect"; the two names differ, so do not
    // derive one from the other. The exact list also shows a single rewrite for one choice.
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("rewrite:toneDirect")});
    session.notify();
    EXPECT_EQ(chip("tone")->face().title, QStringLiteral("tone: concise"));
}

// --- Arrow cluster ------------------------------------------------------------------------

class ArrowCluster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cluster.resize(90, 40);
        cluster.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cluster));
    }

    // Finds a button by its object name, "arrow-" plus the key's ID, and gives null when there is
    // none.
    ArrowKeyButton* key(const char* id) { return cluster.findChild<ArrowKeyButton*>(QStringLiteral("arrow-") + QString::fromUtf8(id)); }

    RecordingChromeSession session;
    // Row 5, column 11 is the one scan cell that all four arrows share, and the scan test below
    // sets the same pair.
    ArrowClusterView cluster{session, 5, 11};
};

// Left and right take the full height of 40, while up and down are stacked in the column between
// them. QRect's bottom() and right() are the last pixel inside, so a strict comparison with the
// next key's edge means that they do not overlap.
TEST_F(ArrowCluster, LayoutClickAndDwellSendOneTapEach)
{
    ASSERT_NE(key("b.arrow.left"), nullptr);
    const QRect left = key("b.arrow.left")->geometry(), up = key("b.arrow.up")->geometry(),
                down = key("b.arrow.down")->geometry(), right = key("b.arrow.right")->geometry();
    EXPECT_EQ(left.height(), 40);
    EXPECT_EQ(right.height(), 40);
    EXPECT_LT(up.bottom(), down.top());
    EXPECT_EQ(up.left(), down.left());
    EXPECT_LT(left.right(), up.left());
    EXPECT_LT(up.right(), right.left());

    click(key("b.arrow.left"));
    QMetaObject::invokeMethod(key("b.arrow.up"), "dwellFire");
    // A click and a dwell each leave one entry, so press and release are not both counted as taps.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("tap:b.arrow.left"), QStringLiteral("tap:b.arrow.up")}));
}

// Moving between keys can deliver the new key's enter before the old key's leave. The leave of up
// must then not clear the hover that down already holds.
TEST_F(ArrowCluster, HoverHandOffAndScanWinsOverHover)
{
    hover(key("b.arrow.up"), true);
    hover(key("b.arrow.down"), true);
    hover(key("b.arrow.up"), false); // late leave of the previous key
    EXPECT_EQ(cluster.hoveredArrowID(), QStringLiteral("b.arrow.down"));
    EXPECT_DOUBLE_EQ(key("b.arrow.down")->borderWidth(), 1.4);
    EXPECT_DOUBLE_EQ(key("b.arrow.left")->borderWidth(), 0); // idle, no bold outline

    // Set without notify(), so the border getters checked below must read the session when they
    // are called. Down is still hovered, and it too has to show the scan border of 4.5 instead of
    // 1.4.
    session.scanCell = {5, 11};
    session.contrast = true;
    for (ArrowKeyButton* k : cluster.keys()) {
        SCOPED_TRACE(qPrintable(k->objectName()));
        EXPECT_DOUBLE_EQ(k->borderWidth(), 4.5);
        // No preset has been set so far, so this relies on fresh preferences using paperInk.
        EXPECT_EQ(k->borderColor(), DesignTokens::palette(ThemePreset::paperInk, session.prefs).focusAccent);
    }
    // A bold-outline theme draws an ink border on idle keys.
    session.scanCell = {-1, -1};
    // The hover still rests on down, so the idle border is checked on left.
    session.prefs.setThemePreset(ThemePreset::boldPop);
    if (DesignTokens::palette(ThemePreset::boldPop, session.prefs).boldOutline) {
        // The same 1.6 that the geometry test expects for a 90 × 40 cluster with a bold outline.
        EXPECT_DOUBLE_EQ(key("b.arrow.left")->borderWidth(), 1.6);
        EXPECT_EQ(key("b.arrow.left")->borderColor(), DesignTokens::palette(ThemePreset::boldPop, session.prefs).ink);
    }
}

// --- Corner resize ------------------------------------------------------------------------

TEST(CornerResize, DragResizesFromTheTopLeftAndReportsTheSize)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    QList<QSizeF> ended;
    // The callback receives the final size when a drag ends. It writes to a local list, which is
    // declared before the grip is made.
    auto* grip = new CornerResizeHandle(&window, 16, [&](QSizeF s) { ended.append(s); }, &window);
    // Bottom-right corner of the window: 400 - 16 and 200 - 16.
    grip->move(384, 184);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint press(8, 8);
    QTest::mousePress(grip, Qt::LeftButton, {}, press);
    // Made by hand so that the global position moves by 500 while the local one stays at the press
    // point. The handle has to follow the global position, and 400 - 500 and 200 - 500 both end at
    // the minimum of 280 × 150.
    QMouseEvent move(QEvent::MouseMove, QPointF(press), grip->mapToGlobal(QPointF(press)) + QPointF(-500, -500),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grip, &move);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 280, 150));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, press);
    // One entry for the whole drag: the size is reported on release and not for each move.
    EXPECT_EQ(ended, QList<QSizeF>{QSizeF(280, 150)});
    EXPECT_FALSE(grip->isDragging());

    // The visible size caps a window that is partly on a screen, also when its centre is past
    // the screen's edge; a window on no screen grows with the pointer.
    const QRect screen = window.screen()->availableGeometry();
    // In the first row only about 100 × 50 of the window is on the screen, and its centre, 200
    // right and 100 down from its corner, is outside. The second row starts 1000 past the corner,
    // so it grows uncapped to 3400 × 3200.
    const struct { QPoint topLeft; QSize size; } cases[] = {
        {screen.bottomRight() - QPoint(100, 50), screen.size()},
        {screen.bottomRight() + QPoint(1000, 1000), QSize(400 + 3000, 200 + 3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topLeft.x());
        // Set again for each row, because the drag before it left the window enlarged.
        window.setGeometry(QRect(c.topLeft, QSize(400, 200)));
        QTest::mousePress(grip, Qt::LeftButton, {}, press);
        QMouseEvent far(QEvent::MouseMove, QPointF(press), grip->mapToGlobal(QPointF(press)) + QPointF(3000, 3000),
                        Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grip, &far);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, press);
        EXPECT_EQ(window.geometry(), QRect(c.topLeft, c.size));
    }
    // Removes the sizes reported by the loop, so an empty list at the end speaks for the last
    // press alone.
    ended.clear();

    // Without a window nothing resizes and nothing is reported.
    grip->setWindow(nullptr);
    QTest::mousePress(grip, Qt::LeftButton, {}, press);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, press);
    EXPECT_TRUE(ended.isEmpty());
}

// The click has to return with the menu open, so the menu must not block. The ticked size follows
// the stored width: 980 is 100%, and 760 / 980, about 0.78, ticks the 80% entry, so the match need
// not be exact.
TEST_F(HeaderBar, OptionsButtonOpensAFreshMenuEachTime)
{
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (double width : {760.0, 980.0}) {
        SCOPED_TRACE(width);
        session.prefs.setKeyboardPanelWidth(width);
        click(header->optionsButton());
        QMenu* menu = header->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // The size submenu is found by position, at index 10 of 15 actions. Adding or moving an
        // entry means adjusting both numbers.
        ASSERT_EQ(menu->actions().size(), 15);
        QStringList checked;
        for (QAction* a : menu->actions()[10]->menu()->actions())
            if (a->isChecked())
                checked.append(a->text());
        EXPECT_EQ(checked, QStringList{width == 760 ? QStringLiteral("80%") : QStringLiteral("100%")});
        menu->close();
        // Waits for the old menu to go, or the next round's findChild() could return it with the
        // previous tick.
        QTRY_VERIFY(header->findChild<QMenu*>() == nullptr); // deleted on close
    }
}

TEST_F(ChipRow, LeavingTheToneChipClearsItsHint)
{
    click(chip("tone"));
    // Proves that there was a hint to clear; otherwise the empty message at the end would say
    // nothing.
    ASSERT_FALSE(shownMessage().isEmpty());
    hover(chip("tone"), true);
    hover(chip("tone"), false);
    EXPECT_EQ(shownMessage(), QString());
}
