/*
 * Checks that setting a value through a binding changes the preference, stores it and triggers the
 * expected side effects in order. A test typically builds a recording session, asks a
 * SettingsBindings over it for one binding, calls set, and compares the preference in memory, the
 * stored value or the list of events. The session's preferences and its event log use the same
 * testplatform defaults, which is how an event can show whether the value had been stored yet.
 * Those defaults outlive a single session, so the table of side effects resets them before each
 * case.
 */
#include "settings/settingsbindings.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

namespace {

// Records what the bindings reach, each event with the stored value of `watchedKey` at that
// moment, so that the order of write, persist, side effect and announce shows.
class RecordingSession final : public SettingsBindings::Session
{
public:
    // The key is fixed for the life of the session, so a test that writes several settings has to
    // choose which one its events show.
    explicit RecordingSession(QString watchedKey) : m_key(std::move(watchedKey)) {}

    UserPreferences& preferences() override { return prefs; }
    void applyDwellPreferences() override { record(QStringLiteral("dwell")); }
    void applyScanPreferences() override { record(QStringLiteral("scan")); }
    bool isKeyboardPanelVisible() override { return panelVisible; }
    void cancelPredictionRefresh() override { record(QStringLiteral("cancel")); }
    void runPredictionRefresh() override { record(QStringLiteral("refresh")); }
    void announceChange() override { record(QStringLiteral("announce")); }

    // Reads the defaults at the moment of the call, not the preference in memory. A key with
    // nothing stored gives an empty string, so "write(1)=" means the persist had not happened yet,
    // while "dwell=true" means it had.
    void record(const QString& what)
    {
        events.append(what + u'=' + testplatform::defaults().object(m_key).toString());
    }

    // Must sit on the same defaults that record() reads, or the events would not show what the
    // bindings persist.
    UserPreferences prefs{testplatform::defaults()};
    bool panelVisible = true;
    QStringList events;

private:
    QString m_key;
};

} // namespace

TEST(SettingsBindings, SetWritesPersistsAppliesThenAnnounces)
{
    RecordingSession session(QStringLiteral("dwellEnabled"));
    // None of the session's callbacks reports the write itself, so the preference's change signal
    // is recorded instead. arg() formats the bool as a number, hence "write(1)" for true.
    QObject::connect(&session.prefs, &UserPreferences::dwellEnabledChanged, [&](bool v) {
        session.record(QStringLiteral("write(%1)").arg(v));
    });
    // The SettingsBindings is a temporary, gone before get and set run, so a binding must not
    // depend on the object that made it.
    const auto binding = SettingsBindings(session).dwellEnabledBinding();
    EXPECT_FALSE(binding.get());
    binding.set(true);
    // Written before anything is stored; stored before the dwell controller hears; announced last.
    EXPECT_EQ(session.events, (QStringList{QStringLiteral("write(1)="), QStringLiteral("dwell=true"),
                                           QStringLiteral("announce=true")}));
    EXPECT_TRUE(binding.get());
}

TEST(SettingsBindings, SideEffectsAndAnnouncementsPerBinding)
{
    // Each row gives the stored key to watch, the call to make and the complete list of events, so
    // an extra callback fails the case just as a missing one does.
    const struct {
        const char* name;
        const char* key;
        std::function<void(const SettingsBindings&)> set;
        QStringList events;
    } cases[] = {
        {"scan mode", "scanModeEnabled", [](const auto& b) { b.scanModeBinding().set(true); },
         {QStringLiteral("scan=true"), QStringLiteral("announce=true")}},
        {"dwell corner", "dwellCornerTopLeft",
         [](const auto& b) { b.dwellCornerBinding(DwellCorner::topLeft).set(DwellCornerAction::togglePause); },
         {QStringLiteral("dwell=togglePause"), QStringLiteral("announce=togglePause")}},
        {"panels button: no announce", "showPanelsButton",
         [](const auto& b) { b.showPanelsButtonBinding().set(false); }, {}},
        {"plain binding", "themePreset",
         [](const auto& b) {
             b.prefBinding(&UserPreferences::themePreset, &UserPreferences::setThemePreset).set(ThemePreset::boldPop);
         },
         {QStringLiteral("announce=boldPop")}},
        {"enrichment while shown", "foundationNextWordEnrichmentEnabled",
         [](const auto& b) { b.foundationNextWordEnrichmentBinding().set(true); },
         {QStringLiteral("cancel=true"), QStringLiteral("refresh=true"), QStringLiteral("announce=true")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the session because the session's preferences take the defaults
        // in their initialiser. It also removes what the previous case stored, so the contains()
        // check below proves this case's own persist.
        testplatform::reset();
        RecordingSession session(QString::fromLatin1(c.key));
        c.set(SettingsBindings(session));
        EXPECT_EQ(session.events, c.events);
        // Checked apart from the events because the panels button records none, yet its value must
        // still be stored.
        EXPECT_TRUE(testplatform::defaults().contains(QString::fromLatin1(c.key)));
    }

    testplatform::reset();
    // With the panel hidden both prediction calls are left out, but the setting is still stored
    // and announced.
    RecordingSession hidden(QStringLiteral("foundationNextWordEnrichmentEnabled"));
    hidden.panelVisible = false;
    SettingsBindings(hidden).foundationNextWordEnrichmentBinding().set(true);
    EXPECT_EQ(hidden.events, QStringList{QStringLiteral("announce=true")});
}

TEST(SettingsBindings, ClampsAndRounding)
{
    RecordingSession session(QStringLiteral("panelOpacity"));
    const SettingsBindings bindings(session);
    // One input goes to three bindings. The opacities are clamped to 0.05 through 1. The delay is
    // rounded to tens, halves upwards, and kept within 10 to 60: 14 gives 10, 15 gives 20, 25
    // gives 30 (rounding halves to even would give 20), 95 gives 60 and -30 gives 10.
    const struct { double in, opacity, delay; } cases[] = {
        {0, 0.05, 10}, {1.7, 1.0, 10}, {0.42, 0.42, 10}, {4, 1.0, 10}, {14, 1.0, 10}, {15, 1.0, 20},
        {25, 1.0, 30}, {44.9, 1.0, 40}, {55, 1.0, 60}, {95, 1.0, 60}, {-30, 0.05, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        bindings.panelOpacityBinding().set(c.in);
        bindings.panelIdleDimOpacityBinding().set(c.in);
        bindings.panelIdleDimDelayBinding().set(c.in);
        EXPECT_DOUBLE_EQ(session.prefs.panelOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(session.prefs.panelIdleDimOpacity(), c.opacity);
        EXPECT_DOUBLE_EQ(session.prefs.panelIdleDimDelaySeconds(), c.delay);
        EXPECT_DOUBLE_EQ(testplatform::defaults().object(QStringLiteral("panelOpacity")).toDouble(), c.opacity);
    }
    // The generic binding adds no clamp: 0 arrives as 0 here, where the panel opacity bindings
    // turned it into 0.05.
    bindings.prefBinding(&UserPreferences::puckIdleDimOpacity, &UserPreferences::setPuckIdleDimOpacity).set(0);
    EXPECT_EQ(session.prefs.puckIdleDimOpacity(), 0.0);
}

TEST(SettingsBindings, LuxuryOffLeavesOnlyTheCustomTheme)
{
    RecordingSession session(QStringLiteral("themePreset"));
    const auto luxury = SettingsBindings(session).luxuryThemeEnabledBinding();
    // Only switching off while the custom theme is selected changes the theme, to paperInk.
    // Another preset survives switching off, and switching on leaves the preset alone.
    const struct { ThemePreset before; bool value; ThemePreset after; } cases[] = {
        {ThemePreset::custom, false, ThemePreset::paperInk},
        {ThemePreset::oceanBreeze, false, ThemePreset::oceanBreeze},
        {ThemePreset::custom, true, ThemePreset::custom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toRaw(c.before).toStdString() + (c.value ? " on" : " off"));
        session.prefs.setThemePreset(c.before);
        // The session is shared by the cases, so the previous announcement has to go before the
        // list is compared. The second case switches off what the first already switched off, and
        // an announcement is still expected.
        session.events.clear();
        luxury.set(c.value);
        EXPECT_EQ(session.prefs.luxuryThemeEnabled(), c.value);
        EXPECT_EQ(session.prefs.themePreset(), c.after);
        // The theme change is stored by the same persist, before the announcement.
        EXPECT_EQ(session.events, QStringList{QStringLiteral("announce=") + toRaw(c.after)});
    }
}

TEST(SettingsBindings, CustomColours)
{
    RecordingSession session(QStringLiteral("customKeyHex"));
    const auto colour = SettingsBindings(session).customKeyColorBinding();
    // The integer packs red, green and blue from the high byte down: 0xC7, 0x7A and 0x3F are 199,
    // 122 and 63. It has no alpha, so the colour read back is opaque.
    session.prefs.setCustomKeyHex(0xC77A3F);
    EXPECT_EQ(colour.get(), QColor::fromRgb(199, 122, 63));
    EXPECT_EQ(colour.get().alphaF(), 1.0);

    // Channels are rounded and clamped to a byte: 0.5 becomes 128 (0x80), 1.02 becomes 0xFF, -0.01
    // becomes 0 and 0.2 becomes 51 (0x33). The 0.3 alpha is dropped, and a colour given as HSV is
    // converted to RGB first.
    const struct { QColor in; quint32 stored; } cases[] = {
        {QColor::fromRgbF(1.0f, 0.5f, 0.0f), 0xFF8000},
        {QColor::fromRgbF(1.02f, -0.01f, 0.2f, 0.3f), 0xFF0033},
        {QColor::fromHsv(240, 255, 255), 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.name().toStdString());
        colour.set(c.in);
        EXPECT_EQ(session.prefs.customKeyHex(), c.stored);
        EXPECT_EQ(testplatform::defaults().object(QStringLiteral("customKeyHex")).toLongLong(), c.stored);
    }

    session.events.clear();
    // The last case left blue stored, so an invalid colour taken for black would show up as 0
    // here.
    colour.set(QColor());
    EXPECT_EQ(session.prefs.customKeyHex(), 0x0000FFu);
    EXPECT_TRUE(session.events.isEmpty()) << "an invalid colour is neither stored nor announced";
}

TEST(SettingsBindings, CrashReportsOnStampsTheSentThroughMark)
{
    RecordingSession session(QStringLiteral("sendCrashReports"));
    const auto crash = SettingsBindings(session).sendCrashReportsBinding();
    const QString key = SettingsBindings::crashReportsSentThroughKey.toString();
    // The test clock is set by hand so that the stamp can be compared exactly, in seconds with a
    // fraction.
    testplatform::clock().setNow(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    crash.set(true);
    EXPECT_EQ(testplatform::defaults().object(key), QVariant(1'700'000'000.0));
    testplatform::clock().advance(std::chrono::milliseconds(2500));
    crash.set(false);
    // Switching off keeps the old mark even though the clock has moved on by 2.5 seconds; the next
    // switch on replaces it with the current time.
    EXPECT_EQ(testplatform::defaults().object(key), QVariant(1'700'000'000.0));
    crash.set(true);
    EXPECT_EQ(testplatform::defaults().object(key), QVariant(1'700'000'002.5));
}

TEST(SettingsBindings, ShortcutChordWritesItsFourSettings)
{
    RecordingSession session(QStringLiteral("dictationHotkeyModifiers"));
    const auto chord = SettingsBindings(session).dictationHotkeyChordBinding();
    chord.set(HotkeyChord{2, 0x1C0000, QStringLiteral("d"), -1});
    auto& d = testplatform::defaults();
    EXPECT_EQ(d.object(QStringLiteral("dictationHotkeyKeyCode")).toLongLong(), 2);
    EXPECT_EQ(d.object(QStringLiteral("dictationHotkeyModifiers")).toLongLong(), 1835008);
    EXPECT_EQ(d.object(QStringLiteral("dictationHotkeyCharacter")).toString(), QStringLiteral("d"));
    EXPECT_EQ(d.object(QStringLiteral("dictationHotkeyMouseButton")).toLongLong(), -1);
    // Four settings change but one announcement follows. The watched key is the modifiers, and
    // 0x1C0000 is 1835008 in decimal.
    EXPECT_EQ(session.events, QStringList{QStringLiteral("announce=1835008")});
    chord.set(HotkeyChord{0, 0x100000, {}, 3});
    // A mouse chord has to survive the round trip too: key code 0, no character, and a button that
    // is not -1.
    EXPECT_EQ(chord.get(), (HotkeyChord{0, 0x100000, {}, 3}));
    EXPECT_EQ(session.prefs.hotkeyChord().keyCode, 40) << "the other shortcuts are untouched";
}

TEST(SettingsBindings, ShortcutLabels)
{
    constexpr quint64 ctrlOptCmd = 0x1C0000;
    // A mouse button other than -1 decides the label; otherwise a key with a known name wins over
    // the character, so key 36 with "x" is "Return". Failing that, the character is shown in upper
    // case, and "?" stands for a key with neither. Both 0x40000 and 0x100000 read as Ctrl, shown
    // once when together, and the bits in the Enter row add nothing.
    const struct { int keyCode; quint64 modifiers; const char* character; int mouse; const char* label; } cases[] = {
        {40, ctrlOptCmd, "k", -1, "Ctrl+Alt+K"},   // Command posts Control: one Ctrl
        {40, 0x40000, "k", -1, "Ctrl+K"},
        {10, 0x20000, "k", -1, "Shift+K"},
        {10, 0, "", -1, "?"},
        {51, 0, "", -1, "?"},
        {0, 0x100000, "", 2, "Ctrl+Middle Click"},
        {0, 0, "", 3, "Mouse 4"},
        {0, 0, "", 0, "Left Click"},
        {49, 0x80000, "", -1, "Alt+Space"},
        {76, 0x10000 | 0x800000, "", -1, "Enter"},
        {50, 0x20000 | 0x40000, "", -1, "Ctrl+Shift+`"},
        {36, 0, "x", -1, "Return"},
        // Function and volume keys type nothing; their caps name them.
        {100, 0, "", -1, "F8"},
        {101, 0x40000, "", -1, "Ctrl+F9"},
        {105, 0, "", -1, "F13"},
        {131, 0x20000 | 0x100000, "", -1, "Ctrl+Shift+F24"},
        {72, 0, "", -1, "Volume Up"},
        {132, 0, "", -1, "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(SettingsBindings::hotkeyChordLabel(c.keyCode, c.modifiers, QString::fromUtf8(c.character), c.mouse),
                  QString::fromUtf8(c.label));
    }
    // Buttons count from 0, with names for the first three and a number one higher after that, so
    // button 3 is "Mouse 4" in the table above.
    EXPECT_EQ(SettingsBindings::mouseButtonLabel(1), QStringLiteral("Right Click"));
}
