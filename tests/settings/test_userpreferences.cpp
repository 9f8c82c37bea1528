/*
 * Checks UserPreferences by running one table of settings against the DefaultsStore that
 * testplatform supplies. Each table entry joins a key to a setter call and two predicates, so one
 * loop can handle settings of unrelated types. The tests build a UserPreferences on the store, use
 * its getters, setters or persist(), then inspect the store directly or through a second
 * UserPreferences. What the store holds before construction decides the result: the round-trip
 * test clears it on each pass, and the other tests that use it expect to find it empty. Coverage
 * rests on the table matching UserPreferences::settingKeys().
 */
#include "platform/defaultsstore.h"
#include "settings/typingwindowlimit.h"
#include "settings/userpreferences.h"
#include "support/testplatform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the non-default value for customPaletteSlots. The table calls this once to set the value
// and again to compare it, so two calls must return equal lists; nothing in here may depend on
// time, randomness or earlier calls.
QList<CustomPaletteSlot> sampleSlots()
{
    // The id is a fixed literal because a freshly generated QUuid would differ between the setting
    // call and the comparing call, and the row would fail with correct code. The four numbers all
    // differ, so two of them changing places on the way through the store would give a slot with
    // different contents.
    return {CustomPaletteSlot{QUuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")), QStringLiteral("Dusk"),
                              0x101010, 0x202020, 0xF0F0F0, 0xFF8800}};
}

// Plays the same part for customRewriteTones as sampleSlots() does for the palette slots: it is
// called once to set and again to compare, so its result has to be the same each time.
QList<CustomRewriteTone> sampleTones()
{
    // One element is enough to differ from the default, which is an empty list. The flag is false
    // here; the JSON round trip of a single tone in the value type tests uses true, so both states
    // of it are exercised between the two files.
    return {CustomRewriteTone{QStringLiteral("pirate"), QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate."), false}};
}

// One setting expressed as data. The getters return bool, double, integers, enumerations, strings
// and lists, and std::function hides that type inside the lambdas so that the rows fit in one
// vector. The default and the other value of a row must differ: if they were equal, isOther would
// hold even when the setter did nothing, and the round trip would prove nothing for that setting.
struct SettingRow
{
    // Points at a string literal, so the row does not own it and it stays valid for the whole run.
    // It is compared with settingKeys() and used to label failures; the three functions below do
    // not look at it, so a row whose key and lambdas name different settings is not caught by the
    // key comparison.
    const char* key;
    // Goes through the public setter and changes one setting only, since the round-trip test
    // expects the rest to stay at their defaults. The value must be one that the setter, persist()
    // and a reload hand back unchanged, because isOther compares for equality at both points.
    std::function<void(UserPreferences&)> setOther;
    // Compares the getter with a default spelled out in the row, not with one fetched from
    // UserPreferences. Changing a default in the class therefore needs the same change here, which
    // keeps such a change from slipping through.
    std::function<bool(const UserPreferences&)> isDefault;
    // The comparison is exact, for doubles too. That works because the setter and the check use
    // the same literal: 0.3 gives the same double in both places, and it stays equal as long as
    // the store keeps full precision.
    std::function<bool(const UserPreferences&)> isOther;
};

// Every setting with its default and one other value.
const std::vector<SettingRow>& settingRows()
{
    // Rows must follow the order of settingKeys(). Several other values are zero or empty while
    // the default is not: dwellPostActionTolerance goes from 20 to 0, dictationHotkeyKeyCode from
    // 2 to 0, customAccentHex from 0xC77A3F to 0, and dictationHotkeyCharacter from "d" to an
    // empty string. A loader that took zero or empty for a missing key would return the default
    // and fail those rows. Fractions such as 800.5 and 4.5 do the same for rounding: a
    // whole-number conversion would give 800 or 4 and no longer match.
    static const std::vector<SettingRow> rows{
        {"dwellEnabled", [](UserPreferences& p) { p.setDwellEnabled(true); },
         [](const UserPreferences& p) { return p.dwellEnabled() == bool(false); },
         [](const UserPreferences& p) { return p.dwellEnabled() == bool(true); }},
        {"dwellMilliseconds", [](UserPreferences& p) { p.setDwellMilliseconds(800.5); },
         [](const UserPreferences& p) { return p.dwellMilliseconds() == double(650); },
         [](const UserPreferences& p) { return p.dwellMilliseconds() == double(800.5); }},
        {"dwellScope", [](UserPreferences& p) { p.setDwellScope(DwellScope::screen); },
         [](const UserPreferences& p) { return p.dwellScope() == DwellScope(DwellScope::keys); },
         [](const UserPreferences& p) { return p.dwellScope() == DwellScope(DwellScope::screen); }},
        {"dwellScreenMilliseconds", [](UserPreferences& p) { p.setDwellScreenMilliseconds(2500); },
         [](const UserPreferences& p) { return p.dwellScreenMilliseconds() == double(3000); },
         [](const UserPreferences& p) { return p.dwellScreenMilliseconds() == double(2500); }},
        {"dwellAction", [](UserPreferences& p) { p.setDwellAction(DwellAction::dragDrop); },
         [](const UserPreferences& p) { return p.dwellAction() == DwellAction(DwellAction::leftClick); },
         [](const UserPreferences& p) { return p.dwellAction() == DwellAction(DwellAction::dragDrop); }},
        {"dwellAutoRevertToLeftClick", [](UserPreferences& p) { p.setDwellAutoRevertToLeftClick(false); },
         [](const UserPreferences& p) { return p.dwellAutoRevertToLeftClick() == bool(true); },
         [](const UserPreferences& p) { return p.dwellAutoRevertToLeftClick() == bool(false); }},
        {"dwellAlwaysInPanel", [](UserPreferences& p) { p.setDwellAlwaysInPanel(false); },
         [](const UserPreferences& p) { return p.dwellAlwaysInPanel() == bool(true); },
         [](const UserPreferences& p) { return p.dwellAlwaysInPanel() == bool(false); }},
        {"dwellShowToolbar", [](UserPreferences& p) { p.setDwellShowToolbar(true); },
         [](const UserPreferences& p) { return p.dwellShowToolbar() == bool(false); },
         [](const UserPreferences& p) { return p.dwellShowToolbar() == bool(true); }},
        {"dwellHideIndicators", [](UserPreferences& p) { p.setDwellHideIndicators(true); },
         [](const UserPreferences& p) { return p.dwellHideIndicators() == bool(false); },
         [](const UserPreferences& p) { return p.dwellHideIndicators() == bool(true); }},
        {"dwellMovementTolerance", [](UserPreferences& p) { p.setDwellMovementTolerance(35); },
         [](const UserPreferences& p) { return p.dwellMovementTolerance() == double(20); },
         [](const UserPreferences& p) { return p.dwellMovementTolerance() == double(35); }},
        {"dwellPostActionTolerance", [](UserPreferences& p) { p.setDwellPostActionTolerance(0); },
         [](const UserPreferences& p) { return p.dwellPostActionTolerance() == double(20); },
         [](const UserPreferences& p) { return p.dwellPostActionTolerance() == double(0); }},
        {"dwellCornerTopLeft", [](UserPreferences& p) { p.setDwellCornerTopLeft(DwellCornerAction::hideShowKeyboard); },
         [](const UserPreferences& p) { return p.dwellCornerTopLeft() == DwellCornerAction(DwellCornerAction::none); },
         [](const UserPreferences& p) { return p.dwellCornerTopLeft() == DwellCornerAction(DwellCornerAction::hideShowKeyboard); }},
        {"dwellCornerTopRight", [](UserPreferences& p) { p.setDwellCornerTopRight(DwellCornerAction::togglePause); },
         [](const UserPreferences& p) { return p.dwellCornerTopRight() == DwellCornerAction(DwellCornerAction::none); },
         [](const UserPreferences& p) { return p.dwellCornerTopRight() == DwellCornerAction(DwellCornerAction::togglePause); }},
        {"dwellCornerBottomLeft", [](UserPreferences& p) { p.setDwellCornerBottomLeft(DwellCornerAction::optionsMenu); },
         [](const UserPreferences& p) { return p.dwellCornerBottomLeft() == DwellCornerAction(DwellCornerAction::none); },
         [](const UserPreferences& p) { return p.dwellCornerBottomLeft() == DwellCornerAction(DwellCornerAction::optionsMenu); }},
        {"dwellCornerBottomRight", [](UserPreferences& p) { p.setDwellCornerBottomRight(DwellCornerAction::dragDrop); },
         [](const UserPreferences& p) { return p.dwellCornerBottomRight() == DwellCornerAction(DwellCornerAction::none); },
         [](const UserPreferences& p) { return p.dwellCornerBottomRight() == DwellCornerAction(DwellCornerAction::dragDrop); }},
        {"scanModeEnabled", [](UserPreferences& p) { p.setScanModeEnabled(true); },
         [](const UserPreferences& p) { return p.scanModeEnabled() == bool(false); },
         [](const UserPreferences& p) { return p.scanModeEnabled() == bool(true); }},
        {"showPanelsButton", [](UserPreferences& p) { p.setShowPanelsButton(true); },
         [](const UserPreferences& p) { return p.showPanelsButton() == bool(false); },
         [](const UserPreferences& p) { return p.showPanelsButton() == bool(true); }},
        {"scanIntervalMs", [](UserPreferences& p) { p.setScanIntervalMs(750); },
         [](const UserPreferences& p) { return p.scanIntervalMs() == double(1000); },
         [](const UserPreferences& p) { return p.scanIntervalMs() == double(750); }},
        {"scanMaxCycles", [](UserPreferences& p) { p.setScanMaxCycles(4.5); },
         [](const UserPreferences& p) { return p.scanMaxCycles() == double(3); },
         [](const UserPreferences& p) { return p.scanMaxCycles() == double(4.5); }},
        {"autoCorrectOnSpaceEnabled", [](UserPreferences& p) { p.setAutoCorrectOnSpaceEnabled(true); },
         [](const UserPreferences& p) { return p.autoCorrectOnSpaceEnabled() == bool(false); },
         [](const UserPreferences& p) { return p.autoCorrectOnSpaceEnabled() == bool(true); }},
        {"foundationNextWordEnrichmentEnabled", [](UserPreferences& p) { p.setFoundationNextWordEnrichmentEnabled(true); },
         [](const UserPreferences& p) { return p.foundationNextWordEnrichmentEnabled() == bool(false); },
         [](const UserPreferences& p) { return p.foundationNextWordEnrichmentEnabled() == bool(true); }},
        {"predictionContextWindowChars", [](UserPreferences& p) { p.setPredictionContextWindowChars(2048); },
         [](const UserPreferences& p) { return p.predictionContextWindowChars() == qint64(512); },
         [](const UserPreferences& p) { return p.predictionContextWindowChars() == qint64(2048); }},
        {"keyRepeatEnabled", [](UserPreferences& p) { p.setKeyRepeatEnabled(false); },
         [](const UserPreferences& p) { return p.keyRepeatEnabled() == bool(true); },
         [](const UserPreferences& p) { return p.keyRepeatEnabled() == bool(false); }},
        {"keyRepeatInitialDelayMs", [](UserPreferences& p) { p.setKeyRepeatInitialDelayMs(350); },
         [](const UserPreferences& p) { return p.keyRepeatInitialDelayMs() == double(500); },
         [](const UserPreferences& p) { return p.keyRepeatInitialDelayMs() == double(350); }},
        {"keyRepeatIntervalMs", [](UserPreferences& p) { p.setKeyRepeatIntervalMs(60); },
         [](const UserPreferences& p) { return p.keyRepeatIntervalMs() == double(100); },
         [](const UserPreferences& p) { return p.keyRepeatIntervalMs() == double(60); }},
        {"keyboardLayoutID", [](UserPreferences& p) { p.setKeyboardLayoutID(KeyboardLayoutID::colemakDH); },
         [](const UserPreferences& p) { return p.keyboardLayoutID() == KeyboardLayoutID(KeyboardLayoutID::qwerty); },
         [](const UserPreferences& p) { return p.keyboardLayoutID() == KeyboardLayoutID(KeyboardLayoutID::colemakDH); }},
        {"keySoundsEnabled", [](UserPreferences& p) { p.setKeySoundsEnabled(false); },
         [](const UserPreferences& p) { return p.keySoundsEnabled() == bool(true); },
         [](const UserPreferences& p) { return p.keySoundsEnabled() == bool(false); }},
        {"hotkeyKeyCode", [](UserPreferences& p) { p.setHotkeyKeyCode(12); },
         [](const UserPreferences& p) { return p.hotkeyKeyCode() == qint64(40); },
         [](const UserPreferences& p) { return p.hotkeyKeyCode() == qint64(12); }},
        {"hotkeyModifiers", [](UserPreferences& p) { p.setHotkeyModifiers(0x120000); },
         [](const UserPreferences& p) { return p.hotkeyModifiers() == quint64(0x1C0000); },
         [](const UserPreferences& p) { return p.hotkeyModifiers() == quint64(0x120000); }},
        {"hotkeyCharacter", [](UserPreferences& p) { p.setHotkeyCharacter(QStringLiteral("q")); },
         [](const UserPreferences& p) { return p.hotkeyCharacter() == QString(QStringLiteral("k")); },
         [](const UserPreferences& p) { return p.hotkeyCharacter() == QString(QStringLiteral("q")); }},
        {"hotkeyMouseButton", [](UserPreferences& p) { p.setHotkeyMouseButton(2); },
         [](const UserPreferences& p) { return p.hotkeyMouseButton() == qint64(-1); },
         [](const UserPreferences& p) { return p.hotkeyMouseButton() == qint64(2); }},
        {"scanSelectKeyCode", [](UserPreferences& p) { p.setScanSelectKeyCode(49); },
         [](const UserPreferences& p) { return p.scanSelectKeyCode() == qint64(38); },
         [](const UserPreferences& p) { return p.scanSelectKeyCode() == qint64(49); }},
        {"scanSelectModifiers", [](UserPreferences& p) { p.setScanSelectModifiers(0); },
         [](const UserPreferences& p) { return p.scanSelectModifiers() == quint64(0x1C0000); },
         [](const UserPreferences& p) { return p.scanSelectModifiers() == quint64(0); }},
        {"scanSelectCharacter", [](UserPreferences& p) { p.setScanSelectCharacter(QStringLiteral(" ")); },
         [](const UserPreferences& p) { return p.scanSelectCharacter() == QString(QStringLiteral("j")); },
         [](const UserPreferences& p) { return p.scanSelectCharacter() == QString(QStringLiteral(" ")); }},
        {"scanSelectMouseButton", [](UserPreferences& p) { p.setScanSelectMouseButton(1); },
         [](const UserPreferences& p) { return p.scanSelectMouseButton() == qint64(-1); },
         [](const UserPreferences& p) { return p.scanSelectMouseButton() == qint64(1); }},
        {"dictationHotkeyKeyCode", [](UserPreferences& p) { p.setDictationHotkeyKeyCode(0); },
         [](const UserPreferences& p) { return p.dictationHotkeyKeyCode() == qint64(2); },
         [](const UserPreferences& p) { return p.dictationHotkeyKeyCode() == qint64(0); }},
        {"dictationHotkeyModifiers", [](UserPreferences& p) { p.setDictationHotkeyModifiers(0x100000); },
         [](const UserPreferences& p) { return p.dictationHotkeyModifiers() == quint64(0x1C0000); },
         [](const UserPreferences& p) { return p.dictationHotkeyModifiers() == quint64(0x100000); }},
        {"dictationHotkeyCharacter", [](UserPreferences& p) { p.setDictationHotkeyCharacter(QString()); },
         [](const UserPreferences& p) { return p.dictationHotkeyCharacter() == QString(QStringLiteral("d")); },
         [](const UserPreferences& p) { return p.dictationHotkeyCharacter() == QString(QString()); }},
        {"dictationHotkeyMouseButton", [](UserPreferences& p) { p.setDictationHotkeyMouseButton(3); },
         [](const UserPreferences& p) { return p.dictationHotkeyMouseButton() == qint64(-1); },
         [](const UserPreferences& p) { return p.dictationHotkeyMouseButton() == qint64(3); }},
        {"themeFontScale", [](UserPreferences& p) { p.setThemeFontScale(1.25); },
         [](const UserPreferences& p) { return p.themeFontScale() == double(1.1); },
         [](const UserPreferences& p) { return p.themeFontScale() == double(1.25); }},
        {"keyboardTypeface", [](UserPreferences& p) { p.setKeyboardTypeface(KeyboardTypeface::avenirNext); },
         [](const UserPreferences& p) { return p.keyboardTypeface() == KeyboardTypeface(KeyboardTypeface::sfPro); },
         [](const UserPreferences& p) { return p.keyboardTypeface() == KeyboardTypeface(KeyboardTypeface::avenirNext); }},
        {"themePreset", [](UserPreferences& p) { p.setThemePreset(ThemePreset::custom); },
         [](const UserPreferences& p) { return p.themePreset() == ThemePreset(ThemePreset::paperInk); },
         [](const UserPreferences& p) { return p.themePreset() == ThemePreset(ThemePreset::custom); }},
        {"panelOpacity", [](UserPreferences& p) { p.setPanelOpacity(0.5); },
         [](const UserPreferences& p) { return p.panelOpacity() == double(1.0); },
         [](const UserPreferences& p) { return p.panelOpacity() == double(0.5); }},
        {"luxuryThemeEnabled", [](UserPreferences& p) { p.setLuxuryThemeEnabled(true); },
         [](const UserPreferences& p) { return p.luxuryThemeEnabled() == bool(false); },
         [](const UserPreferences& p) { return p.luxuryThemeEnabled() == bool(true); }},
        {"customPanelHex", [](UserPreferences& p) { p.setCustomPanelHex(0x112233); },
         [](const UserPreferences& p) { return p.customPanelHex() == quint32(0xF0E8D4); },
         [](const UserPreferences& p) { return p.customPanelHex() == quint32(0x112233); }},
        {"customKeyHex", [](UserPreferences& p) { p.setCustomKeyHex(0x445566); },
         [](const UserPreferences& p) { return p.customKeyHex() == quint32(0xFAF5E8); },
         [](const UserPreferences& p) { return p.customKeyHex() == quint32(0x445566); }},
        {"customInkHex", [](UserPreferences& p) { p.setCustomInkHex(0xFFFFFF); },
         [](const UserPreferences& p) { return p.customInkHex() == quint32(0x3C2D1E); },
         [](const UserPreferences& p) { return p.customInkHex() == quint32(0xFFFFFF); }},
        {"customAccentHex", [](UserPreferences& p) { p.setCustomAccentHex(0); },
         [](const UserPreferences& p) { return p.customAccentHex() == quint32(0xC77A3F); },
         [](const UserPreferences& p) { return p.customAccentHex() == quint32(0); }},
        {"customPaletteSlots", [](UserPreferences& p) { p.setCustomPaletteSlots(sampleSlots()); },
         [](const UserPreferences& p) { return p.customPaletteSlots() == QList<CustomPaletteSlot>(QList<CustomPaletteSlot>()); },
         [](const UserPreferences& p) { return p.customPaletteSlots() == QList<CustomPaletteSlot>(sampleSlots()); }},
        {"keyboardPanelWidth", [](UserPreferences& p) { p.setKeyboardPanelWidth(820); },
         [](const UserPreferences& p) { return p.keyboardPanelWidth() == double(760); },
         [](const UserPreferences& p) { return p.keyboardPanelWidth() == double(820); }},
        {"keyboardPanelHeight", [](UserPreferences& p) { p.setKeyboardPanelHeight(280); },
         [](const UserPreferences& p) { return p.keyboardPanelHeight() == double(300); },
         [](const UserPreferences& p) { return p.keyboardPanelHeight() == double(280); }},
        {"puckSize", [](UserPreferences& p) { p.setPuckSize(44); },
         [](const UserPreferences& p) { return p.puckSize() == double(60); },
         [](const UserPreferences& p) { return p.puckSize() == double(44); }},
        {"panelIdleDimmingEnabled", [](UserPreferences& p) { p.setPanelIdleDimmingEnabled(false); },
         [](const UserPreferences& p) { return p.panelIdleDimmingEnabled() == bool(true); },
         [](const UserPreferences& p) { return p.panelIdleDimmingEnabled() == bool(false); }},
        {"panelIdleDimOpacity", [](UserPreferences& p) { p.setPanelIdleDimOpacity(0.5); },
         [](const UserPreferences& p) { return p.panelIdleDimOpacity() == double(0.72); },
         [](const UserPreferences& p) { return p.panelIdleDimOpacity() == double(0.5); }},
        {"puckIdleDimmingEnabled", [](UserPreferences& p) { p.setPuckIdleDimmingEnabled(false); },
         [](const UserPreferences& p) { return p.puckIdleDimmingEnabled() == bool(true); },
         [](const UserPreferences& p) { return p.puckIdleDimmingEnabled() == bool(false); }},
        {"idleDimGradualFadeEnabled", [](UserPreferences& p) { p.setIdleDimGradualFadeEnabled(false); },
         [](const UserPreferences& p) { return p.idleDimGradualFadeEnabled() == bool(true); },
         [](const UserPreferences& p) { return p.idleDimGradualFadeEnabled() == bool(false); }},
        {"puckIdleDimOpacity", [](UserPreferences& p) { p.setPuckIdleDimOpacity(0.3); },
         [](const UserPreferences& p) { return p.puckIdleDimOpacity() == double(0.45); },
         [](const UserPreferences& p) { return p.puckIdleDimOpacity() == double(0.3); }},
        {"panelIdleDimDelaySeconds", [](UserPreferences& p) { p.setPanelIdleDimDelaySeconds(40); },
         [](const UserPreferences& p) { return p.panelIdleDimDelaySeconds() == double(10); },
         [](const UserPreferences& p) { return p.panelIdleDimDelaySeconds() == double(40); }},
        {"hasSavedPuckFrame", [](UserPreferences& p) { p.setHasSavedPuckFrame(true); },
         [](const UserPreferences& p) { return p.hasSavedPuckFrame() == bool(false); },
         [](const UserPreferences& p) { return p.hasSavedPuckFrame() == bool(true); }},
        {"savedPuckFrameOriginX", [](UserPreferences& p) { p.setSavedPuckFrameOriginX(120.5); },
         [](const UserPreferences& p) { return p.savedPuckFrameOriginX() == double(0); },
         [](const UserPreferences& p) { return p.savedPuckFrameOriginX() == double(120.5); }},
        {"savedPuckFrameOriginY", [](UserPreferences& p) { p.setSavedPuckFrameOriginY(-30); },
         [](const UserPreferences& p) { return p.savedPuckFrameOriginY() == double(0); },
         [](const UserPreferences& p) { return p.savedPuckFrameOriginY() == double(-30); }},
        {"elevenLabsSTTLanguageCode", [](UserPreferences& p) { p.setElevenLabsSTTLanguageCode(QStringLiteral("en")); },
         [](const UserPreferences& p) { return p.elevenLabsSTTLanguageCode() == QString(QString()); },
         [](const UserPreferences& p) { return p.elevenLabsSTTLanguageCode() == QString(QStringLiteral("en")); }},
        {"elevenLabsSTTKeytermsRaw", [](UserPreferences& p) { p.setElevenLabsSTTKeytermsRaw(QStringLiteral("Murnavel, Qt")); },
         [](const UserPreferences& p) { return p.elevenLabsSTTKeytermsRaw() == QString(QString()); },
         [](const UserPreferences& p) { return p.elevenLabsSTTKeytermsRaw() == QString(QStringLiteral("Murnavel, Qt")); }},
        {"assemblyAIVoiceFocus", [](UserPreferences& p) { p.setAssemblyAIVoiceFocus(AssemblyAIVoiceFocusMode::farField); },
         [](const UserPreferences& p) { return p.assemblyAIVoiceFocus() == AssemblyAIVoiceFocusMode(AssemblyAIVoiceFocusMode::off); },
         [](const UserPreferences& p) { return p.assemblyAIVoiceFocus() == AssemblyAIVoiceFocusMode(AssemblyAIVoiceFocusMode::farField); }},
        {"assemblyAIVoiceFocusThreshold", [](UserPreferences& p) { p.setAssemblyAIVoiceFocusThreshold(0.4); },
         [](const UserPreferences& p) { return p.assemblyAIVoiceFocusThreshold() == double(0.7); },
         [](const UserPreferences& p) { return p.assemblyAIVoiceFocusThreshold() == double(0.4); }},
        {"assemblyAIRedactPII", [](UserPreferences& p) { p.setAssemblyAIRedactPII(true); },
         [](const UserPreferences& p) { return p.assemblyAIRedactPII() == bool(false); },
         [](const UserPreferences& p) { return p.assemblyAIRedactPII() == bool(true); }},
        {"pauseMediaDuringDictation", [](UserPreferences& p) { p.setPauseMediaDuringDictation(false); },
         [](const UserPreferences& p) { return p.pauseMediaDuringDictation() == bool(true); },
         [](const UserPreferences& p) { return p.pauseMediaDuringDictation() == bool(false); }},
        {"dictationInputDeviceUID", [](UserPreferences& p) { p.setDictationInputDeviceUID(QStringLiteral("alsa_input.usb-mic")); },
         [](const UserPreferences& p) { return p.dictationInputDeviceUID() == QString(QString()); },
         [](const UserPreferences& p) { return p.dictationInputDeviceUID() == QString(QStringLiteral("alsa_input.usb-mic")); }},
        {"dictationAudioRetention", [](UserPreferences& p) { p.setDictationAudioRetention(DictationAudioRetention::forever); },
         [](const UserPreferences& p) { return p.dictationAudioRetention() == DictationAudioRetention(DictationAudioRetention::sevenDays); },
         [](const UserPreferences& p) { return p.dictationAudioRetention() == DictationAudioRetention(DictationAudioRetention::forever); }},
        {"aiTonePreference", [](UserPreferences& p) { p.setAiTonePreference(AITonePreference::concise); },
         [](const UserPreferences& p) { return p.aiTonePreference() == AITonePreference(AITonePreference::neutral); },
         [](const UserPreferences& p) { return p.aiTonePreference() == AITonePreference(AITonePreference::concise); }},
        {"customRewriteTones", [](UserPreferences& p) { p.setCustomRewriteTones(sampleTones()); },
         [](const UserPreferences& p) { return p.customRewriteTones() == QList<CustomRewriteTone>(QList<CustomRewriteTone>()); },
         [](const UserPreferences& p) { return p.customRewriteTones() == QList<CustomRewriteTone>(sampleTones()); }},
        {"vibeTonePersonal", [](UserPreferences& p) { p.setVibeTonePersonal(VibeTone::playful); },
         [](const UserPreferences& p) { return p.vibeTonePersonal() == VibeTone(VibeTone::casual); },
         [](const UserPreferences& p) { return p.vibeTonePersonal() == VibeTone(VibeTone::playful); }},
        {"vibeToneWork", [](UserPreferences& p) { p.setVibeToneWork(VibeTone::formal); },
         [](const UserPreferences& p) { return p.vibeToneWork() == VibeTone(VibeTone::casual); },
         [](const UserPreferences& p) { return p.vibeToneWork() == VibeTone(VibeTone::formal); }},
        {"vibeToneEmail", [](UserPreferences& p) { p.setVibeToneEmail(VibeTone::veryCasual); },
         [](const UserPreferences& p) { return p.vibeToneEmail() == VibeTone(VibeTone::casual); },
         [](const UserPreferences& p) { return p.vibeToneEmail() == VibeTone(VibeTone::veryCasual); }},
        {"vibeToneOther", [](UserPreferences& p) { p.setVibeToneOther(VibeTone::formal); },
         [](const UserPreferences& p) { return p.vibeToneOther() == VibeTone(VibeTone::casual); },
         [](const UserPreferences& p) { return p.vibeToneOther() == VibeTone(VibeTone::formal); }},
        {"polishIntensity", [](UserPreferences& p) { p.setPolishIntensity(PolishIntensity::medium); },
         [](const UserPreferences& p) { return p.polishIntensity() == PolishIntensity(PolishIntensity::light); },
         [](const UserPreferences& p) { return p.polishIntensity() == PolishIntensity(PolishIntensity::medium); }},
        {"keepRunningAfterQuit", [](UserPreferences& p) { p.setKeepRunningAfterQuit(false); },
         [](const UserPreferences& p) { return p.keepRunningAfterQuit() == bool(true); },
         [](const UserPreferences& p) { return p.keepRunningAfterQuit() == bool(false); }},
        {"sendCrashReports", [](UserPreferences& p) { p.setSendCrashReports(true); },
         [](const UserPreferences& p) { return p.sendCrashReports() == bool(false); },
         [](const UserPreferences& p) { return p.sendCrashReports() == bool(true); }},
        {"recentEmojis", [](UserPreferences& p) { p.setRecentEmojis(QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\U0001F389")}); },
         [](const UserPreferences& p) { return p.recentEmojis() == QStringList(QStringList()); },
         [](const UserPreferences& p) { return p.recentEmojis() == QStringList(QStringList{QStringLiteral("\U0001F600"), QStringLiteral("\U0001F389")}); }},
    };
    // The static vector is built on the first call, and later calls return a reference to the same
    // object. Row addresses are therefore stable, which the round-trip test needs when it
    // recognises the changed row by its address; returning by value would break that.
    return rows;
}

// Turns a table key into the QString that the store and settingKeys() work with. QStringLiteral
// accepts only a literal, not a pointer held in a row, so the conversion happens at run time.
// Latin-1 maps each byte to one character, which is exact for the plain ASCII keys used here.
QString key(const char* k) { return QString::fromLatin1(k); }

} // namespace

// Guards the loops in the tests below, which see only what the table lists. A setting added to
// UserPreferences::settingKeys() without a row would otherwise go unchecked for its default and
// its round trip; here it makes the two lists differ.
TEST(UserPreferences, TheTableCoversEveryKeyInOrder)
{
    QStringList keys;
    for (const auto& row : settingRows())
        keys.append(key(row.key));
    // Pins the number separately, because the list comparison alone would still pass if a setting
    // were dropped from the class and the table together. Adding or removing a setting means
    // changing this number as well. A mismatch does not stop the test, so the list comparison
    // still runs and shows which key is involved.
    EXPECT_EQ(keys.size(), 79);
    // List equality takes position into account, so a missing key, a repeated key or two swapped
    // rows fail here even when the number of rows is right.
    EXPECT_EQ(keys, UserPreferences::settingKeys());
}

// Neither a setter nor persist() is called, so whatever is in the store at the end was put there
// by the constructor. This separates reading defaults from saving them: a default must come from
// the getter while its key stays absent from the store.
TEST(UserPreferences, EmptyStoreGivesEveryDefaultAndWritesOnlyTheMigrationFlag)
{
    // There is no clear() here, so the store has to be empty when the test begins. A leftover key
    // would either change a getter's answer or show up in the key list below.
    auto& store = testplatform::defaults();
    UserPreferences prefs(store);
    for (const auto& row : settingRows()) {
        // The failing expression reads the same for each row, so the key in the trace is what
        // tells which setting is wrong. With EXPECT the loop carries on, and one run reports each
        // wrong default.
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(row.isDefault(prefs));
    }
    // Compares the complete key list, not just the presence of the flag. If the constructor wrote
    // even one default back, its key would appear as an extra entry and fail the test.
    EXPECT_EQ(store.keys(), QStringList{UserPreferences::migrationFlagKey.toString()});
    // The flag has to hold true; the key being present with some other value is not enough.
    EXPECT_EQ(store.object(UserPreferences::migrationFlagKey.toString()), QVariant(true));
}

// Each setting on its own: it survives persist() and a reload under its own key, and no other
// setting moves (catches two settings sharing a key or a member).
TEST(UserPreferences, EachSettingRoundTripsThroughPersistUnderItsOwnKey)
{
    // Each pass changes one setting and then checks the whole table. With 79 rows that makes 79 x
    // 79 = 6241 checks after reloading: 79 expect the other value and 6162 expect a default.
    for (const auto& changed : settingRows()) {
        // Stays active during the inner loop, so a failure there names two keys: the setting that
        // was changed and, from the inner trace, the one that came back wrong.
        SCOPED_TRACE(changed.key);
        // Removes what the previous pass persisted. Without it dwellEnabled would still be true in
        // the store during the dwellMilliseconds pass, and its row would fail the default check
        // although nothing was mixed up.
        testplatform::defaults().clear();
        {
            // The block ends this object's life before the second one is built, so the reloaded
            // settings have to come from the store and not from an instance that is still alive.
            UserPreferences prefs(testplatform::defaults());
            changed.setOther(prefs);
            // Confirms that the setter took effect before persistence comes into play, so a broken
            // setter or getter is not mistaken for a saving or loading error. ASSERT leaves the
            // test function, so a failure here also skips the remaining rows.
            ASSERT_TRUE(changed.isOther(prefs));
            // Saving is asked for explicitly while the object still exists. The test makes no
            // assumption about setters or the destructor writing to the store by themselves.
            prefs.persist();
        }
        // The first construction has already left the migration flag in the store, so this one
        // starts from a store that is marked as migrated and holds saved values. Those values must
        // win over the defaults.
        UserPreferences reloaded(testplatform::defaults());
        for (const auto& row : settingRows()) {
            SCOPED_TRACE(row.key);
            // The address tells whether this is the changed row, so both loops must bind by
            // reference; a copied row would have its own address and be held to the default. For
            // example, after dwellCornerTopLeft is set to hideShowKeyboard, that row must report
            // the new value and the other three corners must still report none. If two corners
            // shared a key, one of them would come back with the wrong action and fail.
            EXPECT_TRUE(&row == &changed ? row.isOther(reloaded) : row.isDefault(reloaded));
        }
    }
}

// Persists an object on which no setter was called. A setting that still has its default must be
// written too, not left out, and under the storage kind expected for its type.
TEST(UserPreferences, PersistWritesAllSettingsWithTheirKinds)
{
    auto& store = testplatform::defaults();
    UserPreferences prefs(store);
    prefs.persist();
    // Sets are compared because the order in which the store lists its keys does not matter here;
    // the order of the settings is covered by the table test.
    QSet<QString> expected(UserPreferences::settingKeys().begin(), UserPreferences::settingKeys().end());
    // The flag comes from constructing the object, as the empty store test shows, so it is
    // expected next to the settings that persist() writes.
    expected.insert(UserPreferences::migrationFlagKey.toString());
    // Kept in a local so that begin() and end() below belong to the same list; two separate keys()
    // calls could yield iterators into two different temporaries.
    const QStringList written = store.keys();
    // Equality works in both directions: a setting that persist() forgets and a stray key that it
    // adds both fail.
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()), expected);

    using K = DefaultsStore::Kind;
    // A sample that touches each type family. Enumerations are stored as String and lists as Data,
    // while qint64, quint64 and quint32 settings all become Integer. dwellMilliseconds is the
    // telling case for Double: its default is the whole number 650, which must still not be stored
    // as an Integer. In the same way, the flags must be Boolean and not a number.
    const std::vector<std::pair<const char*, K>> kinds{
        {"dwellEnabled", K::Boolean},        {"dwellMilliseconds", K::Double},    {"dwellScope", K::String},
        {"predictionContextWindowChars", K::Integer}, {"hotkeyModifiers", K::Integer}, {"hotkeyCharacter", K::String},
        {"customPanelHex", K::Integer},      {"customPaletteSlots", K::Data},     {"recentEmojis", K::Data},
        {"customRewriteTones", K::Data},     {"panelIdleDimmingEnabled", K::Boolean},
    };
    for (const auto& [k, kind] : kinds) {
        SCOPED_TRACE(k);
        EXPECT_EQ(store.kind(key(k)), kind);
    }
    // Fixes the stored form of an enumeration as its raw string. A stored position would change
    // meaning if the enumerators were reordered; the string does not.
    EXPECT_EQ(store.object(QStringLiteral("dwellScope")), QVariant(QStringLiteral("keys")));
    // The getter returns quint64, but the stored value is a signed 64-bit integer. 0x1C0000 is
    // 1835008, far inside the signed range, so the conversion keeps the value.
    EXPECT_EQ(store.object(QStringLiteral("hotkeyModifiers")), QVariant(qint64(0x1C0000)));
    // An empty list is saved as the two bytes of an empty JSON array, so the key exists and its
    // content can still be parsed as a list.
    EXPECT_EQ(store.object(QStringLiteral("recentEmojis")), QVariant(QByteArray("[]")));
}
