/*
 * Works the controls of AccessibilityPanelView as a user would and checks what reaches the
 * defaults store, what is applied and what the labels say. The fixture's fake session counts how
 * often dwell and scan settings are applied, and its fake services stand in for the permission
 * request. Stored values are read right after an action, while text that depends on the page's
 * refresh is read after catchUp.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/settings/accessibilitypanelview.h"
#include "settingsfixture.h"

#include <QLabel>

#include <limits>

namespace {

class AccessibilityPageTest : public SettingsFixture
{
protected:
    // Goes from the slider up to its parent and takes the first label found below it, so it
    // depends on the value label being the first one there.
    static QLabel* valueLabel(QWidget* page, const QString& slider)
    {
        return control<QSlider>(page, slider)->parentWidget()->findChild<QLabel*>();
    }
    // Gives null when the control does not sit directly in a HubSettingRow, so a change of layout
    // shows up here first.
    static HubSettingRow* rowOf(QWidget* control) { return qobject_cast<HubSettingRow*>(control->parentWidget()); }
};

TEST_F(AccessibilityPageTest, EachControlStoresAndAppliesWhatItsBindingSays)
{
    auto page = show<AccessibilityPanelView>();
    // The advanced dwell controls start out hidden, so the section is opened before the simulated
    // keys and clicks are sent to them.
    page->setAdvancedDwellExpanded(true);
    // Which of the session's two counters a change must raise. With "nothing" the value is stored,
    // but neither counter may move.
    enum class Applies { dwell, scan, nothing };
    const struct
    {
        // Serves both as the control's object name and as the key in the store. topRight is the
        // one exception, mapped in the loop below.
        QString key;
        std::function<void(QWidget*)> work;
        // A toggle is clicked once, so the expected value is the opposite of its default: false
        // for dwellAutoRevertToLeftClick and dwellAlwaysInPanel, which start switched on, and true
        // for the others.
        QVariant expected;
        Applies applies;
    } cases[] = {
        {u"dwellEnabled"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, true, Applies::dwell},
        {u"dwellScope"_s, [](QWidget* c) { choose(qobject_cast<QComboBox*>(c), u"Screen"_s); }, u"screen"_s, Applies::dwell},
        {u"dwellMilliseconds"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_Home); }, 200.0, Applies::dwell},
        {u"dwellScreenMilliseconds"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_End); }, 8000.0, Applies::dwell},
        {u"dwellAction"_s, [](QWidget* c) { choose(qobject_cast<QComboBox*>(c), u"Right Click"_s); }, u"rightClick"_s, Applies::dwell},
        {u"dwellAutoRevertToLeftClick"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, false, Applies::nothing},
        {u"dwellAlwaysInPanel"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, false, Applies::dwell},
        {u"dwellShowToolbar"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, true, Applies::nothing},
        {u"dwellHideIndicators"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, true, Applies::dwell},
        {u"dwellMovementTolerance"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_End); }, 80.0, Applies::dwell},
        {u"dwellPostActionTolerance"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_Home); }, 0.0, Applies::dwell},
        {u"topRight"_s, [](QWidget* c) { choose(qobject_cast<QComboBox*>(c), u"Toggle Dwell Pause"_s); }, u"togglePause"_s, Applies::dwell},
        {u"scanModeEnabled"_s, [](QWidget* c) { click(qobject_cast<QAbstractButton*>(c)); }, true, Applies::scan},
        {u"scanIntervalMs"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_End); }, 2500.0, Applies::scan},
        {u"scanMaxCycles"_s, [](QWidget* c) { QTest::keyClick(c, Qt::Key_Home); }, 1.0, Applies::scan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // All cases share one page and one session, so the counters keep growing. Each case
        // compares with the values taken just before its own action.
        const int dwell = session.dwellApplies, scan = session.scanApplies;
        c.work(control(page.get(), c.key));
        const QString storedKey = c.key == u"topRight" ? QStringLiteral("dwellCornerTopRight") : c.key;
        EXPECT_EQ(stored(storedKey), c.expected);
        EXPECT_EQ(session.dwellApplies - dwell, c.applies == Applies::dwell ? 1 : 0);
        EXPECT_EQ(session.scanApplies - scan, c.applies == Applies::scan ? 1 : 0);
    }
    // The value is stored at once, but the row's description changes with the page's refresh,
    // which waits for the interval after so many quick changes.
    catchUp();
    EXPECT_EQ(rowOf(control(page.get(), u"dwellScope"_s))->descriptionLabel()->text(),
              QStringLiteral("Keyboard plus click anywhere on screen"));
    // The dash stands for no action in that corner, and is stored as the word "none" rather than
    // as an empty value.
    choose(control<QComboBox>(page.get(), u"topRight"_s), u"—"_s);
    EXPECT_EQ(stored(u"dwellCornerTopRight"_s).toString(), QStringLiteral("none"));
}

TEST_F(AccessibilityPageTest, LabelsShowTheStoredWholeNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QString what;
        std::function<void(UserPreferences&)> set;
        QString slider;
        // A fraction loses its decimals, so 12.5 reads "12 px". A value that is no usable whole
        // number (NaN, infinity or 1e300) shows a dash instead of a converted number.
        QString expected;
    } cases[] = {
        {u"default panel time"_s, [](UserPreferences&) {}, u"dwellMilliseconds"_s, u"650 ms"_s},
        {u"fractional tolerance"_s, [](UserPreferences& p) { p.setDwellMovementTolerance(12.5); }, u"dwellMovementTolerance"_s, u"12 px"_s},
        {u"one pass is still passes"_s, [](UserPreferences& p) { p.setScanMaxCycles(1); }, u"scanMaxCycles"_s, u"1 passes"_s},
        {u"not a number"_s, [nan](UserPreferences& p) { p.setDwellScreenMilliseconds(nan); }, u"dwellScreenMilliseconds"_s, u"—"_s},
        {u"huge"_s, [](UserPreferences& p) { p.setScanIntervalMs(1e300); }, u"scanIntervalMs"_s, u"—"_s},
        {u"negative infinity"_s, [](UserPreferences& p) { p.setScanMaxCycles(-std::numeric_limits<double>::infinity()); },
         u"scanMaxCycles"_s, u"—"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // The preferences carry over from one case to the next, so the default case stands first.
        // The page is built after the setter and therefore shows the value from its first display.
        c.set(session.preferences());
        auto page = show<AccessibilityPanelView>();
        EXPECT_EQ(valueLabel(page.get(), c.slider)->text(), c.expected);
    }
}

TEST_F(AccessibilityPageTest, PermissionRowAndScanShortcutFollowTheirSources)
{
    session.setAccessibilityTrusted(false);
    auto page = show<AccessibilityPanelView>();
    auto* row = page->findChild<HubSettingRow*>(u"accessibility-permission"_s);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Accessibility not granted"));
    // "Open Settings" shows its result: what to change when the switch could not be turned on.
    services.trustFailure = QStringLiteral("Turn on the desktop's assistive technologies setting.");
    click(page->findChild<QAbstractButton*>(u"open-accessibility"_s));
    EXPECT_EQ(services.trustRequests, 1);
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Accessibility not granted"));
    EXPECT_EQ(row->descriptionLabel()->text(), *services.trustFailure);
    // The failure text is still set here, but a granted request wins: title and description both
    // change without a call to catchUp.
    services.grantAnswer = true;
    click(page->findChild<QAbstractButton*>(u"open-accessibility"_s));
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Accessibility enabled"));
    EXPECT_EQ(row->descriptionLabel()->text(), QStringLiteral("Required to type into other apps"));

    // The label is fetched once and read again after the shortcut changes, so the page has to
    // update this same widget.
    QLabel* scan = rowOf(control(page.get(), u"scanModeEnabled"_s))->descriptionLabel();
    EXPECT_EQ(scan->text(), QStringLiteral("Step through keys with Ctrl+Alt+J"));
    session.bindings().scanSelectChordBinding().set(HotkeyChord{49, 0x80000, u" "_s, -1});
    catchUp();
    EXPECT_EQ(scan->text(), QStringLiteral("Step through keys with Alt+Space"));
}

TEST_F(AccessibilityPageTest, AdvancedDwellStartsClosedEachTime)
{
    auto page = show<AccessibilityPanelView>();
    EXPECT_FALSE(control(page.get(), u"dwellMovementTolerance"_s)->isVisibleTo(page.get()));
    page->setAdvancedDwellExpanded(true);
    EXPECT_TRUE(control(page.get(), u"dwellMovementTolerance"_s)->isVisibleTo(page.get()));
    // The first page is still open and expanded. A second page on the same session starts closed,
    // so the state belongs to each page and is not shared through the preferences.
    EXPECT_FALSE(show<AccessibilityPanelView>()->advancedDwellExpanded());
}

} // namespace
