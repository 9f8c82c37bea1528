/*
 * Works the controls of AppearancePanelView and checks the stored theme, colour, size and dimming
 * values together with the labels and the enabled state that follow from them. The theme cards and
 * the premium switch act on the same two settings, so the first test goes through them in one long
 * sequence on one page. The tests of labels and ranges are tables, one building a new page for
 * each row and the other reusing a single page.
 */
#include "hub/kit/hubcontrols.h"
#include "hub/settings/appearancepanelview.h"
#include "settingsfixture.h"

#include <QLabel>

#include <limits>

namespace {

class AppearancePageTest : public SettingsFixture
{
protected:
    // Relies on the value label being the first label below the slider's parent widget.
    static QLabel* valueLabel(QWidget* page, const QString& slider)
    {
        return control<QSlider>(page, slider)->parentWidget()->findChild<QLabel*>();
    }
};

TEST_F(AppearancePageTest, ThemeCardsTurnPremiumOnEvenWhenAlreadySelected)
{
    auto page = show<AppearancePanelView>();
    // The test means something only if premium starts switched off, so it stops here otherwise.
    ASSERT_FALSE(session.preferences().luxuryThemeEnabled());
    click(page->themeCard(ThemePreset::paperInk));   // the selected card, tapped again
    // The preset does not change with this click, so a page that reacted only to a new preset
    // would leave premium off.
    EXPECT_TRUE(stored(u"luxuryThemeEnabled"_s).toBool());
    EXPECT_EQ(stored(u"themePreset"_s).toString(), QStringLiteral("paperInk"));
    EXPECT_EQ(control<HubToggle>(page.get(), u"luxuryThemeEnabled"_s)->isChecked(), true);
    EXPECT_FALSE(page->customColorEditor()->isVisibleTo(page.get()));

    click(page->themeCard(ThemePreset::custom));
    EXPECT_EQ(stored(u"themePreset"_s).toString(), QStringLiteral("custom"));
    EXPECT_TRUE(page->customColorEditor()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->themeCard(ThemePreset::custom)->isChecked());

    // Premium off while Custom leaves for Paper & Ink; on again keeps Paper & Ink.
    page->setAdvancedExpanded(true);
    auto* premium = control<HubToggle>(page.get(), u"luxuryThemeEnabled"_s);
    click(premium);
    catchUp();
    // Switching premium off while Custom is active changes the preset as well: the store goes to
    // paperInk and the colour editor disappears.
    EXPECT_EQ(stored(u"themePreset"_s).toString(), QStringLiteral("paperInk"));
    EXPECT_FALSE(page->customColorEditor()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->themeCard(ThemePreset::paperInk)->isChecked());
    click(premium);
    // Custom was given up, not remembered, so switching premium on again does not bring it back.
    EXPECT_EQ(stored(u"themePreset"_s).toString(), QStringLiteral("paperInk"));
    EXPECT_TRUE(stored(u"luxuryThemeEnabled"_s).toBool());
}

TEST_F(AppearancePageTest, ColourWellsStoreTheirHex)
{
    // Set before the page is built, so that it opens with the Custom colours already in use.
    session.preferences().setThemePreset(ThemePreset::custom);
    auto page = show<AppearancePanelView>();
    control<SettingsColorWell>(page.get(), u"color-accent"_s)->choose(QColor::fromRgbF(1.0, 0.5, 0.0));
    // The colour is stored as one number with red in the highest byte: 1.0 gives FF, 0.5 of 255 is
    // 127.5 and comes out as 128 or 80 in hex, and 0.0 gives 00.
    EXPECT_EQ(stored(u"customAccentHex"_s).toLongLong(), 0xFF8000);
}

TEST_F(AppearancePageTest, ValueLabels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QString what;
        std::function<void(UserPreferences&)> set;
        QString slider;
        // Values are cut, not rounded: 0.29 times 100 is slightly below 29 in floating point and
        // reads 28%, and 60.9 reads 60pt. Values that are not finite show a dash.
        QString expected;
    } cases[] = {
        {u"default scale"_s, [](UserPreferences&) {}, u"themeFontScale"_s, u"1.10×"_s},
        {u"default opacity"_s, [](UserPreferences&) {}, u"panelOpacity"_s, u"100%"_s},
        {u"default puck"_s, [](UserPreferences&) {}, u"puckSize"_s, u"60pt"_s},
        {u"default keyboard dim"_s, [](UserPreferences&) {}, u"panelIdleDimOpacity"_s, u"72%"_s},
        {u"default puck dim"_s, [](UserPreferences&) {}, u"puckIdleDimOpacity"_s, u"45%"_s},
        {u"0.29 truncates"_s, [](UserPreferences& p) { p.setPanelOpacity(0.29); }, u"panelOpacity"_s, u"28%"_s},
        {u"fractional puck"_s, [](UserPreferences& p) { p.setPuckSize(60.9); }, u"puckSize"_s, u"60pt"_s},
        {u"not a number"_s, [nan](UserPreferences& p) { p.setPanelOpacity(nan); }, u"panelOpacity"_s, u"—"_s},
        {u"infinite size"_s, [inf](UserPreferences& p) { p.setPuckSize(inf); }, u"puckSize"_s, u"—"_s},
        {u"infinite scale"_s, [inf](UserPreferences& p) { p.setThemeFontScale(-inf); }, u"themeFontScale"_s, u"—"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // Changes stay in the session for later rows, so the rows for default values must come
        // before those that set panelOpacity, puckSize or themeFontScale.
        c.set(session.preferences());
        auto page = show<AppearancePanelView>();
        EXPECT_EQ(valueLabel(page.get(), c.slider)->text(), c.expected);
    }
}

TEST_F(AppearancePageTest, SlidersStoreWithinTheirRanges)
{
    auto page = show<AppearancePanelView>();
    const struct
    {
        QString slider;
        bool toMaximum;
        // The lowest opacity is 0.05, so no slider in this table can make the panel or the puck
        // vanish completely.
        double expected;
    } cases[] = {
        {u"panelOpacity"_s, false, 0.05},      {u"panelOpacity"_s, true, 1.0},       {u"panelIdleDimOpacity"_s, false, 0.05},
        {u"puckIdleDimOpacity"_s, false, 0.05}, {u"themeFontScale"_s, true, 1.4},    {u"puckSize"_s, false, 44},
        {u"puckSize"_s, true, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.slider + (c.toMaximum ? u" max"_s : u" min"_s)).toStdString());
        auto* slider = control<QSlider>(page.get(), c.slider);
        // Home and End jump to the ends of the range. For panelOpacity the minimum comes first: it
        // starts at 100%, so End alone would not move the slider.
        QTest::keyClick(slider, c.toMaximum ? Qt::Key_End : Qt::Key_Home);
        EXPECT_DOUBLE_EQ(stored(c.slider).toDouble(), c.expected);
    }
    // The clamp of the binding holds whatever the control reports.
    session.bindings().panelOpacityBinding().set(3.0);
    EXPECT_DOUBLE_EQ(stored(u"panelOpacity"_s).toDouble(), 1.0);
}

TEST_F(AppearancePageTest, DimmingSwitchesDisableTheirControlsOnly)
{
    auto page = show<AppearancePanelView>();
    click(control<HubToggle>(page.get(), u"panelIdleDimmingEnabled"_s));
    EXPECT_FALSE(stored(u"panelIdleDimmingEnabled"_s).toBool());
    // Switching off keyboard dimming disables its own slider and the gradual fade switch, while
    // the puck's slider stays usable. This first change after a quiet spell shows without catchUp.
    EXPECT_FALSE(control<QSlider>(page.get(), u"panelIdleDimOpacity"_s)->isEnabled());
    EXPECT_FALSE(control<HubToggle>(page.get(), u"idleDimGradualFadeEnabled"_s)->isEnabled());
    EXPECT_TRUE(control<QSlider>(page.get(), u"puckIdleDimOpacity"_s)->isEnabled());
    // A disabled slider keeps its value and its label, so the 72% is still there when dimming is
    // switched on again.
    EXPECT_EQ(valueLabel(page.get(), u"panelIdleDimOpacity"_s)->text(), QStringLiteral("72%"));
    click(control<HubToggle>(page.get(), u"puckIdleDimmingEnabled"_s));
    // The second change falls within the refresh interval of the first, so the clock has to move
    // before the puck's slider shows as disabled.
    catchUp();
    EXPECT_FALSE(control<QSlider>(page.get(), u"puckIdleDimOpacity"_s)->isEnabled());
    choose(control<QComboBox>(page.get(), u"keyboardTypeface"_s), u"Serif"_s);
    // The menu label and the stored name differ: "Serif" is kept as "newYork", so the label must
    // not be used as the stored value.
    EXPECT_EQ(stored(u"keyboardTypeface"_s).toString(), QStringLiteral("newYork"));
}

TEST_F(AppearancePageTest, AdvancedStartsClosed)
{
    auto page = show<AppearancePanelView>();
    EXPECT_FALSE(page->advancedExpanded());
    EXPECT_FALSE(control<HubToggle>(page.get(), u"luxuryThemeEnabled"_s)->isVisibleTo(page.get()));
    page->setAdvancedExpanded(true);
    EXPECT_TRUE(control<HubToggle>(page.get(), u"luxuryThemeEnabled"_s)->isVisibleTo(page.get()));
    // A second page starts closed while the first is still expanded, so the state lives in the
    // page and not in the preferences.
    EXPECT_FALSE(show<AppearancePanelView>()->advancedExpanded());
}

} // namespace
