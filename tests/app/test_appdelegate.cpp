// The application delegate on the fake desktop: the keyboard's windows, the termination path,
// the tray menu, the shortcuts, the routing of the dictation indicator and the launch.

#include "appdelegatefixture.h"
#include "support/loopbackserver.h"

#include "app/floatingpanelwindow.h"
#include "app/keyboardemojipicker.h"
#include "app/keyboardpanelhost.h"
#include "app/minimizedpuckhost.h"
#include "app/settingswindowcontroller.h"
#include "audio/systemaudiomuter.h"
#include "dwell/dwellcontroller.h"
#include "history/usageanalyticsstore.h"
#include "keyboard/chrome/aichiprowview.h"
#include "keyboard/chrome/aicontextheaderview.h"
#include "keyboard/chrome/keyboardoptionsmenu.h"
#include "app/controllerchromesession.h"
#include "settings/quitpolicy.h"
#include "keyboard/chrome/windowbridges.h"
#include "keyboard/keyboardpanelview.h"
#include "keyboard/minimizedpuckview.h"
#include "focusedfield/permissionsmanager.h"
#include "platform/linux/qtscreens.h"
#include "settings/appdatadirectory.h"
#include "settings/appupdater.h"
#include "settings/designtokens.h"
#include "settings/physicalkeycode.h"
#include "settings/userpreferences.h"
#include "typing/murnavelcontroller.h"
#include "typing/murnavelnotifications.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A character key as the keyboard would hold it: 'h' gives the id "q.h", the label "h" and the
// shifted text "H". A character without a known key code gets 0.
KeyboardKey letter(QChar c)
{
    KeyboardKey key;
    key.id = QStringLiteral("q.") + c;
    key.label = QString(c);
    key.kind = KeyKind::virtualKey(PhysicalKeyCode::codeForCharacter(c).value_or(0), QString(c), QString(c).toUpper());
    return key;
}

KeyboardKey spaceKey()
{
    KeyboardKey key;
    key.id = QStringLiteral("b.space");
    key.kind = KeyKind::space();
    return key;
}

// A file that is missing or cannot be opened gives an empty array, the same as an empty file.
QByteArray fileContents(const QString& name)
{
    QFile file(AppDataDirectory::filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts what the spy has caught since it was created; the signal's first argument is the
// notification's name.
qsizetype countPosted(const QSignalSpy& posted, const QString& name)
{
    return std::count_if(posted.cbegin(), posted.cend(),
                         [&](const QList<QVariant>& args) { return args.first().toString() == name; });
}

// Presses the header's drag area at `press`, moves the pointer through `path` with the button
// held (screen positions) and lets go at the last one. `shift`: how far from Qt's record of
// the window the display has it, as the positions in the events then say.
void dragHeader(QWidget* handle, QPoint press, const QList<QPoint>& path, QPoint shift = {})
{
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        // Only the local position takes the shift. With a shift of (-20, 40) the window is really
        // 20 left of and 40 below Qt's record, so the same screen point lies 20 further right and
        // 40 higher inside it.
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(global) - shift), QPointF(global), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // Move events carry no button of their own, just the one held down; the release below then
    // reports none held.
    for (const QPoint& point : path)
        send(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, path.isEmpty() ? press : path.last(), Qt::LeftButton, Qt::NoButton);
}

// Each block starts from the state the previous one left, so the order of the steps matters.
TEST_F(AppDelegateTest, PanelCarriesTheChromeAndMinimizesToThePuckAndBack)
{
    makeDelegate().finishLaunching();
    FloatingPanelWindow* panel = delegate->panelHost().panel();
    QWidget* puck = delegate->puckHost().window();
    // The frame is read below, so the window has to be on the screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_NE(delegate->panelHost().view()->findChild<AIContextHeaderView*>(), nullptr);
    EXPECT_NE(delegate->panelHost().view()->findChild<AIChipRowView*>(), nullptr);

    // No saved place: the puck goes 80 points in from the keyboard's top-right corner.
    const QRectF frame = delegate->panelHost().view()->hostFrame();
    const auto& prefs = delegate->controller().preferences();
    // Worked out before minimizing, because minimizing saves an origin that would then take the
    // place of this default. Going through resolvedPuckOrigin() lets the expected point follow any
    // correction it makes for the screens.
    const QPointF expected =
        prefs.resolvedPuckOrigin(QPointF(frame.right() - 80, frame.bottom() - 80), MinimizedPuckView::screenFrames());
    // Created before the first minimize, so that the count of puckShown() below includes it.
    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    NotificationCenter::defaultCenter().post(MurnavelNotification::minimizePanel());
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(puck->isVisible());
    EXPECT_NEAR(prefs.savedPuckFrameOriginX(), expected.x(), 1.0);
    EXPECT_NEAR(prefs.savedPuckFrameOriginY(), expected.y(), 1.0);

    // The menu's toggle restores from the puck, saying so once; then hides; then shows.
    delegate->togglePanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(puck->isVisible());
    EXPECT_EQ(countPosted(posted, MurnavelNotification::keyboardRestoredFromPuck()), 1);
    EXPECT_EQ(countPosted(posted, MurnavelNotification::puckShown()), 1);
    // The puck is gone now, so this toggle and the next act on the panel alone.
    delegate->togglePanel();
    EXPECT_FALSE(panel->isVisible());
    delegate->togglePanel();
    EXPECT_TRUE(panel->isVisible());

    // With a tray, hiding closes the emoji picker and hides keyboard and puck alike.
    delegate->emojiPicker().toggle();
    ASSERT_TRUE(delegate->emojiPicker().isShown());
    NotificationCenter::defaultCenter().post(MurnavelNotification::hidePanel());
    EXPECT_FALSE(delegate->emojiPicker().isShown());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(puck->isVisible());

    // Without a tray the hidden keyboard would have no way back: it folds into the puck.
    delegate->togglePanel();
    // Switched off only after the panel is back, so the same notification as above now takes the
    // other path.
    delegate->setTrayAvailableForTesting(false);
    NotificationCenter::defaultCenter().post(MurnavelNotification::hidePanel());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(puck->isVisible());
}

// Covers the clamping to the work area first, then exact following inside it, then a drag whose
// window position differs from Qt's record, and last the end of a drag.
TEST_F(AppDelegateTest, KeyboardStaysOnTheWorkAreaWhenItsHeaderIsDraggedAfterARestoreFromAMovedPuck)
{
    makeDelegate().finishLaunching();
    FloatingPanelWindow* panel = delegate->panelHost().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();

    // The puck is dragged far past the screen's corner, then clicked: the keyboard comes back.
    delegate->minimizeToPuck();
    MinimizedPuckView* puck = delegate->puckHost().view();
    // A press and release with a move between them is a drag and leaves the puck up. The second
    // pair, at one point, is the click that restores.
    puck->pressAt(QPointF(300, 300));
    puck->moveTo(QPointF(3000, 2500));
    puck->releaseAt(QPointF(3000, 2500));
    puck->pressAt(QPointF(3000, 2500));
    puck->releaseAt(QPointF(3000, 2500));
    ASSERT_TRUE(panel->isVisible());

    // However far the header is dragged, the whole keyboard stays on the work area, in the
    // corner the pointer went towards.
    QWidget* handle = panel->findChild<AIContextHeaderView*>()->dragArea();
    // Taken once for both cases. The first drag moves the handle away from this point, but the
    // events are sent straight to the handle, so the point need not lie on it.
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    const QSize size = panel->frameGeometry().size();
    struct Case
    {
        const char* name;
        QPoint offset;
        QPoint expected;
    };
    // QRect::bottomRight() is one less than the true edge in each direction, hence the added (1,
    // 1). On a 1000 x 800 area at the origin it is (999, 799), and a 600 x 300 panel belongs at
    // (400, 500).
    const Case cases[] = {
        {"down and right", {4000, 3000}, work.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height())},
        {"up and left", {-4000, -3000}, work.topLeft()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half of the way is a move of its own, so the clamping has to hold over several moves and
        // not just for one jump.
        dragHeader(handle, grip, {grip + c.offset / 2, grip + c.offset});
        EXPECT_EQ(panel->frameGeometry().topLeft(), c.expected);
        EXPECT_TRUE(work.contains(panel->frameGeometry()));
    }

    // Inside the work area the keyboard follows the pointer exactly; once the button is up the
    // pointer moves alone, even when the release came before any motion.
    const QPoint start = panel->pos();
    const QPoint from = handle->mapToGlobal(handle->rect().center());
    dragHeader(handle, from, {from + QPoint(25, 60)});
    EXPECT_EQ(panel->pos(), start + QPoint(25, 60));
    // Qt's record of a window shown again can lag behind the display (seen under openbox):
    // the drag goes on from where the press says the window is, not from the record.
    dragHeader(handle, from, {from + QPoint(5, 10)}, QPoint(-20, 40));
    // The three offsets add up to (10, 110) from `start`. Going by the record alone would lose the
    // (-20, 40).
    EXPECT_EQ(panel->pos(), start + QPoint(25, 60) + QPoint(-20, 40) + QPoint(5, 10));
    const QPoint settled = panel->pos();
    // An empty path presses and releases at one point. The move sent next has no button held and
    // must not pick the drag up again.
    dragHeader(handle, from, {});
    QMouseEvent bare(QEvent::MouseMove, QPointF(), QPointF(from + QPoint(300, 300)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &bare);
    EXPECT_EQ(panel->pos(), settled);
}

// Time comes from the test clock, so the dwell advances only where the test says so, while the
// painted fill catches up in real time.
TEST_F(AppDelegateTest, PuckFillsWithTheDwellWhileThePointerRestsOnIt)
{
    // The fixture neither installs nor removes this service, so the test takes it away again at
    // its end.
    platform::install<Screens>(std::make_shared<QtScreens>());
    makeDelegate().finishLaunching();
    delegate->preferences().setDwellEnabled(true);
    // Applies the changed setting to the dwell at once, without waiting for a notification.
    delegate->controller().dwell().applyPreferences();
    delegate->minimizeToPuck();
    FloatingPanelWindow* panel = delegate->panelHost().panel();
    QWidget* window = delegate->puckHost().window();
    MinimizedPuckView* puck = delegate->puckHost().view();
    ASSERT_TRUE(window->isVisible());
    // The simulated taps have to be told which window lies under the pointer. This comes after
    // minimizing, when the puck's frame is known.
    taps->addWindow(window->frameGeometry(), {true, window->objectName(), false});

    // The pointer comes to rest on the puck: the fill grows from the leading edge with the dwell.
    taps->pointer = window->geometry().center();
    const auto palette = DesignTokens::palette(delegate->preferences().themePreset(), delegate->preferences());
    const double d = delegate->preferences().puckSize();
    const QPointF centre = QRectF(puck->rect()).center();
    // Renders afresh at each call, so it sees the state of that moment. With a puck size of 80,
    // `across` 0.2 is the point 24 left of the centre and 20 below it, still inside the circle of
    // radius 40.
    const auto colourAt = [&](double across) {
        QImage image(puck->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        puck->render(&image);
        // Below the keyboard symbol, `across` of the way from the circle's leading edge.
        return image.pixelColor(QPointF(centre.x() - d / 2 + across * d, centre.y() + 0.25 * d).toPoint());
    };
    // Sums the differences of the three channels and allows less than 24, so small rounding in the
    // rendering does not matter.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
    };
    EXPECT_TRUE(near(colourAt(0.2), palette.keyFill));
    double last = 0;
    // Three steps make 540 ms, with the progress growing at each one.
    for (int step = 0; step < 3; ++step) {
        testplatform::clock().advance(180ms);
        EXPECT_GT(puck->dwellProgress(), last);
        last = puck->dwellProgress();
    }
    // The dwell must still be running here; the 300 ms added at the end bring it to 840 ms, by
    // when it has completed.
    ASSERT_LT(last, 1.0);
    // The view shows the controller's own value, so the two are compared exactly.
    EXPECT_EQ(last, delegate->controller().dwell().progress(QStringLiteral("puck-restore")));
    // The fill glides to the dwell's progress in a few frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return puck->shownDwellProgress() == last; }, 2000));
    // Lays the accent over the key colour at 55 percent: from 0.2 towards 0.8 gives 0.2 + 0.6 *
    // 0.55 = 0.53.
    const auto mix = [](double under, double over) { return float(under + (over - under) * 0.55); };
    const QColor tinted = QColor::fromRgbF(mix(palette.keyFill.redF(), palette.accent.redF()),
                                           mix(palette.keyFill.greenF(), palette.accent.greenF()),
                                           mix(palette.keyFill.blueF(), palette.accent.blueF()));
    // The two samples lie on either side of the fill's edge: it has passed 0.2 of the width and
    // not yet reached 0.8.
    EXPECT_TRUE(near(colourAt(0.2), tinted));
    EXPECT_TRUE(near(colourAt(0.8), palette.keyFill));

    // The completed dwell restores the keyboard; the puck comes back empty.
    testplatform::clock().advance(300ms);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(puck->dwellProgress(), 0);
    platform::install<Screens>(nullptr);
}

// Any one reason is enough to end the process: the interface is not up, the request is a quit
// reason, the quit was marked explicit, or keep running is off. The only row that stays has none
// of them.
TEST_F(AppDelegateTest, TerminationDecisionFollowsTheTable)
{
    struct Row
    {
        const char* name;
        // False leaves finishLaunching() uncalled, which is the state at the sign-in gate.
        bool interfaceUp;
        AppDelegate::TerminationRequest request;
        bool keepRunning;
        bool explicitQuit;
        bool terminates;
    };
    using R = AppDelegate::TerminationRequest;
    const Row rows[] = {
        {"at the gate", false, R::ordinary, true, false, true},
        {"logout or signal", true, R::quitReason, true, false, true},
        {"Ctrl+Q, keep running", true, R::ordinary, true, false, false},
        {"tray Quit, keep running", true, R::ordinary, true, true, true},
        {"Ctrl+Q, keep running off", true, R::ordinary, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set anew for each row, since a quit in an earlier row may have left the flag on.
        QuitPolicy::explicitQuitRequested = row.explicitQuit;
        makeDelegate();
        delegate->preferences().setKeepRunningAfterQuit(row.keepRunning);
        if (row.interfaceUp) {
            delegate->finishLaunching();
            // Opens the hub, so that going into the background has a window to close.
            delegate->openSettings();
        }
        delegate->requestTermination(row.request);
        // Compares the number of exits, so a row that exits twice fails as well.
        EXPECT_EQ(exits.size(), row.terminates ? 1 : 0);
        if (row.interfaceUp && !row.terminates) {
            // Background: the hub goes, the keyboard stays.
            EXPECT_FALSE(delegate->settingsWindow()->window()->isVisible());
            EXPECT_TRUE(delegate->panelHost().panel()->isVisible());
        }
        exits.clear();
        // Destroys this row's delegate before the next row sets the flag and builds its own.
        delegate.reset();
    }
}

// Every way out saves the same things, once: usage, mirror tail, learned words, vocabulary,
// inserts; releases the eight modifier keys; gives back a muted output.
TEST_F(AppDelegateTest, NothingIsLostWhicheverWayTheProcessEnds)
{
    struct Way
    {
        const char* name;
        // Starts the exit in question on a launched delegate; the checks after it are the same for
        // all ways.
        std::function<void(AppDelegate&)> leave;
    };
    const Way ways[] = {
        {"tray Quit", [](AppDelegate& d) { d.quitApp(); }},
        {"signal or logout", [](AppDelegate& d) { d.requestTermination(AppDelegate::TerminationRequest::quitReason); }},
        {"relaunch", [](AppDelegate& d) { d.relaunch(); }},
        {"instance channel quit", [](AppDelegate& d) { d.activateAction(QStringLiteral("quit")); }},
        {"Ctrl+Q with keep running off", [](AppDelegate& d) {
             d.preferences().setKeepRunningAfterQuit(false);
             d.requestTermination(AppDelegate::TerminationRequest::ordinary);
         }},
    };
    int round = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        QuitPolicy::explicitQuitRequested = false;
        makeDelegate().finishLaunching();
        // The rounds share the stores, so each needs a word of its own: "zorblya", "zorblyb" and
        // so on. With a repeated word, the file checks could pass on what an earlier round had
        // saved.
        const QString word = QStringLiteral("zorbly") + QChar(u'a' + round);
        ++round;
        // add() returns a value when it refuses, so no value means that the word went in.
        ASSERT_FALSE(VocabularyStore::shared().add(word, VocabularyList::typing).has_value());
        ASSERT_FALSE(InsertsStore::shared()
                         .add(QStringLiteral("sig") + word, QStringLiteral("Regards"), InsertsStore::Scope::typing)
                         .has_value());
        ModelFallback::learn(word + QStringLiteral(" is learned"));
        // Types "hi" and a space through the controller, which gives the usage count and the
        // mirror tail something new that has not been saved yet.
        for (const QChar c : QStringLiteral("hi"))
            delegate->controller().handleKeyTap(letter(c));
        delegate->controller().handleKeyTap(spaceKey());
        // Mutes the output, so that the exit has something to give back.
        delegate->audioMuter().muteForDictation();
        // Taken just before leaving: a difference afterwards shows that the exit itself wrote the
        // data.
        const QByteArray usageBefore = fileContents(QStringLiteral("usage.json"));
        const QVariant learnedBefore = testplatform::defaults().object(ModelFallback::unigramsKey);
        // Drops the events and writes from the typing and muting above, so that the counts below
        // belong to the exit alone.
        poster->clear();
        audio->writes.clear();

        way.leave(*delegate);

        EXPECT_EQ(exits, QList<int>{0});
        // Only the relaunch has to have set the flag here; for the other names the second half
        // makes the check pass.
        EXPECT_TRUE(QuitPolicy::explicitQuitRequested || std::string(way.name) != "relaunch");
        EXPECT_TRUE(fileContents(QStringLiteral("vocabulary.json")).contains(word.toUtf8()));
        EXPECT_TRUE(fileContents(QStringLiteral("inserts.json")).contains((QStringLiteral("sig") + word).toUtf8()));
        EXPECT_FALSE(fileContents(QStringLiteral("usage.json")).isEmpty());
        EXPECT_NE(fileContents(QStringLiteral("usage.json")), usageBefore) << "the last keys were not counted";
        // Case does not count, because the first letter may have been capitalised at the start of
        // a sentence.
        EXPECT_TRUE(testplatform::defaults().stringReading(MurnavelController::typingMirrorTailKey.toString())
                        .value_or(QString()).endsWith(u"hi ", Qt::CaseInsensitive));
        EXPECT_NE(testplatform::defaults().object(ModelFallback::unigramsKey), learnedBefore)
            << "the learned words were not written";
        int releases = 0;
        for (const auto& event : poster->events())
            releases += event.kind == FakeEventPoster::Event::Kind::modifierRelease;
        EXPECT_EQ(releases, 8);
        EXPECT_FALSE(audio->writes.isEmpty()) << "the output stayed muted";
        // The output is back at the unmuted state, and not merely written to.
        EXPECT_EQ(audio->devices.value(QStringLiteral("speakers")).mute, std::optional<quint32>(0));

        // Once: a second request, and the destructor, save nothing more.
        const auto releasesAfter = poster->events().size();
        // The process is already ending, so this request must neither release the keys again nor
        // ask for another exit.
        delegate->requestTermination(AppDelegate::TerminationRequest::quitReason);
        delegate.reset();
        EXPECT_EQ(poster->events().size(), releasesAfter);
        EXPECT_EQ(exits, QList<int>{0});
        exits.clear();
    }
    // Counted over all the rounds: one of the ways relaunches, and the others must neither start
    // an instance nor give up the name.
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(nameReleases, 1);
}

TEST_F(AppDelegateTest, MenuFollowsScanDwellAndTrustAndIsRebuiltOnlyOnChange)
{
    ScanPhase phase = ScanPhase::idle;
    int scanApplied = 0, dwellApplied = 0;
    ShellHooks hooks;
    // The hooks capture the locals by reference, so changing `phase` is enough for the next
    // rebuild to see it.
    hooks.scanPhase = [&] { return phase; };
    hooks.applyScanPreferences = [&] { ++scanApplied; };
    hooks.applyDwellPreferences = [&] { ++dwellApplied; };
    makeDelegate(false, hooks).finishLaunching();
    // Reads the menu anew at each call and shows separators as "-", so they count in the positions
    // used below.
    const auto titles = [&] {
        QStringList list;
        for (QAction* action : delegate->statusMenu()->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    // The checks below go by these positions: 0 is the trust, 1 the scan state, 4 the scan toggle
    // and 5 the dwell toggle.
    EXPECT_EQ(titles(), (QStringList{u"Accessibility: enabled"_qs, u"Scan: off"_qs, u"-"_qs, u"Show / Hide Panel"_qs,
                                     u"Enable Scan Mode"_qs, u"Enable Dwell"_qs, u"-"_qs, u"Settings…"_qs, u"-"_qs,
                                     u"Quit Murnavel"_qs}));
    // The first row only informs and cannot be chosen.
    EXPECT_FALSE(delegate->statusMenu()->actions().at(0)->isEnabled());

    const int scanBefore = scanApplied;
    delegate->toggleScan();
    EXPECT_TRUE(testplatform::defaults().boolReading(QStringLiteral("scanModeEnabled")));
    // Asks for a rise, not an exact number, so the toggle may apply the preferences more than
    // once.
    EXPECT_GT(scanApplied, scanBefore);
    EXPECT_EQ(titles().at(1), u"Scan: idle");
    EXPECT_EQ(titles().at(4), u"Disable Scan Mode");
    phase = ScanPhase::row;
    // Changing the local variable tells nobody, so the rebuild is asked for by hand.
    delegate->rebuildStatusMenu();
    EXPECT_EQ(titles().at(1), u"Scan: rows");
    phase = ScanPhase::key;
    delegate->rebuildStatusMenu();
    EXPECT_EQ(titles().at(1), u"Scan: keys");
    delegate->toggleDwell();
    EXPECT_EQ(titles().at(5), u"Disable Dwell");
    EXPECT_EQ(dwellApplied, 2); // at launch and on the toggle

    // A setting the menu does not show leaves the menu object in place.
    QMenu* menu = delegate->statusMenu();
    // The address alone would not prove it, since a new menu could be given the memory of the old
    // one; the count settles it.
    const int builds = delegate->statusMenuBuildCount();
    delegate->preferences().setScanIntervalMs(delegate->preferences().scanIntervalMs() + 100);
    delegate->preferences().persist();
    // Lets queued handling of the change run first, or the check could pass just because nothing
    // had happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->statusMenu(), menu);
    EXPECT_EQ(delegate->statusMenuBuildCount(), builds);

    // The trust's answer may come after the menu was built.
    desktop->setTrusted(false);
    // No rebuild is called here: the row has to follow the change of trust by itself.
    EXPECT_EQ(titles().at(0), u"Accessibility: NOT granted");
    desktop->setTrusted(true);
    EXPECT_EQ(titles().at(0), u"Accessibility: enabled");

    // Choosing "Quit Murnavel" quits, even with keep running on.
    delegate->statusMenu()->actions().last()->trigger();
    EXPECT_EQ(exits, QList<int>{0});
}

// The install count is what tells a re-install from a mere change of preferences, and it is
// checked after a change that touches no chord and after one that does.
TEST_F(AppDelegateTest, ShortcutsReinstallOnlyWhenAChordChanged)
{
    int dictations = 0;
    ShellHooks hooks;
    hooks.dictationToggle = [&] { ++dictations; };
    makeDelegate(false, hooks).finishLaunching();
    EXPECT_EQ(delegate->hotkeyInstallCount(), 1);
    auto& prefs = delegate->preferences();

    // Picks whichever of the two themes is not in use, so the preference really changes whatever
    // the default is.
    prefs.setThemePreset(prefs.themePreset() == ThemePreset::midnightSlate ? ThemePreset::paperInk
                                                                           : ThemePreset::midnightSlate);
    prefs.persist();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->hotkeyInstallCount(), 1) << "a theme change re-installed the shortcuts";

    // Again a sure change: a key code of 2 becomes 3, and any other becomes 2.
    prefs.setDictationHotkeyKeyCode(prefs.dictationHotkeyKeyCode() == 2 ? 3 : 2);
    prefs.persist();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate->hotkeyInstallCount(), 2);
    EXPECT_EQ(delegate->lastDictationChord(), prefs.dictationHotkeyChord());

    // The toggle chord looks at the keyboard only: with the puck up it shows the panel and
    // leaves the puck shown.
    const HotkeyChord toggle = prefs.hotkeyChord();
    // Goes through the simulated event taps, so the installed shortcut itself is tested and not
    // just its handler.
    const auto press = [&](const HotkeyChord& chord) {
        taps->pressKey({chord.keyCode, chord.modifiers, chord.character});
    };
    FloatingPanelWindow* panel = delegate->panelHost().panel();
    ASSERT_TRUE(panel->isVisible());
    press(toggle);
    EXPECT_FALSE(panel->isVisible());
    // The panel is already hidden by the toggle; this adds the puck, which the next press must
    // leave alone.
    delegate->minimizeToPuck();
    press(toggle);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(delegate->puckHost().window()->isVisible());

    press(prefs.dictationHotkeyChord());
    EXPECT_EQ(dictations, 1);
}

// A fake indicator window that records what the shell does to it.
class RecordingIndicator : public DictationIndicatorHost
{
public:
    bool visible = false;
    bool ignoresMouse = true;
    // A count and not a flag, so that placing the window again while it is already visible shows
    // up.
    int placements = 0;
    [[nodiscard]] bool isVisible() const override { return visible; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse = ignores; }
    void positionAtBottomCenter() override { ++placements; }
    void orderFront() override { visible = true; }
    void orderOut() override { visible = false; }
};

// One `state` lives through all the steps, so each row changes what the row before left and then
// lets the shell reconcile.
TEST_F(AppDelegateTest, IndicatorShowsPassiveWorkAndInteractiveContent)
{
    DictationIndicatorState state;
    ShellHooks hooks;
    hooks.dictationState = [&] { return state; };
    makeDelegate(false, hooks);
    auto host = std::make_unique<RecordingIndicator>();
    // The reference stays good after the move below: the object stays where it is and only its
    // owner changes.
    RecordingIndicator& indicator = *host;
    delegate->setDictationIndicatorHost(std::move(host));

    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool visible;
        bool ignoresMouse;
        // The total so far, not the placements of this step.
        int placements;
        std::optional<QString> key;
    };
    const QString notice = QStringLiteral("5B1A0C44-0000-4000-8000-000000000001");
    // A recording has no key and lets clicks through, even with a notice waiting. Once it is over,
    // the notice takes clicks and is placed, which makes 2. The failure then wins over the notice,
    // which is still set, and makes 3. Hiding places nothing.
    const Step steps[] = {
        {"recording", [&] { state.recording = true; }, true, true, 1, std::nullopt},
        {"level change while recording", [&] {}, true, true, 1, std::nullopt},
        {"a notice during the recording keeps the key", [&] { state.learnedNoticeID = notice; }, true, true, 1, std::nullopt},
        {"recording over: the notice takes clicks", [&] { state.recording = false; }, true, false, 2,
         QStringLiteral("learned:") + notice},
        {"a failure is placed again", [&] { state.failureTitle = QStringLiteral("No speech heard"); }, true, false, 3,
         QStringLiteral("No speech heard")},
        {"nothing left: hidden, clicks pass", [&] {
             state = {};
         }, false, true, 3, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Nothing watches the local state, so each step asks for the update itself.
        delegate->reconcileIndicatorVisibility();
        EXPECT_EQ(indicator.visible, step.visible);
        EXPECT_EQ(indicator.ignoresMouse, step.ignoresMouse);
        EXPECT_EQ(indicator.placements, step.placements);
        EXPECT_EQ(delegate->lastIndicatorContent(), step.key);
    }
}

// Four links go in and one comes out. The upper-case scheme is dropped, and so is "murnavelx",
// although it begins with the right letters.
TEST_F(AppDelegateTest, LinksWithTheSchemeAsWrittenGoToSignIn)
{
    makeDelegate().finishLaunching();
    delegate->openURLs({QStringLiteral("murnavel://auth?oobCode=abc"), QStringLiteral("MURNAVEL://auth?oobCode=abc"),
                        QStringLiteral("https://example.com/"), QStringLiteral("murnavelx://auth")});
    EXPECT_EQ(links, QStringList{QStringLiteral("murnavel://auth?oobCode=abc")});
    // An action name that the delegate does not know is answered with false.
    EXPECT_FALSE(delegate->activateAction(QStringLiteral("format-disk")));
}

TEST_F(AppDelegateTest, UpdateCheckAnswersTheUserInAMessageBox)
{
    makeDelegate();
    delegate->updates().reportCheck(QStringLiteral("You're up to date"),
                                    QStringLiteral("Murnavel 1.0 is the newest version."));
    QMessageBox* box = nullptr;
    // The call hands back no box, so it is looked up among the top-level windows by its object
    // name.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == u"update-check" && window->isVisible())
            box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("You're up to date"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Murnavel 1.0 is the newest version."));
    // The guarded pointer turns null when the box is deleted, which shows that closing it also
    // frees it.
    QPointer<QMessageBox> closed(box);
    box->accept();
    EXPECT_TRUE(spinUntil([&] {
        // A deferred delete is not carried out by ordinary event processing at this loop level, so
        // it is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed.isNull();
    }));

    // What the feed wrote is shown as it stands, never as a link or markup.
    const QString title = QStringLiteral("Murnavel 2.4<a href='https://evil.example'>x</a> is available");
    const QString detail = QStringLiteral("Download it from <a href='https://evil.example'>here</a><img src=x>");
    delegate->updates().reportCheck(title, detail);
    QStringList shown;
    // Collects the non-empty labels of the visible box; labels without text are passed over.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == u"update-check" && window->isVisible())
            for (const QLabel* label : window->findChildren<QLabel*>())
                if (!label->text().isEmpty()) {
                    shown << label->text();
                    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
                    EXPECT_FALSE(label->openExternalLinks() && label->textFormat() != Qt::PlainText);
                }
    // The title and then the detail, tags included, and no other text in the box.
    EXPECT_EQ(shown, (QStringList{title, detail}));
}

TEST_F(AppDelegateTest, InstalledUpdateRelaunchesItsProgramAfterMarkingTheQuitExplicit)
{
    makeDelegate().finishLaunching();
    // Makes sure that the setting which would keep the process alive is on; otherwise the exit
    // below would not show that the explicit mark did its work.
    ASSERT_TRUE(delegate->preferences().keepRunningAfterQuit());
    QuitPolicy::explicitQuitRequested = false;
    delegate->updates().requestRelaunch(QStringLiteral("/home/u/.local/lib/murnavel/current/bin/murnavel"));
    // The path given by the updater reaches the new instance unchanged.
    EXPECT_EQ(relaunchedPrograms, QStringList{QStringLiteral("/home/u/.local/lib/murnavel/current/bin/murnavel")});
    EXPECT_EQ(nameReleases, 1);
    EXPECT_TRUE(QuitPolicy::explicitQuitRequested);
    EXPECT_EQ(exits, QList<int>{0});   // quit for real, not into the background
}

} // namespace

namespace {

// Without a tray the menu-bar menu's Quit lives in the keyboard's options menu, and it quits
// for real even with "Keep running after quitting" on; with a tray the menu leaves it out.
TEST_F(AppDelegateTest, TraylessOptionsMenuCarriesQuit)
{
    makeDelegate().finishLaunching();
    ASSERT_TRUE(delegate->preferences().keepRunningAfterQuit());
    // Builds the options menu anew at each call, so it reflects the tray setting of that moment.
    const auto quitEntry = [&] {
        return MenuEntry::find(KeyboardOptionsMenu(delegate->chromeSession()).entries(), QStringLiteral("Quit Murnavel"));
    };
    EXPECT_FALSE(quitEntry().has_value()) << "a tray shows the Quit";

    delegate->setTrayAvailableForTesting(false);
    const std::optional<MenuEntry> quit = quitEntry();
    ASSERT_TRUE(quit.has_value());
    // Runs the entry's action as a choice in the menu would.
    quit->action();
    // Keeps checking while events are processed, since the exit may come only after the action has
    // returned.
    QTRY_COMPARE(exits, QList<int>{0});
    EXPECT_TRUE(QuitPolicy::explicitQuitRequested);
}

} // namespace
