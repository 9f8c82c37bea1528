// Switch scanning on the controller: the surface it builds from the window's contents, what a
// selection does in the focused field and the application, and the highlights the views ask.

#include "dwell/scancontroller.h"
#include "dwell/scansurface.h"
#include "inputfixture.h"
#include "panels/custompanelstore.h"
#include "panels/floatingpanelscoordinator.h"
#include "platform/service.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/userpreferences.h"
#include "typing/murnavelnotifications.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Phase = ScanController::Phase;

namespace {

// Writes n as twelve hexadecimal digits padded with zeros, so idOf(10) ends in "00000000000a". Ids
// are the same on every call, which lets tests name a panel or key without looking it up.
QUuid idOf(int n) { return QUuid::fromString(u"E0000000-0000-4000-8000-%1"_s.arg(n, 12, 16, QLatin1Char('0'))); }

// Builds a key that fills one grid cell at column x and row y and types the text. Keys with the
// same y end up in one scan group.
PanelButton textKey(int n, qint64 x, qint64 y, const QString& text)
{
    PanelButton b;
    b.id = idOf(n);
    b.frame = {x, y, 1, 1};
    b.action = PanelActions::EnterText{text};
    return b;
}

// The strip with one key (1) and floating panels A (10, keys 11 and 12 in one row), B (20,
// key 21) and C (30, not listed).
PanelCollection sampleCollection()
{
    // Starts from the default strip and swaps only its keys, so it is still recognised as the
    // strip and not as a floating panel.
    CustomPanel strip = CustomPanel::defaultKeyboardStrip();
    strip.buttons = {textKey(1, 0, 0, u"strip "_s)};
    CustomPanel a;
    a.id = idOf(10);
    a.name = u"A"_s;
    a.buttons = {textKey(11, 0, 0, u"hi "_s), textKey(12, 1, 0, u"yo "_s)};
    CustomPanel b;
    b.id = idOf(20);
    b.name = u"B"_s;
    b.buttons = {textKey(21, 0, 0, u"b "_s)};
    CustomPanel c;
    c.id = idOf(30);
    c.name = u"C"_s;
    c.showInList = false;
    // The order matters: tests below reach A and B as panels[1] and panels[2], and remove A by
    // index 1.
    return PanelCollection{PanelCollection::currentVersion, {strip, a, b, c}};
}

ScanTarget control(const FloatingControl& c) { return ScanTarget::floatingControl(c); }

// Builds its own controller with a panel store and a dictation hook. Tests get it through sc() and
// may reset m_controller to start over with a new one.
class ScanningTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // The store belongs to the fixture, and controllers only borrow it, so the panels outlast
        // a controller reset.
        store = std::make_unique<CustomPanelStore>(testplatform::dataPath() + u"/custom-panels.json"_s);
        store->setCollection(sampleCollection());
    }
    void TearDown() override
    {
        // The controller goes first, because it holds plain pointers to the store and to services
        // of the base fixture.
        m_controller.reset();
        InputTest::TearDown();
    }

    // Creates the controller on first use and returns the same one until m_controller is reset.
    // The services passed with get() stay owned by the fixture and must outlive it.
    MurnavelController& sc()
    {
        if (!m_controller) {
            MurnavelController::Services services;
            services.target = desktopTarget;
            services.reader = reader.get();
            services.predictions = predictions;
            services.usage = usage.get();
            services.vocabulary = vocabulary.get();
            services.inserts = inserts.get();
            services.customPanels = store.get();
            // Pauses are written down instead of waited for, so pasting takes no real time.
            services.pause = [this](std::chrono::milliseconds ms) { pauses.append(ms); };
            m_controller = std::make_unique<MurnavelController>(std::move(services));
            m_controller->setInputServices({writer, rules, nullptr, nullptr});
            // Set here and not in SetUp, so that each newly built controller has the hook.
            m_controller->scanDictationToggle = [this] { ++dictationToggles; };
        }
        return *m_controller;
    }

    // Lets the rebuilds that follow a change run.
    static void settle() { QCoreApplication::processEvents(); }

    void scanModeOn(double intervalMs = 1000)
    {
        // The interval is set before scan mode is turned on, since a running scan takes up a new
        // interval only at its next restart.
        sc().preferences().setScanIntervalMs(intervalMs);
        sc().preferences().setScanModeEnabled(true);
        sc().applyScanPreferences();
        settle();
    }

    // The layout row and column of a key id ("q.h") in the active layout.
    std::pair<qint64, qint64> keyPosition(const QString& id)
    {
        // Looks the key up in the active layout instead of fixing its place, so the tests do not
        // depend on how the rows are arranged.
        const auto rows = sc().preferences().activeLayout()->rows();
        for (qint64 r = 0; r < rows.size(); ++r)
            for (qint64 c = 0; c < rows[r].size(); ++c)
                if (rows[r][c].id == id)
                    return {r, c};
        // Records a failure but does not stop the test, so callers check the returned position
        // with an ASSERT before relying on it.
        ADD_FAILURE() << "no key " << id.toStdString();
        return {-1, -1};
    }

    std::unique_ptr<CustomPanelStore> store;
    // Counts calls of the dictation hook. It outlives a controller reset, so a test with several
    // cases has to clear it itself.
    int dictationToggles = 0;
};

// Activates targets directly, without a running scan, and checks the field, the posted
// notifications and the dictation hook for each. Targets that do not exist must change none of the
// three.
TEST_F(ScanningTest, SelectionsReachTheFieldAndTheNotifications)
{
    const auto [qRow, qColumn] = keyPosition(u"q.q"_s);
    ASSERT_GE(qRow, 0);
    // Puts the correction "hell" in front of the published words: chip 0 is "hell", chip 1 is
    // "hello" and chip 2 is "help". Index 9 is therefore past the row.
    predictions->corrections = {{u"hel"_s, u"hell"_s, 1}};
    predictions->tail = u"Say hel"_s;   // mid-sentence: the chips stay lower case
    predictions->midWord = true;
    struct Case
    {
        const char* name;
        ScanTarget target;
        QString fieldAfter;
        QStringList notifications;
        int dictationToggles = 0;
    };
    // Indexes out of range are tried on both sides, column 99 and row -1, and must be ignored. The
    // custom key adds its own "hi " after "Say hel".
    const QList<Case> cases{
        {"a correction chip goes in as a correction", ScanTarget::suggestion(0), u"Say hell"_s},
        {"a word chip goes in as it is shown", ScanTarget::suggestion(1), u"Say hello"_s},
        {"a chip past the row does nothing", ScanTarget::suggestion(9), u"Say hel"_s},
        {"a key of the layout taps it", ScanTarget::key(qRow, qColumn), u"Say helq"_s},
        {"a key outside the layout does nothing", ScanTarget::key(qRow, 99), u"Say hel"_s},
        {"a row outside the layout does nothing", ScanTarget::key(-1, 0), u"Say hel"_s},
        {"the emoji chip asks for the picker", ScanTarget::toolbar(u"ai-emoji"_s), u"Say hel"_s,
         {MurnavelNotification::toggleEmojiPicker()}},
        {"the dictation chip runs the chip's toggle", ScanTarget::toolbar(u"ai-dictate"_s), u"Say hel"_s, {}, 1},
        {"an unknown toolbar chip does nothing", ScanTarget::toolbar(u"ai-rewrite"_s), u"Say hel"_s},
        {"a custom key runs its action", ScanTarget::customKey(idOf(11)), u"Say helhi "_s},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // A new controller and a new field for each case, so that text typed by one case cannot
        // affect the next.
        m_controller.reset();
        auto field = focusedField(u"Say hel"_s);
        auto& c = sc();
        // Predictions are asked for first and published afterwards, so the words answer the
        // request made for this field.
        c.refreshPredictionsNow();
        predictions->publish({u"hello"_s, u"help"_s});
        settle();
        QStringList posted;
        // The notification center is shared by the whole process. The lambda refers to a local
        // list, so the connection is cut before that list goes out of scope.
        const auto watch = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &c,
                                            [&](const QString& name) { posted << name; });
        dictationToggles = 0;
        c.activateScanTarget(t.target, c.preferences().activeLayout()->rows());
        QObject::disconnect(watch);
        // Both sides are trimmed, so a space left after an accepted chip is not part of what is
        // checked here.
        EXPECT_EQ(field->value().value_or(QString()).trimmed(), t.fieldAfter.trimmed());
        EXPECT_EQ(posted, t.notifications);
        EXPECT_EQ(dictationToggles, t.dictationToggles);
    }
}

// Follows one path through the floating pages, each step starting from the stack the last one
// left.
TEST_F(ScanningTest, SelectionsMoveThroughTheFloatingPagesAndEscapeStops)
{
    auto& c = sc();
    auto& panels = c.floatingPanels();
    const auto rows = c.preferences().activeLayout()->rows();
    // Returns the stack anew at each call, so every check sees the state after the latest
    // selection.
    const auto stack = [&] { return panels.navigator().stack; };
    const PanelNavigator::Route list = PanelNavigator::List{};

    c.activateScanTarget(ScanTarget::toolbar(u"ai-panels"_s), rows);
    EXPECT_EQ(stack(), QList<PanelNavigator::Route>{list}) << "two listed panels: the list";
    c.activateScanTarget(control(FloatingControl::openPanel(idOf(10))), rows);
    EXPECT_EQ(stack(), (QList<PanelNavigator::Route>{list, idOf(10)}));
    c.activateScanTarget(control(FloatingControl::openPanel(idOf(99))), rows);
    EXPECT_EQ(stack().size(), 2) << "a missing panel opens nothing";
    // Back removes the top page only: from panel A it returns to the list.
    c.activateScanTarget(control(FloatingControl::back()), rows);
    EXPECT_EQ(stack(), QList<PanelNavigator::Route>{list});
    c.activateScanTarget(control(FloatingControl::keyboard()), rows);
    EXPECT_TRUE(stack().isEmpty());
    // Back with no page open must be harmless and leave the stack empty.
    c.activateScanTarget(control(FloatingControl::back()), rows);
    EXPECT_TRUE(stack().isEmpty());

    scanModeOn();
    // The scan has to be running before the escape, or the idle phase checked afterwards would
    // prove nothing.
    ASSERT_NE(c.scan().phase(), Phase::idle);
    c.activateScanTarget(ScanTarget::escape(), rows);
    EXPECT_EQ(c.scan().phase(), Phase::idle);
    EXPECT_FALSE(c.scan().isStepping());
}

TEST_F(ScanningTest, TheSurfaceFollowsChipsPanelsAndTheSettings)
{
    focusedField(u"Say hel"_s);
    auto& c = sc();
    const qint64 layoutRows = c.preferences().activeLayout()->rows().size();

    // No chips: the toolbar is group 1; the key rows follow; the strip's one row last.
    EXPECT_EQ(c.scanSurface().suggestionGroup, std::nullopt);
    // With no chips there is no group for them, and the toolbar moves up to 1.
    EXPECT_EQ(c.scanSurface().toolbarGroup, 1);
    EXPECT_EQ(c.scanSurface().keyRowGroups.size(), layoutRows);
    EXPECT_EQ(c.scanSurface().groups.last(), QList<ScanTarget>{ScanTarget::customKey(idOf(1))});

    // Publishing alone does not change the surface yet. The rebuild is queued, so several changes
    // in one turn can share it, and settle() lets it run.
    predictions->publish({u"hello"_s, u"help"_s, u"helm"_s});
    EXPECT_EQ(c.scanSurface().suggestionGroup, std::nullopt) << "rebuilt a turn later";
    settle();
    // The chips now take group 1 and push the toolbar to 2, which is why the checks below look
    // into groups[2].
    EXPECT_EQ(c.scanSurface().suggestionGroup, 1);
    EXPECT_EQ(c.scanSurface().groups[1].size(), 3);

    // The panels chip joins only with the button on and a listed panel.
    EXPECT_FALSE(c.scanSurface().groups[2].contains(ScanTarget::toolbar(u"ai-panels"_s)));
    c.preferences().setShowPanelsButton(true);
    settle();
    EXPECT_TRUE(c.scanSurface().groups[2].contains(ScanTarget::toolbar(u"ai-panels"_s)));
    // A and B are hidden, and C was not listed to begin with, so no listed panel is left. The
    // button preference is still on, yet the chip goes.
    PanelCollection unlisted = sampleCollection();
    unlisted.panels[1].showInList = false;
    unlisted.panels[2].showInList = false;
    store->setCollection(unlisted);
    settle();
    EXPECT_FALSE(c.scanSurface().groups[2].contains(ScanTarget::toolbar(u"ai-panels"_s)));

    // An open page replaces the keys and the strip.
    store->setCollection(sampleCollection());
    ASSERT_TRUE(c.floatingPanels().open(idOf(10)));
    settle();
    EXPECT_TRUE(c.scanSurface().keyRowGroups.isEmpty());
    // Groups 0 to 2 come first, with the chips in 1 and the toolbar in 2. The page follows: its
    // header, then its keys by row. A was opened directly and not from the list, so the header has
    // no back control.
    EXPECT_EQ(c.scanSurface().groups.mid(3),
              (QList<QList<ScanTarget>>{{control(FloatingControl::keyboard())},
                                        {ScanTarget::customKey(idOf(11)), ScanTarget::customKey(idOf(12))}}));
    // A deleted panel leaves the page: the coordinator prunes it before the rebuild.
    PanelCollection withoutA = sampleCollection();
    // Index 1 is A, the panel whose page is open.
    withoutA.panels.removeAt(1);
    store->setCollection(withoutA);
    settle();
    EXPECT_TRUE(c.floatingPanels().navigator().stack.isEmpty());
    // With the page gone, the layout's key rows are back on the surface.
    EXPECT_EQ(c.scanSurface().keyRowGroups.size(), layoutRows);
}

// Calls the static function with hand-made route stacks, so no controller or store is involved.
TEST_F(ScanningTest, FloatingGroupsFollowTheRouteStack)
{
    const PanelCollection collection = sampleCollection();
    const auto groups = [&](QList<PanelNavigator::Route> stack) {
        PanelNavigator navigator;
        navigator.stack = std::move(stack);
        return MurnavelController::floatingScanGroups(navigator, collection);
    };
    using Groups = QList<QList<ScanTarget>>;
    // The header offers back only if there is a page underneath: one route gives keyboard alone,
    // two routes give back and keyboard.
    const QList<ScanTarget> keyboardOnly{control(FloatingControl::keyboard())};
    const QList<ScanTarget> backAndKeyboard{control(FloatingControl::back()), control(FloatingControl::keyboard())};
    const PanelNavigator::Route list = PanelNavigator::List{};

    // With no page open there is no header either.
    EXPECT_EQ(groups({}), Groups{});
    // Listed floating panels only: not the strip, not C.
    EXPECT_EQ(groups({list}), (Groups{keyboardOnly,
                                      {control(FloatingControl::openPanel(idOf(10))),
                                       control(FloatingControl::openPanel(idOf(20)))}}));
    EXPECT_EQ(groups({list, idOf(10)}),
              (Groups{backAndKeyboard, {ScanTarget::customKey(idOf(11)), ScanTarget::customKey(idOf(12))}}));
    EXPECT_EQ(groups({idOf(30)}), Groups{keyboardOnly}) << "a panel without keys: the header alone";
    EXPECT_EQ(groups({list, idOf(99)}), Groups{backAndKeyboard}) << "a vanished panel: the header alone";
    // An empty collection leaves the list without entries. The header stands alone and no empty
    // group is added, which the scan would otherwise stop on.
    PanelCollection none;
    PanelNavigator navigator;
    navigator.stack = {list};
    EXPECT_EQ(MurnavelController::floatingScanGroups(navigator, none), Groups{keyboardOnly});
}

// Covers both sides: an equal surface keeps the scan's place and its timer, and a different one
// sends it back to the first group.
TEST_F(ScanningTest, AChangedSurfaceSendsTheScanBackAndAnEqualOneDoesNot)
{
    focusedField(u"Say hel"_s);
    auto& c = sc();
    scanModeOn();
    ASSERT_EQ(c.scan().phase(), Phase::row);
    // Two full intervals of 1000 ms move the highlight from group 0 to group 2.
    advance(1000ms);
    advance(1000ms);
    ASSERT_EQ(c.scan().rowIndex(), 2);

    // The rebuild produces the same groups as before, so it must not count as a change.
    c.rebuildScanSurface();
    predictions->publish({});   // the same empty row
    settle();
    EXPECT_EQ(c.scan().rowIndex(), 2);
    advance(1000ms);
    EXPECT_EQ(c.scan().rowIndex(), 3) << "the timer ran on";

    // The first chip adds a group at 1 and shifts those after it. Keeping index 3 would put the
    // highlight on a different group without the user noticing.
    predictions->publish({u"hello"_s});
    settle();
    EXPECT_EQ(c.scan().phase(), Phase::row);
    EXPECT_EQ(c.scan().rowIndex(), 0);
    // The scan must also learn the new number of groups, or it would wrap around too early.
    EXPECT_EQ(c.scan().rowCount, qint64(c.scanSurface().groups.size()));
}

TEST_F(ScanningTest, HighlightsAnswerOnlyWhileScanModeIsOn)
{
    focusedField(u"Say hel"_s);
    auto& c = sc();
    predictions->publish({u"hello"_s, u"help"_s});
    settle();
    const ScanSurface& surface = c.scanSurface();
    const auto [hRow, hColumn] = keyPosition(u"a.h"_s);
    // Each layout row maps to its group on the surface, or to nothing. A missing one becomes -1
    // here and fails the check below.
    const qint64 hGroup = surface.keyRowGroups.value(hRow).value_or(-1);
    ASSERT_GT(hGroup, 0);

    // Scan mode off: the scan controller may run (started by hand) but nothing is lit.
    c.scan().start();
    advance(1000ms);
    // Confirms that the scan itself stands on the chips, so the unlit answer that follows comes
    // from the preference being off.
    ASSERT_TRUE(c.scan().isHighlighted(1, 0));
    EXPECT_FALSE(c.isScanHighlightedSuggestion(0));
    // Goes into the group to its single chips, where nothing may be lit either.
    c.scan().selectPressed();
    EXPECT_FALSE(c.isScanHighlightedSuggestion(0));
    // Stopped here so that turning on scan mode starts a new scan from the first group.
    c.scan().stop();

    scanModeOn();
    // Steps one interval at a time and wraps around if needed. It ends only when the group is
    // reached, so the scan must be running and the group must exist.
    const auto stepTo = [&](qint64 group) {
        while (c.scan().rowIndex() != group)
            advance(1000ms);
    };
    stepTo(1);
    // While groups are being stepped through, the whole group is lit, so the second chip answers
    // as well as the first.
    EXPECT_TRUE(c.isScanHighlightedSuggestion(1));
    EXPECT_FALSE(c.isScanHighlighted(hRow, hColumn));
    stepTo(2);
    EXPECT_TRUE(c.isScanHighlighted(u"ai-emoji"_s));
    EXPECT_FALSE(c.isScanHighlighted(u"ai-panels"_s)) << "not on the surface";
    stepTo(hGroup);
    EXPECT_TRUE(c.isScanHighlighted(hRow, 0)) << "the whole row";
    EXPECT_FALSE(c.isScanHighlighted(hRow + 1, 0));
    // Rows outside the layout must answer no, on either side of its range.
    EXPECT_FALSE(c.isScanHighlighted(-1, 0));
    EXPECT_FALSE(c.isScanHighlighted(99, 0));
    // Enters the row. From here on one key is lit at a time, so column 0 goes dark once the scan
    // reaches the h.
    c.scan().selectPressed();
    while (c.scan().columnIndex() != hColumn)
        advance(1000ms);
    EXPECT_TRUE(c.isScanHighlighted(hRow, hColumn));
    EXPECT_FALSE(c.isScanHighlighted(hRow, 0));
    c.scan().selectPressed();   // types the h
    // The field held "Say hel" and the h was added, so the last four characters are "helh".
    EXPECT_EQ(c.localPredictionContextText().right(4), u"helh"_s);

    // Read again after typing, since the number of groups may have changed. The strip is the last
    // group because no floating page is open.
    const qint64 stripGroup = c.scanSurface().groups.size() - 1;
    stepTo(stripGroup);
    EXPECT_TRUE(c.isScanHighlightedCustomKey(idOf(1)));
    EXPECT_FALSE(c.isScanHighlightedCustomKey(idOf(11))) << "not on the surface";
    EXPECT_FALSE(c.isScanHighlighted(FloatingControl::keyboard()));

    // The preference alone puts out the highlights at once; the scan itself goes idle only when
    // the preferences are applied.
    c.preferences().setScanModeEnabled(false);
    EXPECT_FALSE(c.isScanHighlightedCustomKey(idOf(1)));
    c.applyScanPreferences();
    EXPECT_EQ(c.scan().phase(), Phase::idle);
}

// Checks that settings can be applied at any time: the cycle limit takes effect straight away,
// while the interval does not disturb a step under way.
TEST_F(ScanningTest, ScanSettingsApplyWithoutMovingARunningScan)
{
    auto& c = sc();
    c.preferences().setScanMaxCycles(2.9);
    c.preferences().setScanIntervalMs(400);
    c.applyScanPreferences();
    // The setting is a fraction, and its decimals are dropped: 2.9 becomes 2, not 3.
    EXPECT_EQ(c.scan().maxCycles, 2);
    EXPECT_EQ(c.scan().phase(), Phase::idle) << "scan mode is off";

    scanModeOn(400);
    advance(400ms);
    ASSERT_EQ(c.scan().rowIndex(), 1);
    // Doubles the interval in the middle of a scan. Applying it must neither restart the scan nor
    // change the length of the current step.
    c.preferences().setScanIntervalMs(800);
    c.applyScanPreferences();
    EXPECT_EQ(c.scan().rowIndex(), 1) << "turning on what is on does not move the highlight";
    EXPECT_EQ(c.scan().currentStep(), 400ms) << "the new interval waits for the next restart";
    // Rounding goes towards zero, so -3.5 gives -3 where rounding down would give -4, and 0.4
    // gives 0. Negative values are passed on and not raised to 0.
    for (const auto& [setting, cycles] : {std::pair{-3.5, qint64(-3)}, {0.4, 0}, {7.0, 7}}) {
        c.preferences().setScanMaxCycles(setting);
        c.applyScanPreferences();
        EXPECT_EQ(c.scan().maxCycles, cycles);
    }
}

} // namespace
