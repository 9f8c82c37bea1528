/*
 * Checks what UserPreferences makes of the raw values it finds in the store. A large table runs
 * one stored value per case through a fresh object; separate tests cover the one-time change of
 * the panel size, the context window limit and change signals. Values are read when the object is
 * constructed, so each test fills the store first and constructs afterwards. The store and
 * TypingWindowLimit are shared state that outlives a single object, which is why they are cleared
 * or reset between uses.
 */
#include "settings/typingwindowlimit.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QString key(const char* k) { return QString::fromLatin1(k); }

// One stored value and the check on the preferences loaded from it.
struct ReadingCase
{
    const char* name;
    const char* key;
    // The type inside the QVariant matters as much as the value: qint64, double, QString,
    // QByteArray and bool may each be read differently under the same key.
    QVariant stored;
    // A predicate rather than an expected value, because the getters return different types.
    std::function<bool(const UserPreferences&)> expect;
};

} // namespace

// What each reading code makes of values of the wrong kind, and the clamps.
TEST(PreferenceReadings, CodesOnStoredKinds)
{
    // Where a kind is refused, the getter gives its default, and the cases use values that tell
    // the two apart: the text "800" leaves dwellMilliseconds at 650, and the text "1024" leaves
    // the context window at 512. Reading codes that convert do the opposite, so the text "0.3"
    // becomes 0.3 and the number 42 becomes "42". H keeps the low 32 bits: 0x1ABCDEF01 loses its
    // leading 1 and gives 0xABCDEF01. For U, 1179648 is 0x120000, whether stored as integer or
    // double.
    const std::vector<ReadingCase> cases{
        // B: the store's boolean reading.
        {"B from YES", "dwellEnabled", QStringLiteral("YES"), [](auto& p) { return p.dwellEnabled(); }},
        {"B from 0", "scanModeEnabled", qint64(0), [](auto& p) { return !p.scanModeEnabled(); }},
        // B?: read only when present, then the boolean reading even of odd text.
        {"B? from no", "keySoundsEnabled", QStringLiteral("no"), [](auto& p) { return !p.keySoundsEnabled(); }},
        {"B? from data", "keyRepeatEnabled", QByteArray("1"), [](auto& p) { return !p.keyRepeatEnabled(); }},
        {"B? from 1", "autoCorrectOnSpaceEnabled", qint64(1), [](auto& p) { return p.autoCorrectOnSpaceEnabled(); }},
        // Bt: only a boolean or the number 0 or 1.
        {"Bt from false", "panelIdleDimmingEnabled", false, [](auto& p) { return !p.panelIdleDimmingEnabled(); }},
        {"Bt from 0", "puckIdleDimmingEnabled", qint64(0), [](auto& p) { return !p.puckIdleDimmingEnabled(); }},
        {"Bt from 0.0", "idleDimGradualFadeEnabled", 0.0, [](auto& p) { return !p.idleDimGradualFadeEnabled(); }},
        {"Bt from 2", "panelIdleDimmingEnabled", qint64(2), [](auto& p) { return p.panelIdleDimmingEnabled(); }},
        {"Bt from NO", "puckIdleDimmingEnabled", QStringLiteral("NO"), [](auto& p) { return p.puckIdleDimmingEnabled(); }},
        // D: numbers only.
        {"D from integer", "dwellMilliseconds", qint64(800), [](auto& p) { return p.dwellMilliseconds() == 800; }},
        {"D from text", "dwellMilliseconds", QStringLiteral("800"), [](auto& p) { return p.dwellMilliseconds() == 650; }},
        // D?: present keys through the double reading.
        {"D? from text", "assemblyAIVoiceFocusThreshold", QStringLiteral("0.3"),
         [](auto& p) { return p.assemblyAIVoiceFocusThreshold() == 0.3; }},
        {"D? from junk", "assemblyAIVoiceFocusThreshold", QStringLiteral("abc"),
         [](auto& p) { return p.assemblyAIVoiceFocusThreshold() == 0; }},
        {"D? unclamped", "assemblyAIVoiceFocusThreshold", 7.5, [](auto& p) { return p.assemblyAIVoiceFocusThreshold() == 7.5; }},
        // I: whole numbers only.
        {"I from 40.0", "scanSelectKeyCode", 12.0, [](auto& p) { return p.scanSelectKeyCode() == 12; }},
        {"I from 40.5", "hotkeyKeyCode", 40.5, [](auto& p) { return p.hotkeyKeyCode() == 40; }},
        {"I from text", "predictionContextWindowChars", QStringLiteral("1024"),
         [](auto& p) { return p.predictionContextWindowChars() == 512; }},
        {"I unclamped", "predictionContextWindowChars", qint64(3), [](auto& p) { return p.predictionContextWindowChars() == 3; }},
        // U: any number.
        {"U from integer", "hotkeyModifiers", qint64(1179648), [](auto& p) { return p.hotkeyModifiers() == 0x120000u; }},
        {"U from double", "scanSelectModifiers", 1179648.0, [](auto& p) { return p.scanSelectModifiers() == 0x120000u; }},
        {"U from text", "hotkeyModifiers", QStringLiteral("1179648"), [](auto& p) { return p.hotkeyModifiers() == 0x1C0000u; }},
        // H: low 32 bits of a whole number.
        {"H above 32 bits", "customPanelHex", qint64(0x1ABCDEF01LL), [](auto& p) { return p.customPanelHex() == 0xABCDEF01u; }},
        {"H from text", "customKeyHex", QStringLiteral("16777215"), [](auto& p) { return p.customKeyHex() == 0xFAF5E8u; }},
        // S: the string reading, so numbers give their text.
        {"S from number", "elevenLabsSTTLanguageCode", qint64(42),
         [](auto& p) { return p.elevenLabsSTTLanguageCode() == QStringLiteral("42"); }},
        {"S from list", "dictationInputDeviceUID", QStringList{QStringLiteral("a")},
         [](auto& p) { return p.dictationInputDeviceUID().isEmpty(); }},
        // St: strings only.
        {"St from number", "hotkeyCharacter", qint64(5), [](auto& p) { return p.hotkeyCharacter() == QStringLiteral("k"); }},
        {"St empty", "scanSelectCharacter", QString(), [](auto& p) { return p.scanSelectCharacter().isEmpty(); }},
        // E: raw strings.
        {"E near-field", "assemblyAIVoiceFocus", QStringLiteral("near-field"),
         [](auto& p) { return p.assemblyAIVoiceFocus() == AssemblyAIVoiceFocusMode::nearField; }},
        {"E case name is not the raw value", "assemblyAIVoiceFocus", QStringLiteral("nearField"),
         [](auto& p) { return p.assemblyAIVoiceFocus() == AssemblyAIVoiceFocusMode::off; }},
        {"E unknown theme", "themePreset", QStringLiteral("sunset"), [](auto& p) { return p.themePreset() == ThemePreset::paperInk; }},
        {"E empty corner", "dwellCornerTopLeft", QString(),
         [](auto& p) { return p.dwellCornerTopLeft() == DwellCornerAction::none; }},
        {"E wrong case", "dwellAction", QStringLiteral("Pause"), [](auto& p) { return p.dwellAction() == DwellAction::leftClick; }},
        // J: data only.
        {"J from text", "recentEmojis", QStringLiteral("[\"x\"]"), [](auto& p) { return p.recentEmojis().isEmpty(); }},
        {"J not JSON", "recentEmojis", QByteArray("[\"x\""), [](auto& p) { return p.recentEmojis().isEmpty(); }},
        {"J not an array", "customRewriteTones", QByteArray("{}"), [](auto& p) { return p.customRewriteTones().isEmpty(); }},
        // Clamps.
        {"cycles 0", "scanMaxCycles", qint64(0), [](auto& p) { return p.scanMaxCycles() == 1; }},
        {"cycles 10", "scanMaxCycles", qint64(10), [](auto& p) { return p.scanMaxCycles() == 6; }},
        {"cycles 2.5", "scanMaxCycles", 2.5, [](auto& p) { return p.scanMaxCycles() == 2.5; }},
        {"delay 14", "panelIdleDimDelaySeconds", qint64(14), [](auto& p) { return p.panelIdleDimDelaySeconds() == 10; }},
        {"delay 14.9", "panelIdleDimDelaySeconds", 14.9, [](auto& p) { return p.panelIdleDimDelaySeconds() == 10; }},
        {"delay 15", "panelIdleDimDelaySeconds", qint64(15), [](auto& p) { return p.panelIdleDimDelaySeconds() == 20; }},
        {"delay 7", "panelIdleDimDelaySeconds", qint64(7), [](auto& p) { return p.panelIdleDimDelaySeconds() == 10; }},
        {"delay 100", "panelIdleDimDelaySeconds", qint64(100), [](auto& p) { return p.panelIdleDimDelaySeconds() == 60; }},
        {"delay 35", "panelIdleDimDelaySeconds", qint64(35), [](auto& p) { return p.panelIdleDimDelaySeconds() == 40; }},
        {"opacity 0", "panelOpacity", qint64(0), [](auto& p) { return p.panelOpacity() == 0.05; }},
        {"dim opacity 2", "panelIdleDimOpacity", 2.0, [](auto& p) { return p.panelIdleDimOpacity() == 1.0; }},
        {"puck dim not clamped", "puckIdleDimOpacity", 1.5, [](auto& p) { return p.puckIdleDimOpacity() == 1.5; }},
    };
    // The clamps differ by setting. The dim delay goes to the nearest ten, halves upward, and no
    // higher than 60: 14.9 gives 10, 15 gives 20, 35 gives 40 and 100 gives 60. Scan cycles are
    // held between 1 and 6 but not rounded, so 2.5 stays. Panel opacity has a floor of 0.05 and
    // the panel's dim opacity a ceiling of 1.0, while the puck's 1.5 passes through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, and some use the same key. Clearing it keeps a value from an
        // earlier case from deciding a later one.
        testplatform::defaults().clear();
        testplatform::defaults().setValue(key(c.key), c.stored);
        // Constructed only after the value is in the store, because that is when it is read.
        const UserPreferences prefs(testplatform::defaults());
        // The predicate reports just true or false, so the trace above is what names the failing
        // case.
        EXPECT_TRUE(c.expect(prefs));
    }
}

TEST(PreferenceReadings, PanelMigrationRunsOnceAndSetsItsFlag)
{
    struct Case
    {
        const char* name;
        // Empty means that the flag is not in the store at all, which is different from a stored
        // false.
        std::optional<bool> flag;
        double width, height, expectedWidth, expectedHeight;
    };
    // A width of 1200 is brought to 760 and the height shrinks by the same factor: 400 * 760 /
    // 1200 is about 253.3. For 2000 by 200 the factor would give a height of 76, so the floor of
    // 130 applies. A width of 899 stays as it is, and with the flag set even 1500 stays.
    const std::vector<Case> cases{
        {"oversized", std::nullopt, 1200, 400, 760, 400 * 760.0 / 1200},
        {"height floor", std::nullopt, 2000, 200, 760, 130},
        {"just below 900", std::nullopt, 899, 300, 899, 300},
        {"already migrated", true, 1500, 500, 1500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& store = testplatform::defaults();
        // Needed on each round: the migration sets its flag, and a flag left by the previous case
        // would keep the next one from migrating.
        store.clear();
        if (c.flag)
            store.setValue(UserPreferences::migrationFlagKey.toString(), *c.flag);
        store.setValue(QStringLiteral("keyboardPanelWidth"), c.width);
        store.setValue(QStringLiteral("keyboardPanelHeight"), c.height);
        const UserPreferences prefs(store);
        // The expected height is itself computed in floating point, so the comparison allows for
        // the last few bits.
        EXPECT_DOUBLE_EQ(prefs.keyboardPanelWidth(), c.expectedWidth);
        EXPECT_DOUBLE_EQ(prefs.keyboardPanelHeight(), c.expectedHeight);
        // The new size is written at once, without persist().
        EXPECT_DOUBLE_EQ(store.object(QStringLiteral("keyboardPanelWidth")).toDouble(), c.expectedWidth);
        EXPECT_DOUBLE_EQ(store.object(QStringLiteral("keyboardPanelHeight")).toDouble(), c.expectedHeight);
        // The flag is true after each case, including the one where the size was small enough to
        // stay. A later wide panel is then left alone.
        EXPECT_EQ(store.object(UserPreferences::migrationFlagKey.toString()), QVariant(true));
    }
}

TEST(PreferenceReadings, ContextWindowIsPublishedOnLoadAndOnPersistOnly)
{
    testplatform::defaults().setValue(QStringLiteral("predictionContextWindowChars"), qint64(1024));
    // Set to something other than the stored 1024, so that the 1024 read below can only have come
    // from loading.
    TypingWindowLimit::setMaxChars(512);
    UserPreferences prefs(testplatform::defaults());
    EXPECT_EQ(TypingWindowLimit::maxChars(), 1024);
    // The setter changes the preference alone. The limit stays at 1024 until persist() publishes
    // 2048.
    prefs.setPredictionContextWindowChars(2048);
    EXPECT_EQ(TypingWindowLimit::maxChars(), 1024);
    prefs.persist();
    EXPECT_EQ(TypingWindowLimit::maxChars(), 2048);
    // The limit is static and outlives this test, so it is put back to 512, the same number the
    // preference falls back to.
    TypingWindowLimit::setMaxChars(512);
}

TEST(PreferenceReadings, SettersNotifyOnlyRealChangesWithTheNewValue)
{
    UserPreferences prefs(testplatform::defaults());
    // Counted after construction, because loading may write by itself, as the panel migration
    // does.
    const int writes = testplatform::defaults().writeCount();
    QList<double> seen;
    QObject::connect(&prefs, &UserPreferences::dwellMillisecondsChanged, [&](double v) { seen.append(v); });
    // 650 is the default that is already in force, so this call must not send a signal. The first
    // 900 is a change and the second is not, which leaves a single entry in the list.
    prefs.setDwellMilliseconds(650);
    prefs.setDwellMilliseconds(900);
    prefs.setDwellMilliseconds(900);
    EXPECT_EQ(seen, QList<double>{900});
    // Setters leave the store alone; writing is left to persist().
    EXPECT_EQ(testplatform::defaults().writeCount(), writes);
}
