/*
 * Holds the user's settings as typed members in memory and announces a change to one of them
 * through that setting's own signal. Values travel from the defaults store into the members once,
 * at construction, and go back when persist() runs. In between, assign() is the shared step that
 * compares, stores and then emits. Since persist() writes the full set, two objects over the same
 * store overwrite each other's changes, and a change never persisted is lost with the object.
 * recordRecentEmoji() and recordPuckFrameOrigin() persist by themselves, which also writes out
 * whatever other changes were still waiting.
 */
#pragma once

#include "settings/customrewritetone.h"
#include "settings/vibe.h"
#include "settings/dwelltypes.h"
#include "settings/dictationaudioretention.h"
#include "platform/hotkeychord.h"
#include "settings/custompaletteslot.h"
#include "settings/keyboardlayoutid.h"
#include "settings/keyboardlayoutprovider.h"
#include "settings/preferenceenums.h"
#include "settings/screenframes.h"
#include "settings/themepreset.h"
#include "settings/elevenlabssttrequestoptions.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

// A forward declaration is enough because this header only takes and keeps a reference, so files
// including it need not see the store's definition.
class DefaultsStore;

// The user's settings: 79 values, each kept in the defaults store under a key spelled like its
// getter.
//
// Every key is read once, when the object is made: an absent key, a value of the wrong kind or
// an unreadable one leaves that setting at its default, and four numbers are clamped. After
// that the settings live in memory. Setting a value never writes the store; whoever changes
// settings calls persist(), which writes all of them at once. Main thread only.
class UserPreferences final : public QObject
{
    Q_OBJECT
public:
    // Reads the settings from `store`, which must outlive this object.
    explicit UserPreferences(DefaultsStore& store, QObject* parent = nullptr);
    // Reads the settings from the installed defaults store.
    explicit UserPreferences(QObject* parent = nullptr);

    // Marks the one-time shrinking of an oversized keyboard panel as done; not a setting.
    static constexpr QStringView migrationFlagKey = u"didMigrateCompactKeyboardPanelV1";

    // The 79 keys in the order they are read and written.
    [[nodiscard]] static const QStringList& settingKeys();
    // The values offered for panelIdleDimDelaySeconds.
    [[nodiscard]] static const QList<double>& panelIdleDimDelayChoices();

    // Writes every setting under its key as one change of the store.
    void persist();

    // Dwell clicking
    [[nodiscard]] bool dwellEnabled() const { return m_dwellEnabled; }
    // This setter and those below change memory only, so a caller can set several values and then
    // call persist() once. Without that call the new value is used for the rest of the run but is
    // not there at the next start.
    void setDwellEnabled(bool value);
    // In milliseconds, as is dwellScreenMilliseconds: the defaults 650 and 3000 are 0.65 and 3
    // seconds. The idle dimming delay further down is in seconds, so the two kinds must not be
    // mixed without a factor of 1000.
    [[nodiscard]] double dwellMilliseconds() const { return m_dwellMilliseconds; }
    void setDwellMilliseconds(double value);
    [[nodiscard]] DwellScope dwellScope() const { return m_dwellScope; }
    void setDwellScope(DwellScope value);
    [[nodiscard]] double dwellScreenMilliseconds() const { return m_dwellScreenMilliseconds; }
    void setDwellScreenMilliseconds(double value);
    [[nodiscard]] DwellAction dwellAction() const { return m_dwellAction; }
    void setDwellAction(DwellAction value);
    [[nodiscard]] bool dwellAutoRevertToLeftClick() const { return m_dwellAutoRevertToLeftClick; }
    void setDwellAutoRevertToLeftClick(bool value);
    [[nodiscard]] bool dwellAlwaysInPanel() const { return m_dwellAlwaysInPanel; }
    void setDwellAlwaysInPanel(bool value);
    [[nodiscard]] bool dwellShowToolbar() const { return m_dwellShowToolbar; }
    void setDwellShowToolbar(bool value);
    [[nodiscard]] bool dwellHideIndicators() const { return m_dwellHideIndicators; }
    void setDwellHideIndicators(bool value);
    [[nodiscard]] double dwellMovementTolerance() const { return m_dwellMovementTolerance; }
    void setDwellMovementTolerance(double value);
    [[nodiscard]] double dwellPostActionTolerance() const { return m_dwellPostActionTolerance; }
    void setDwellPostActionTolerance(double value);
    // The four corners are separate settings with separate keys and signals. Code that handles a
    // corner as a value can go through dwellCornerAction() and setDwellCornerAction() instead of
    // choosing among these pairs itself.
    [[nodiscard]] DwellCornerAction dwellCornerTopLeft() const { return m_dwellCornerTopLeft; }
    void setDwellCornerTopLeft(DwellCornerAction value);
    [[nodiscard]] DwellCornerAction dwellCornerTopRight() const { return m_dwellCornerTopRight; }
    void setDwellCornerTopRight(DwellCornerAction value);
    [[nodiscard]] DwellCornerAction dwellCornerBottomLeft() const { return m_dwellCornerBottomLeft; }
    void setDwellCornerBottomLeft(DwellCornerAction value);
    [[nodiscard]] DwellCornerAction dwellCornerBottomRight() const { return m_dwellCornerBottomRight; }
    void setDwellCornerBottomRight(DwellCornerAction value);

    // Switch scanning and the panels button
    [[nodiscard]] bool scanModeEnabled() const { return m_scanModeEnabled; }
    void setScanModeEnabled(bool value);
    [[nodiscard]] bool showPanelsButton() const { return m_showPanelsButton; }
    void setShowPanelsButton(bool value);
    [[nodiscard]] double scanIntervalMs() const { return m_scanIntervalMs; }
    void setScanIntervalMs(double value);
    // Held as a double although it counts cycles, so a fractional value can be stored and read
    // back; code that needs a whole number has to round it.
    [[nodiscard]] double scanMaxCycles() const { return m_scanMaxCycles; }
    void setScanMaxCycles(double value);

    // Typing
    [[nodiscard]] bool autoCorrectOnSpaceEnabled() const { return m_autoCorrectOnSpaceEnabled; }
    void setAutoCorrectOnSpaceEnabled(bool value);
    [[nodiscard]] bool foundationNextWordEnrichmentEnabled() const { return m_foundationNextWordEnrichmentEnabled; }
    void setFoundationNextWordEnrichmentEnabled(bool value);
    [[nodiscard]] qint64 predictionContextWindowChars() const { return m_predictionContextWindowChars; }
    void setPredictionContextWindowChars(qint64 value);
    [[nodiscard]] bool keyRepeatEnabled() const { return m_keyRepeatEnabled; }
    void setKeyRepeatEnabled(bool value);
    [[nodiscard]] double keyRepeatInitialDelayMs() const { return m_keyRepeatInitialDelayMs; }
    void setKeyRepeatInitialDelayMs(double value);
    [[nodiscard]] double keyRepeatIntervalMs() const { return m_keyRepeatIntervalMs; }
    void setKeyRepeatIntervalMs(double value);
    [[nodiscard]] KeyboardLayoutID keyboardLayoutID() const { return m_keyboardLayoutID; }
    void setKeyboardLayoutID(KeyboardLayoutID value);
    [[nodiscard]] bool keySoundsEnabled() const { return m_keySoundsEnabled; }
    void setKeySoundsEnabled(bool value);

    // Shortcuts: modifiers are the macOS flag bits, a mouse button of -1 means a keyboard shortcut
    [[nodiscard]] qint64 hotkeyKeyCode() const { return m_hotkeyKeyCode; }
    void setHotkeyKeyCode(qint64 value);
    [[nodiscard]] quint64 hotkeyModifiers() const { return m_hotkeyModifiers; }
    void setHotkeyModifiers(quint64 value);
    [[nodiscard]] const QString& hotkeyCharacter() const { return m_hotkeyCharacter; }
    void setHotkeyCharacter(const QString& value);
    // Compare this with -1 explicitly. Used directly as a condition, -1 counts as true in C++ and
    // a keyboard shortcut would be taken for a mouse one.
    [[nodiscard]] qint64 hotkeyMouseButton() const { return m_hotkeyMouseButton; }
    void setHotkeyMouseButton(qint64 value);
    [[nodiscard]] qint64 scanSelectKeyCode() const { return m_scanSelectKeyCode; }
    void setScanSelectKeyCode(qint64 value);
    [[nodiscard]] quint64 scanSelectModifiers() const { return m_scanSelectModifiers; }
    void setScanSelectModifiers(quint64 value);
    [[nodiscard]] const QString& scanSelectCharacter() const { return m_scanSelectCharacter; }
    void setScanSelectCharacter(const QString& value);
    [[nodiscard]] qint64 scanSelectMouseButton() const { return m_scanSelectMouseButton; }
    void setScanSelectMouseButton(qint64 value);
    [[nodiscard]] qint64 dictationHotkeyKeyCode() const { return m_dictationHotkeyKeyCode; }
    void setDictationHotkeyKeyCode(qint64 value);
    [[nodiscard]] quint64 dictationHotkeyModifiers() const { return m_dictationHotkeyModifiers; }
    void setDictationHotkeyModifiers(quint64 value);
    [[nodiscard]] const QString& dictationHotkeyCharacter() const { return m_dictationHotkeyCharacter; }
    void setDictationHotkeyCharacter(const QString& value);
    [[nodiscard]] qint64 dictationHotkeyMouseButton() const { return m_dictationHotkeyMouseButton; }
    void setDictationHotkeyMouseButton(qint64 value);

    // Appearance
    [[nodiscard]] double themeFontScale() const { return m_themeFontScale; }
    void setThemeFontScale(double value);
    [[nodiscard]] KeyboardTypeface keyboardTypeface() const { return m_keyboardTypeface; }
    void setKeyboardTypeface(KeyboardTypeface value);
    [[nodiscard]] ThemePreset themePreset() const { return m_themePreset; }
    void setThemePreset(ThemePreset value);
    [[nodiscard]] double panelOpacity() const { return m_panelOpacity; }
    void setPanelOpacity(double value);
    [[nodiscard]] bool luxuryThemeEnabled() const { return m_luxuryThemeEnabled; }
    void setLuxuryThemeEnabled(bool value);
    [[nodiscard]] quint32 customPanelHex() const { return m_customPanelHex; }
    void setCustomPanelHex(quint32 value);
    [[nodiscard]] quint32 customKeyHex() const { return m_customKeyHex; }
    void setCustomKeyHex(quint32 value);
    [[nodiscard]] quint32 customInkHex() const { return m_customInkHex; }
    void setCustomInkHex(quint32 value);
    [[nodiscard]] quint32 customAccentHex() const { return m_customAccentHex; }
    void setCustomAccentHex(quint32 value);
    // Returns a reference to the member, not a copy. A caller that loops over it while something
    // may call the setter should take its own QList first; the copy is cheap because Qt shares the
    // data until one side changes.
    [[nodiscard]] const QList<CustomPaletteSlot>& customPaletteSlots() const { return m_customPaletteSlots; }
    void setCustomPaletteSlots(const QList<CustomPaletteSlot>& value);

    // Keyboard panel and puck
    [[nodiscard]] double keyboardPanelWidth() const { return m_keyboardPanelWidth; }
    void setKeyboardPanelWidth(double value);
    [[nodiscard]] double keyboardPanelHeight() const { return m_keyboardPanelHeight; }
    void setKeyboardPanelHeight(double value);
    [[nodiscard]] double puckSize() const { return m_puckSize; }
    void setPuckSize(double value);
    [[nodiscard]] bool panelIdleDimmingEnabled() const { return m_panelIdleDimmingEnabled; }
    void setPanelIdleDimmingEnabled(bool value);
    [[nodiscard]] double panelIdleDimOpacity() const { return m_panelIdleDimOpacity; }
    void setPanelIdleDimOpacity(double value);
    [[nodiscard]] bool puckIdleDimmingEnabled() const { return m_puckIdleDimmingEnabled; }
    void setPuckIdleDimmingEnabled(bool value);
    [[nodiscard]] bool idleDimGradualFadeEnabled() const { return m_idleDimGradualFadeEnabled; }
    void setIdleDimGradualFadeEnabled(bool value);
    [[nodiscard]] double puckIdleDimOpacity() const { return m_puckIdleDimOpacity; }
    void setPuckIdleDimOpacity(double value);
    // In seconds, unlike the dwell, scan and key repeat times. The type allows any double, so a
    // stored value need not be one of panelIdleDimDelayChoices(), and a control listing those
    // choices must cope with a value that matches none.
    [[nodiscard]] double panelIdleDimDelaySeconds() const { return m_panelIdleDimDelaySeconds; }
    void setPanelIdleDimDelaySeconds(double value);
    // Tells whether the two origin values below mean anything. The flag is needed because 0, 0 is
    // a real screen position as well as the initial value, so the coordinates alone cannot show
    // that nothing was recorded.
    [[nodiscard]] bool hasSavedPuckFrame() const { return m_hasSavedPuckFrame; }
    void setHasSavedPuckFrame(bool value);
    // Setting the coordinates directly bypasses the screen check that recordPuckFrameOrigin()
    // makes. resolvedPuckOrigin() applies the check again on reading, so prefer it to this raw
    // value when placing the window.
    [[nodiscard]] double savedPuckFrameOriginX() const { return m_savedPuckFrameOriginX; }
    void setSavedPuckFrameOriginX(double value);
    [[nodiscard]] double savedPuckFrameOriginY() const { return m_savedPuckFrameOriginY; }
    void setSavedPuckFrameOriginY(double value);

    // Dictation
    [[nodiscard]] const QString& elevenLabsSTTLanguageCode() const { return m_elevenLabsSTTLanguageCode; }
    void setElevenLabsSTTLanguageCode(const QString& value);
    // The text as one string, not yet split into terms. For example, "alpha, beta" followed by a
    // line break, a blank line and " gamma" is split by parseElevenLabsKeyterms() into alpha, beta
    // and gamma.
    [[nodiscard]] const QString& elevenLabsSTTKeytermsRaw() const { return m_elevenLabsSTTKeytermsRaw; }
    void setElevenLabsSTTKeytermsRaw(const QString& value);
    [[nodiscard]] AssemblyAIVoiceFocusMode assemblyAIVoiceFocus() const { return m_assemblyAIVoiceFocus; }
    void setAssemblyAIVoiceFocus(AssemblyAIVoiceFocusMode value);
    [[nodiscard]] double assemblyAIVoiceFocusThreshold() const { return m_assemblyAIVoiceFocusThreshold; }
    void setAssemblyAIVoiceFocusThreshold(double value);
    // Starts as false, and an absent or unreadable key leaves it so; redaction is asked for only
    // after it has been switched on.
    [[nodiscard]] bool assemblyAIRedactPII() const { return m_assemblyAIRedactPII; }
    void setAssemblyAIRedactPII(bool value);
    [[nodiscard]] bool pauseMediaDuringDictation() const { return m_pauseMediaDuringDictation; }
    void setPauseMediaDuringDictation(bool value);
    [[nodiscard]] const QString& dictationInputDeviceUID() const { return m_dictationInputDeviceUID; }
    void setDictationInputDeviceUID(const QString& value);
    [[nodiscard]] DictationAudioRetention dictationAudioRetention() const { return m_dictationAudioRetention; }
    void setDictationAudioRetention(DictationAudioRetention value);

    // AI polish and rewrite
    [[nodiscard]] AITonePreference aiTonePreference() const { return m_aiTonePreference; }
    void setAiTonePreference(AITonePreference value);
    [[nodiscard]] const QList<CustomRewriteTone>& customRewriteTones() const { return m_customRewriteTones; }
    void setCustomRewriteTones(const QList<CustomRewriteTone>& value);
    // One tone is kept for each of four contexts. vibeTone() and setVibeTone() reach them by
    // VibeContext, so a new context needs a setting here and a case in both.
    [[nodiscard]] VibeTone vibeTonePersonal() const { return m_vibeTonePersonal; }
    void setVibeTonePersonal(VibeTone value);
    [[nodiscard]] VibeTone vibeToneWork() const { return m_vibeToneWork; }
    void setVibeToneWork(VibeTone value);
    [[nodiscard]] VibeTone vibeToneEmail() const { return m_vibeToneEmail; }
    void setVibeToneEmail(VibeTone value);
    [[nodiscard]] VibeTone vibeToneOther() const { return m_vibeToneOther; }
    void setVibeToneOther(VibeTone value);
    [[nodiscard]] PolishIntensity polishIntensity() const { return m_polishIntensity; }
    void setPolishIntensity(PolishIntensity value);

    // Application, privacy and emoji
    [[nodiscard]] bool keepRunningAfterQuit() const { return m_keepRunningAfterQuit; }
    void setKeepRunningAfterQuit(bool value);
    // Off unless the store holds a readable true value, so a damaged or missing key never turns
    // reporting on.
    [[nodiscard]] bool sendCrashReports() const { return m_sendCrashReports; }
    void setSendCrashReports(bool value);
    // Newest first when filled through recordRecentEmoji(), which also holds the length to 24:
    // with 24 other entries present, a new emoji pushes out the last one. The reference follows
    // the member, so copy the list before recording from inside a loop over it.
    [[nodiscard]] const QStringList& recentEmojis() const { return m_recentEmojis; }
    void setRecentEmojis(const QStringList& value);

    // Shortcut records built from each group of four settings.
    // The rows of the chosen letter layout, built anew on every read so a changed setting takes
    // effect at the next one.
    [[nodiscard]] std::unique_ptr<KeyboardLayoutProvider> activeLayout() const;
    // Reads the four hotkey settings as they stand at the call. An observer that calls this from
    // hotkeyKeyCodeChanged can get the new key code with the previous modifiers or character,
    // because these are set one after another. Rebuild the chord once the whole group is set.
    [[nodiscard]] HotkeyChord hotkeyChord() const;
    [[nodiscard]] HotkeyChord scanSelectChord() const;
    [[nodiscard]] HotkeyChord dictationHotkeyChord() const;

    // Gives the dwell settings as one record, returned by value. Whoever keeps it has to ask again
    // after a dwell setting changes, since later setter calls do not reach a copy already handed
    // out.
    [[nodiscard]] DwellEngineConfig dwellEngineConfig() const;

    // Selects the setting by corner at run time. A new DwellCorner value would need its own
    // setting as well as a branch here and in the setter.
    [[nodiscard]] DwellCornerAction dwellCornerAction(DwellCorner corner) const;
    // Does not persist.
    void setDwellCornerAction(DwellCornerAction action, DwellCorner corner);

    // Gives the tone currently held in memory for the context, including a change that has not
    // been persisted yet.
    [[nodiscard]] VibeTone vibeTone(VibeContext context) const;
    // Does not persist.
    void setVibeTone(VibeTone tone, VibeContext context);

    // Puts the emoji (trimmed) first in recentEmojis, keeps at most 24, and persists. A blank
    // text changes nothing.
    void recordRecentEmoji(const QString& emoji);

    // Where the minimized puck's window goes: the recorded origin, or `defaultOrigin` when none
    // was recorded, kept inside `screens`. Writes nothing.
    [[nodiscard]] QPointF resolvedPuckOrigin(QPointF defaultOrigin, const ScreenFrames& screens) const;
    // Records the puck window's origin, kept inside `screens`, and persists.
    void recordPuckFrameOrigin(QPointF origin, const ScreenFrames& screens);
    // Side of the puck's square window for the current puckSize.
    [[nodiscard]] double puckWindowSide() const;

    // The options of one ElevenLabs transcription request. `biasedDictationTerms` gives the
    // dictionary's dictation key terms, at most the limit it is called with.
    [[nodiscard]] ElevenLabsSTTRequestOptions elevenLabsSTTRequestOptions(
        const std::function<QStringList(int limit)>& biasedDictationTerms) const;
    // Splits typed key terms at commas and line breaks, trimmed, blanks dropped.
    [[nodiscard]] static QStringList parseElevenLabsKeyterms(const QString& text);

Q_SIGNALS:
    // The signals carry the value after it has been stored, so a slot may use either the argument
    // or the getter. Nothing is sent for the value found at construction: an observer must read
    // the getter once when it connects and rely on the signal afterwards.
    void dwellEnabledChanged(bool value);
    void dwellMillisecondsChanged(double value);
    void dwellScopeChanged(DwellScope value);
    void dwellScreenMillisecondsChanged(double value);
    void dwellActionChanged(DwellAction value);
    void dwellAutoRevertToLeftClickChanged(bool value);
    void dwellAlwaysInPanelChanged(bool value);
    void dwellShowToolbarChanged(bool value);
    void dwellHideIndicatorsChanged(bool value);
    void dwellMovementToleranceChanged(double value);
    void dwellPostActionToleranceChanged(double value);
    void dwellCornerTopLeftChanged(DwellCornerAction value);
    void dwellCornerTopRightChanged(DwellCornerAction value);
    void dwellCornerBottomLeftChanged(DwellCornerAction value);
    void dwellCornerBottomRightChanged(DwellCornerAction value);
    void scanModeEnabledChanged(bool value);
    void showPanelsButtonChanged(bool value);
    void scanIntervalMsChanged(double value);
    void scanMaxCyclesChanged(double value);
    void autoCorrectOnSpaceEnabledChanged(bool value);
    void foundationNextWordEnrichmentEnabledChanged(bool value);
    void predictionContextWindowCharsChanged(qint64 value);
    void keyRepeatEnabledChanged(bool value);
    void keyRepeatInitialDelayMsChanged(double value);
    void keyRepeatIntervalMsChanged(double value);
    void keyboardLayoutIDChanged(KeyboardLayoutID value);
    void keySoundsEnabledChanged(bool value);
    void hotkeyKeyCodeChanged(qint64 value);
    void hotkeyModifiersChanged(quint64 value);
    void hotkeyCharacterChanged(const QString& value);
    void hotkeyMouseButtonChanged(qint64 value);
    void scanSelectKeyCodeChanged(qint64 value);
    void scanSelectModifiersChanged(quint64 value);
    void scanSelectCharacterChanged(const QString& value);
    void scanSelectMouseButtonChanged(qint64 value);
    void dictationHotkeyKeyCodeChanged(qint64 value);
    void dictationHotkeyModifiersChanged(quint64 value);
    void dictationHotkeyCharacterChanged(const QString& value);
    void dictationHotkeyMouseButtonChanged(qint64 value);
    void themeFontScaleChanged(double value);
    void keyboardTypefaceChanged(KeyboardTypeface value);
    void themePresetChanged(ThemePreset value);
    void panelOpacityChanged(double value);
    void luxuryThemeEnabledChanged(bool value);
    void customPanelHexChanged(quint32 value);
    void customKeyHexChanged(quint32 value);
    void customInkHexChanged(quint32 value);
    void customAccentHexChanged(quint32 value);
    void customPaletteSlotsChanged(const QList<CustomPaletteSlot>& value);
    void keyboardPanelWidthChanged(double value);
    void keyboardPanelHeightChanged(double value);
    void puckSizeChanged(double value);
    void panelIdleDimmingEnabledChanged(bool value);
    void panelIdleDimOpacityChanged(double value);
    void puckIdleDimmingEnabledChanged(bool value);
    void idleDimGradualFadeEnabledChanged(bool value);
    void puckIdleDimOpacityChanged(double value);
    void panelIdleDimDelaySecondsChanged(double value);
    void hasSavedPuckFrameChanged(bool value);
    void savedPuckFrameOriginXChanged(double value);
    void savedPuckFrameOriginYChanged(double value);
    void elevenLabsSTTLanguageCodeChanged(const QString& value);
    void elevenLabsSTTKeytermsRawChanged(const QString& value);
    void assemblyAIVoiceFocusChanged(AssemblyAIVoiceFocusMode value);
    void assemblyAIVoiceFocusThresholdChanged(double value);
    void assemblyAIRedactPIIChanged(bool value);
    void pauseMediaDuringDictationChanged(bool value);
    void dictationInputDeviceUIDChanged(const QString& value);
    void dictationAudioRetentionChanged(DictationAudioRetention value);
    void aiTonePreferenceChanged(AITonePreference value);
    void customRewriteTonesChanged(const QList<CustomRewriteTone>& value);
    void vibeTonePersonalChanged(VibeTone value);
    void vibeToneWorkChanged(VibeTone value);
    void vibeToneEmailChanged(VibeTone value);
    void vibeToneOtherChanged(VibeTone value);
    void polishIntensityChanged(PolishIntensity value);
    void keepRunningAfterQuitChanged(bool value);
    void sendCrashReportsChanged(bool value);
    void recentEmojisChanged(const QStringList& value);

private:
    // Works during construction, before anyone outside can have connected to a signal. The member
    // initialisers have already run, so a key that yields nothing usable needs no handling beyond
    // leaving its member alone.
    void load();
    // Has to come after load(): before it, the panel members hold 760 by 300 whatever the store
    // contains, and an oversized panel would go unnoticed. Its marker under migrationFlagKey is
    // not among the setting keys, so persist() does not write it and this step must record it
    // separately.
    void migrateOversizedKeyboardPanelIfNeeded();
    // Stores a setting and tells its observers, when it really changes.
    template <typename T, typename Signal>
    void assign(T& member, const T& value, Signal changed)
    {
        // Also ends feedback loops: when a slot passes the value it just received back to the
        // setter, the call stops here. Doubles are compared exactly, so 650 and 650.0001 count as
        // different. A NaN equals nothing, itself included, and would be stored and announced on
        // every call.
        if (member == value)
            return;
        // Must precede the signal, so that slots calling the getter see the new value. If a slot
        // sets the same setting again, the nested change is announced first. Later slots of the
        // outer signal then still get the older value where the signal takes it by copy, but the
        // newer one where it takes a reference, as for strings and lists.
        member = value;
        Q_EMIT (this->*changed)(member);
    }
    // Static, so the result depends only on the origin, side and screens passed in. Both recording
    // and resolving need it: a display may have been removed, or the puck enlarged, since the
    // origin was recorded, and a position that fitted then may not fit now.
    static QPointF clampPuckWindowOrigin(QPointF origin, double windowSide, const ScreenFrames& screens);

    // Not owned. A reference cannot be pointed elsewhere, so the object stays with this store for
    // life and persist() writes to the one the values were read from.
    DefaultsStore& m_store;

    // The initialisers from here on are the only defaults: they stand whenever a key gives no
    // usable value. Changing one affects users whose store lacks that key, but not those who have
    // persisted, since persist() writes defaults too. A new setting needs a member here, its
    // accessors and signal, its key in settingKeys(), and a place in both reading and writing.
    bool m_dwellEnabled = false;
    double m_dwellMilliseconds = 650;
    // An enum setting whose stored form is no longer recognised falls back to its initialiser, and
    // the next persist() then replaces the stored form. Renaming or removing an enum value can
    // therefore lose a user's choice for good.
    DwellScope m_dwellScope = DwellScope::keys;
    double m_dwellScreenMilliseconds = 3000;
    DwellAction m_dwellAction = DwellAction::leftClick;
    bool m_dwellAutoRevertToLeftClick = true;
    bool m_dwellAlwaysInPanel = true;
    bool m_dwellShowToolbar = false;
    bool m_dwellHideIndicators = false;
    double m_dwellMovementTolerance = 20;
    double m_dwellPostActionTolerance = 20;
    DwellCornerAction m_dwellCornerTopLeft = DwellCornerAction::none;
    DwellCornerAction m_dwellCornerTopRight = DwellCornerAction::none;
    DwellCornerAction m_dwellCornerBottomLeft = DwellCornerAction::none;
    DwellCornerAction m_dwellCornerBottomRight = DwellCornerAction::none;
    bool m_scanModeEnabled = false;
    bool m_showPanelsButton = false;
    double m_scanIntervalMs = 1000;
    double m_scanMaxCycles = 3;
    bool m_autoCorrectOnSpaceEnabled = false;
    bool m_foundationNextWordEnrichmentEnabled = false;
    qint64 m_predictionContextWindowChars = 512;
    bool m_keyRepeatEnabled = true;
    double m_keyRepeatInitialDelayMs = 500;
    double m_keyRepeatIntervalMs = 100;
    KeyboardLayoutID m_keyboardLayoutID = KeyboardLayoutID::qwerty;
    bool m_keySoundsEnabled = true;
    // Key code 40 is the K key in the macOS virtual key numbering, matching the character kept
    // below. The code and the character must be changed together.
    qint64 m_hotkeyKeyCode = 40;
    // The sum of three macOS flags: 0x100000 for Command, 0x080000 for Option and 0x040000 for
    // Control give 0x1C0000. The other two shortcuts start with the same mask and differ only in
    // the key.
    quint64 m_hotkeyModifiers = 0x1C0000;
    QString m_hotkeyCharacter = QStringLiteral("k");
    qint64 m_hotkeyMouseButton = -1;
    // Key code 38 is J in the same numbering, which keeps this shortcut distinct from the one on
    // K.
    qint64 m_scanSelectKeyCode = 38;
    quint64 m_scanSelectModifiers = 0x1C0000;
    QString m_scanSelectCharacter = QStringLiteral("j");
    qint64 m_scanSelectMouseButton = -1;
    // Key code 2 is D. With all three masks equal, the key is what tells the default shortcuts
    // apart.
    qint64 m_dictationHotkeyKeyCode = 2;
    quint64 m_dictationHotkeyModifiers = 0x1C0000;
    QString m_dictationHotkeyCharacter = QStringLiteral("d");
    qint64 m_dictationHotkeyMouseButton = -1;
    // The starting scale is above 1, so resetting to the default is not the same as setting a
    // neutral 1.0.
    double m_themeFontScale = 1.1;
    KeyboardTypeface m_keyboardTypeface = KeyboardTypeface::sfPro;
    ThemePreset m_themePreset = ThemePreset::paperInk;
    double m_panelOpacity = 1.0;
    bool m_luxuryThemeEnabled = false;
    // This and the three colours below fill the low 24 bits and leave the top byte zero, so there
    // is no opacity in them; opacity is kept separately in m_panelOpacity.
    quint32 m_customPanelHex = 0xF0E8D4;
    quint32 m_customKeyHex = 0xFAF5E8;
    quint32 m_customInkHex = 0x3C2D1E;
    quint32 m_customAccentHex = 0xC77A3F;
    QList<CustomPaletteSlot> m_customPaletteSlots;
    double m_keyboardPanelWidth = 760;
    double m_keyboardPanelHeight = 300;
    double m_puckSize = 60;
    bool m_panelIdleDimmingEnabled = true;
    // Kept apart from m_panelOpacity, so dimming can end without having overwritten the user's
    // normal opacity. The puck has its own value, and its default of 0.45 is lower than the
    // panel's 0.72.
    double m_panelIdleDimOpacity = 0.72;
    bool m_puckIdleDimmingEnabled = true;
    bool m_idleDimGradualFadeEnabled = true;
    double m_puckIdleDimOpacity = 0.45;
    double m_panelIdleDimDelaySeconds = 10;
    bool m_hasSavedPuckFrame = false;
    double m_savedPuckFrameOriginX = 0;
    double m_savedPuckFrameOriginY = 0;
    QString m_elevenLabsSTTLanguageCode;
    QString m_elevenLabsSTTKeytermsRaw;
    AssemblyAIVoiceFocusMode m_assemblyAIVoiceFocus = AssemblyAIVoiceFocusMode::off;
    double m_assemblyAIVoiceFocusThreshold = 0.7;
    bool m_assemblyAIRedactPII = false;
    bool m_pauseMediaDuringDictation = true;
    QString m_dictationInputDeviceUID;
    // An absent or unreadable key gives seven days, so a failed read changes how long recordings
    // are kept if the user had chosen another period.
    DictationAudioRetention m_dictationAudioRetention = DictationAudioRetention::sevenDays;
    AITonePreference m_aiTonePreference = AITonePreference::neutral;
    QList<CustomRewriteTone> m_customRewriteTones;
    VibeTone m_vibeTonePersonal = VibeTone::casual;
    VibeTone m_vibeToneWork = VibeTone::casual;
    VibeTone m_vibeToneEmail = VibeTone::casual;
    VibeTone m_vibeToneOther = VibeTone::casual;
    PolishIntensity m_polishIntensity = PolishIntensity::light;
    bool m_keepRunningAfterQuit = true;
    bool m_sendCrashReports = false;
    // Starts empty, as do the palette slots and custom tones, so code showing these lists must
    // handle having no entries.
    QStringList m_recentEmojis;
};
