/*
 * Holds the user's settings in members and moves them to and from a DefaultsStore. The constructor
 * calls load(), which reads each key through a conversion that fits its type and brings some
 * numbers into range; persist() writes the settings back in one batch. Setters go through assign()
 * with the member and its changed signal. load() and persist() both pass the prediction window
 * size on to TypingWindowLimit, and load() may also write to the store, through the one-time panel
 * size migration. The key names in settingKeys(), load() and persist() have to stay the same.
 */
#include "settings/userpreferences.h"

#include "platform/defaultsstore.h"
#include "platform/service.h"
#include "settings/orderedjson.h"
#include "settings/typingwindowlimit.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

// The limits of the integer types as seen from a double. The largest qint64, 2^63 - 1, has no
// double of its own and rounds up to 2^63, so range tests have to use >= twoTo63; -2^63 is exact
// and is itself a valid qint64.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// The readings below follow how the platform's number objects convert: a boolean is also the
// number 0 or 1, and a conversion that would lose anything does not count.

// Bt: a boolean, or a number that is exactly 0 or 1.
std::optional<bool> strictBoolReading(const DefaultsStore& s, const QString& key)
{
    // None tells load() to keep the member's preset. That happens for a missing key, for text such
    // as "true", for 2 and for 0.5; 1 and 1.0 both give true.
    const QVariant v = s.object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong:
        if (const qint64 n = v.toLongLong(); n == 0 || n == 1)
            return n == 1;
        return std::nullopt;
    case QMetaType::Double:
        if (const double d = v.toDouble(); d == 0.0 || d == 1.0)
            return d == 1.0;
        return std::nullopt;
    default: return std::nullopt;
    }
}

// D: a number exactly representable as a double.
std::optional<double> exactDoubleReading(const DefaultsStore& s, const QString& key)
{
    // An integer comes back only if it survives the round trip: 40 does, while 2^53 + 1
    // (9007199254740993) becomes 9007199254740992 as a double and gives none.
    const QVariant v = s.object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::Double: return v.toDouble();
    case QMetaType::LongLong: {
        const qint64 n = v.toLongLong();
        const double d = double(n);
        // The range test must come first: the largest qint64 rounds to 2^63, and casting that back
        // to qint64 is undefined.
        if (d >= twoTo63 || qint64(d) != n)
            return std::nullopt;
        return d;
    }
    default: return std::nullopt;
    }
}

// I: a number exactly representable as a signed 64-bit integer (40.0 is, 40.5 is not).
std::optional<qint64> exactIntegerReading(const DefaultsStore& s, const QString& key)
{
    const QVariant v = s.object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Refuses what the cast below could not carry: a fraction, NaN, an infinity or a number
        // outside -2^63 to 2^63 - 1. Casting a double that is out of range is undefined, so the
        // test cannot be left to the cast.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= twoTo63 || d < -twoTo63)
            return std::nullopt;
        return qint64(d);
    }
    default: return std::nullopt;
    }
}

// U: any number, taken as an unsigned integer (negative integers wrap, fractions are cut).
std::optional<quint64> unsignedReading(const DefaultsStore& s, const QString& key)
{
    const QVariant v = s.object(key);
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1u : 0u;
    // Wraps modulo 2^64: -1 becomes 18446744073709551615, so a bit mask held as a negative integer
    // gets its bits back.
    case QMetaType::LongLong: return quint64(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d >= twoTo64 || d <= -twoTo63)
            return std::nullopt;
        // A negative double cannot be cast straight to an unsigned type, so it is cut to a qint64
        // first and then wrapped: -2.7 gives -2 and then 18446744073709551614. 3.9 gives 3.
        return d < 0 ? quint64(qint64(d)) : quint64(d);
    }
    default: return std::nullopt;
    }
}

// Enum settings are stored as the raw value persist() gets from toRaw(). Without a string reading
// for the key the result is none and the member keeps its preset.
template <typename E>
std::optional<E> enumReading(const DefaultsStore& s, const QString& key)
{
    if (const auto raw = s.stringReading(key))
        return fromRaw<E>(*raw);
    return std::nullopt;
}

// The three list settings are JSON arrays. An element that does not decode is skipped so that
// one bad entry does not cost the user the whole list (which the next persist() would then
// write back empty); data that is no array at all gives the empty default.
QJsonArray jsonArray(const QByteArray& data)
{
    // fromJson() gives a null document on a syntax error, so text broken anywhere reads as an
    // empty list, while a wrong element inside a valid array costs only that element.
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    return doc.isArray() ? doc.array() : QJsonArray();
}

// Keeps order and duplicates: ["a", 3, "b"] gives "a" and "b".
QStringList decodeStrings(const QByteArray& data)
{
    QStringList out;
    for (const QJsonValue& v : jsonArray(data))
        if (v.isString())
            out.append(v.toString());
    return out;
}

// CustomRewriteTone::fromJson() decides which elements count; those it gives nothing for are left
// out, and the rest keep their order.
QList<CustomRewriteTone> decodeRewriteTones(const QByteArray& data)
{
    QList<CustomRewriteTone> out;
    for (const QJsonValue& v : jsonArray(data))
        if (auto tone = CustomRewriteTone::fromJson(v))
            out.append(*tone);
    return out;
}

QList<CustomPaletteSlot> decodePaletteSlots(const QByteArray& data)
{
    QList<CustomPaletteSlot> out;
    for (const QJsonValue& v : jsonArray(data))
        if (auto slot = CustomPaletteSlot::fromJson(v))
            out.append(*slot);
    return out;
}

// The reverse of decodeStrings(). An empty list is written as [], which reads back as an empty
// list, so a list the user emptied is not mistaken for a missing one.
QByteArray encodeStrings(const QStringList& list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

// Each element brings its own finished JSON bytes from toJson(), and these are then joined into
// one array. Going through QJsonObject here instead would sort the keys; as it is, the order of
// members is left to the elements.
template <typename T>
QByteArray encodeRecords(const QList<T>& list)
{
    QList<QByteArray> elements;
    elements.reserve(list.size());
    for (const T& element : list)
        elements.append(element.toJson());
    return OrderedJsonObject::array(elements);
}

QByteArray encodeRewriteTones(const QList<CustomRewriteTone>& list) { return encodeRecords(list); }
QByteArray encodePaletteSlots(const QList<CustomPaletteSlot>& list) { return encodeRecords(list); }

} // namespace

// load() runs inside the constructor, so the members already hold the stored values when the
// caller gets the object. Changed signals play no part here, since load() sets the members
// directly. Building the object can also write to `store`, when
// migrateOversizedKeyboardPanelIfNeeded() has not run on it before.
UserPreferences::UserPreferences(DefaultsStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    load();
}

// Uses the platform's own store, so the DefaultsStore service has to be available before this is
// called; the work is left to the other constructor.
UserPreferences::UserPreferences(QObject* parent)
    : UserPreferences(platform::service<DefaultsStore>(), parent)
{
}

// The keys stand here in the order in which persist() writes them, and load() reads the same ones.
// A new setting needs its name in all three places; a name that differs between load() and
// persist() still compiles, but the value is then not read back at the next start. The flag named
// by migrationFlagKey is bookkeeping, not a user setting, and is not listed.
const QStringList& UserPreferences::settingKeys()
{
    static const QStringList keys{
        QStringLiteral("dwellEnabled"),
        QStringLiteral("dwellMilliseconds"),
        QStringLiteral("dwellScope"),
        QStringLiteral("dwellScreenMilliseconds"),
        QStringLiteral("dwellAction"),
        QStringLiteral("dwellAutoRevertToLeftClick"),
        QStringLiteral("dwellAlwaysInPanel"),
        QStringLiteral("dwellShowToolbar"),
        QStringLiteral("dwellHideIndicators"),
        QStringLiteral("dwellMovementTolerance"),
        QStringLiteral("dwellPostActionTolerance"),
        QStringLiteral("dwellCornerTopLeft"),
        QStringLiteral("dwellCornerTopRight"),
        QStringLiteral("dwellCornerBottomLeft"),
        QStringLiteral("dwellCornerBottomRight"),
        QStringLiteral("scanModeEnabled"),
        QStringLiteral("showPanelsButton"),
        QStringLiteral("scanIntervalMs"),
        QStringLiteral("scanMaxCycles"),
        QStringLiteral("autoCorrectOnSpaceEnabled"),
        QStringLiteral("foundationNextWordEnrichmentEnabled"),
        QStringLiteral("predictionContextWindowChars"),
        QStringLiteral("keyRepeatEnabled"),
        QStringLiteral("keyRepeatInitialDelayMs"),
        QStringLiteral("keyRepeatIntervalMs"),
        QStringLiteral("keyboardLayoutID"),
        QStringLiteral("keySoundsEnabled"),
        QStringLiteral("hotkeyKeyCode"),
        QStringLiteral("hotkeyModifiers"),
        QStringLiteral("hotkeyCharacter"),
        QStringLiteral("hotkeyMouseButton"),
        QStringLiteral("scanSelectKeyCode"),
        QStringLiteral("scanSelectModifiers"),
        QStringLiteral("scanSelectCharacter"),
        QStringLiteral("scanSelectMouseButton"),
        QStringLiteral("dictationHotkeyKeyCode"),
        QStringLiteral("dictationHotkeyModifiers"),
        QStringLiteral("dictationHotkeyCharacter"),
        QStringLiteral("dictationHotkeyMouseButton"),
        QStringLiteral("themeFontScale"),
        QStringLiteral("keyboardTypeface"),
        QStringLiteral("themePreset"),
        QStringLiteral("panelOpacity"),
        QStringLiteral("luxuryThemeEnabled"),
        QStringLiteral("customPanelHex"),
        QStringLiteral("customKeyHex"),
        QStringLiteral("customInkHex"),
        QStringLiteral("customAccentHex"),
        QStringLiteral("customPaletteSlots"),
        QStringLiteral("keyboardPanelWidth"),
        QStringLiteral("keyboardPanelHeight"),
        QStringLiteral("puckSize"),
        QStringLiteral("panelIdleDimmingEnabled"),
        QStringLiteral("panelIdleDimOpacity"),
        QStringLiteral("puckIdleDimmingEnabled"),
        QStringLiteral("idleDimGradualFadeEnabled"),
        QStringLiteral("puckIdleDimOpacity"),
        QStringLiteral("panelIdleDimDelaySeconds"),
        QStringLiteral("hasSavedPuckFrame"),
        QStringLiteral("savedPuckFrameOriginX"),
        QStringLiteral("savedPuckFrameOriginY"),
        QStringLiteral("elevenLabsSTTLanguageCode"),
        QStringLiteral("elevenLabsSTTKeytermsRaw"),
        QStringLiteral("assemblyAIVoiceFocus"),
        QStringLiteral("assemblyAIVoiceFocusThreshold"),
        QStringLiteral("assemblyAIRedactPII"),
        QStringLiteral("pauseMediaDuringDictation"),
        QStringLiteral("dictationInputDeviceUID"),
        QStringLiteral("dictationAudioRetention"),
        QStringLiteral("aiTonePreference"),
        QStringLiteral("customRewriteTones"),
        QStringLiteral("vibeTonePersonal"),
        QStringLiteral("vibeToneWork"),
        QStringLiteral("vibeToneEmail"),
        QStringLiteral("vibeToneOther"),
        QStringLiteral("polishIntensity"),
        QStringLiteral("keepRunningAfterQuit"),
        QStringLiteral("sendCrashReports"),
        QStringLiteral("recentEmojis"),
    };
    return keys;
}

// load() rounds the stored delay to a multiple of 10 and holds it between 10 and 60, so the value
// it leaves is one of these. Changing the choices means changing that line as well.
const QList<double>& UserPreferences::panelIdleDimDelayChoices()
{
    static const QList<double> choices{10, 20, 30, 40, 50, 60};
    return choices;
}

// What happens to a member's preset when its key gives no usable reading depends on the call.
// Optional readings (exactDoubleReading() and the like) keep it for a missing key and for a value
// of the wrong kind. Keys tested with contains() keep it only when missing. Plain boolReading()
// and value_or() calls overwrite it in either case. Members are assigned directly, without
// setters, so no changed signal is sent and nothing is written on the way, apart from the panel
// migration.
void UserPreferences::load()
{
    const DefaultsStore& s = m_store;
    // No contains() test: for a missing key the store's own answer replaces the preset. A boolean
    // whose preset differs from that answer needs the contains() guard used further down.
    m_dwellEnabled = s.boolReading(QStringLiteral("dwellEnabled"));
    if (const auto v = exactDoubleReading(s, QStringLiteral("dwellMilliseconds")))
        m_dwellMilliseconds = *v;
    if (const auto v = enumReading<DwellScope>(s, QStringLiteral("dwellScope")))
        m_dwellScope = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("dwellScreenMilliseconds")))
        m_dwellScreenMilliseconds = *v;
    if (const auto v = enumReading<DwellAction>(s, QStringLiteral("dwellAction")))
        m_dwellAction = *v;
    // contains() separates a missing key, which keeps the preset, from a stored false, which has
    // to win over it.
    if (s.contains(QStringLiteral("dwellAutoRevertToLeftClick")))
        m_dwellAutoRevertToLeftClick = s.boolReading(QStringLiteral("dwellAutoRevertToLeftClick"));
    if (s.contains(QStringLiteral("dwellAlwaysInPanel")))
        m_dwellAlwaysInPanel = s.boolReading(QStringLiteral("dwellAlwaysInPanel"));
    m_dwellShowToolbar = s.boolReading(QStringLiteral("dwellShowToolbar"));
    m_dwellHideIndicators = s.boolReading(QStringLiteral("dwellHideIndicators"));
    if (const auto v = exactDoubleReading(s, QStringLiteral("dwellMovementTolerance")))
        m_dwellMovementTolerance = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("dwellPostActionTolerance")))
        m_dwellPostActionTolerance = *v;
    // The four corners are stored under separate keys, so a corner without a usable value keeps
    // its preset while the others still load.
    if (const auto v = enumReading<DwellCornerAction>(s, QStringLiteral("dwellCornerTopLeft")))
        m_dwellCornerTopLeft = *v;
    if (const auto v = enumReading<DwellCornerAction>(s, QStringLiteral("dwellCornerTopRight")))
        m_dwellCornerTopRight = *v;
    if (const auto v = enumReading<DwellCornerAction>(s, QStringLiteral("dwellCornerBottomLeft")))
        m_dwellCornerBottomLeft = *v;
    if (const auto v = enumReading<DwellCornerAction>(s, QStringLiteral("dwellCornerBottomRight")))
        m_dwellCornerBottomRight = *v;
    m_scanModeEnabled = s.boolReading(QStringLiteral("scanModeEnabled"));
    m_showPanelsButton = s.boolReading(QStringLiteral("showPanelsButton"));
    if (const auto v = exactDoubleReading(s, QStringLiteral("scanIntervalMs")))
        m_scanIntervalMs = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("scanMaxCycles")))
        m_scanMaxCycles = *v;
    // Holds the count between 1 and 6: 0 becomes 1, 9 becomes 6, and 2.5 stays as it is. A stored
    // NaN ends up as 1 as well, since the comparison in std::max is false for it and the first
    // argument, the bound, is kept.
    m_scanMaxCycles = std::min(6.0, std::max(1.0, m_scanMaxCycles));
    if (s.contains(QStringLiteral("autoCorrectOnSpaceEnabled")))
        m_autoCorrectOnSpaceEnabled = s.boolReading(QStringLiteral("autoCorrectOnSpaceEnabled"));
    if (s.contains(QStringLiteral("foundationNextWordEnrichmentEnabled")))
        m_foundationNextWordEnrichmentEnabled = s.boolReading(QStringLiteral("foundationNextWordEnrichmentEnabled"));
    // Read as a whole number: 500.0 counts as 500, while 500.5 does not convert and leaves the
    // preset.
    if (const auto v = exactIntegerReading(s, QStringLiteral("predictionContextWindowChars")))
        m_predictionContextWindowChars = *v;
    if (s.contains(QStringLiteral("keyRepeatEnabled")))
        m_keyRepeatEnabled = s.boolReading(QStringLiteral("keyRepeatEnabled"));
    if (const auto v = exactDoubleReading(s, QStringLiteral("keyRepeatInitialDelayMs")))
        m_keyRepeatInitialDelayMs = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("keyRepeatIntervalMs")))
        m_keyRepeatIntervalMs = *v;
    // Outside the if, so the preset reaches the limit too when nothing is stored. It has to come
    // after m_predictionContextWindowChars is read; persist() passes the number on again whenever
    // it runs.
    TypingWindowLimit::setMaxChars(m_predictionContextWindowChars);
    if (const auto v = enumReading<KeyboardLayoutID>(s, QStringLiteral("keyboardLayoutID")))
        m_keyboardLayoutID = *v;
    if (s.contains(QStringLiteral("keySoundsEnabled")))
        m_keySoundsEnabled = s.boolReading(QStringLiteral("keySoundsEnabled"));
    // Key code and mouse button must be exact integers, while the modifiers go through
    // unsignedReading(), which also accepts a negative integer and wraps it back to the unsigned
    // value with the same bits.
    if (const auto v = exactIntegerReading(s, QStringLiteral("hotkeyKeyCode")))
        m_hotkeyKeyCode = *v;
    if (const auto v = unsignedReading(s, QStringLiteral("hotkeyModifiers")))
        m_hotkeyModifiers = *v;
    // The type test keeps a stored number from turning into text, since QVariant::toString() would
    // make "5" out of 5. An empty string is a valid value and replaces the preset.
    if (const QVariant v = s.object(QStringLiteral("hotkeyCharacter")); v.typeId() == QMetaType::QString)
        m_hotkeyCharacter = v.toString();
    if (const auto v = exactIntegerReading(s, QStringLiteral("hotkeyMouseButton")))
        m_hotkeyMouseButton = *v;
    // Same four readings as for the hotkey above. The parts load one by one, so a part that does
    // not convert keeps its preset beside the stored ones.
    if (const auto v = exactIntegerReading(s, QStringLiteral("scanSelectKeyCode")))
        m_scanSelectKeyCode = *v;
    if (const auto v = unsignedReading(s, QStringLiteral("scanSelectModifiers")))
        m_scanSelectModifiers = *v;
    if (const QVariant v = s.object(QStringLiteral("scanSelectCharacter")); v.typeId() == QMetaType::QString)
        m_scanSelectCharacter = v.toString();
    if (const auto v = exactIntegerReading(s, QStringLiteral("scanSelectMouseButton")))
        m_scanSelectMouseButton = *v;
    if (const auto v = exactIntegerReading(s, QStringLiteral("dictationHotkeyKeyCode")))
        m_dictationHotkeyKeyCode = *v;
    if (const auto v = unsignedReading(s, QStringLiteral("dictationHotkeyModifiers")))
        m_dictationHotkeyModifiers = *v;
    if (const QVariant v = s.object(QStringLiteral("dictationHotkeyCharacter")); v.typeId() == QMetaType::QString)
        m_dictationHotkeyCharacter = v.toString();
    if (const auto v = exactIntegerReading(s, QStringLiteral("dictationHotkeyMouseButton")))
        m_dictationHotkeyMouseButton = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("themeFontScale")))
        m_themeFontScale = *v;
    if (const auto v = enumReading<KeyboardTypeface>(s, QStringLiteral("keyboardTypeface")))
        m_keyboardTypeface = *v;
    if (const auto v = enumReading<ThemePreset>(s, QStringLiteral("themePreset")))
        m_themePreset = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("panelOpacity")))
        m_panelOpacity = *v;
    // Runs whether or not a value was stored. 0 becomes 0.05, so the panel cannot load as fully
    // transparent, and 3 becomes 1.
    m_panelOpacity = std::min(1.0, std::max(0.05, m_panelOpacity));
    m_luxuryThemeEnabled = s.boolReading(QStringLiteral("luxuryThemeEnabled"));
    // Keeps the low 32 bits: 0x1FF112233 gives 0xFF112233 and -1 gives 0xFFFFFFFF. The step
    // through quint64 wraps a negative number before the mask is applied. persist() goes the other
    // way and widens the colour to qint64.
    if (const auto v = exactIntegerReading(s, QStringLiteral("customPanelHex")))
        m_customPanelHex = quint32(quint64(*v) & 0xFFFFFFFFu);
    if (const auto v = exactIntegerReading(s, QStringLiteral("customKeyHex")))
        m_customKeyHex = quint32(quint64(*v) & 0xFFFFFFFFu);
    if (const auto v = exactIntegerReading(s, QStringLiteral("customInkHex")))
        m_customInkHex = quint32(quint64(*v) & 0xFFFFFFFFu);
    if (const auto v = exactIntegerReading(s, QStringLiteral("customAccentHex")))
        m_customAccentHex = quint32(quint64(*v) & 0xFFFFFFFFu);
    // A missing key keeps the preset, but data that is present and unreadable gives an empty list
    // and replaces it.
    if (const auto data = s.dataReading(QStringLiteral("customPaletteSlots")))
        m_customPaletteSlots = decodePaletteSlots(*data);
    if (const auto v = exactDoubleReading(s, QStringLiteral("keyboardPanelWidth")))
        m_keyboardPanelWidth = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("keyboardPanelHeight")))
        m_keyboardPanelHeight = *v;
    // Needs both sizes loaded, since it scales them together by one factor. It may write the two
    // keys back at once, before the rest of the settings are read.
    migrateOversizedKeyboardPanelIfNeeded();
    if (const auto v = exactDoubleReading(s, QStringLiteral("puckSize")))
        m_puckSize = *v;
    // Unlike boolReading(), which leaves the conversion to the store, this accepts only a boolean
    // or an exact 0 or 1; any other value leaves the preset, so no contains() test is needed.
    if (const auto v = strictBoolReading(s, QStringLiteral("panelIdleDimmingEnabled")))
        m_panelIdleDimmingEnabled = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("panelIdleDimOpacity")))
        m_panelIdleDimOpacity = *v;
    m_panelIdleDimOpacity = std::min(1.0, std::max(0.05, m_panelIdleDimOpacity));
    if (const auto v = strictBoolReading(s, QStringLiteral("puckIdleDimmingEnabled")))
        m_puckIdleDimmingEnabled = *v;
    if (const auto v = strictBoolReading(s, QStringLiteral("idleDimGradualFadeEnabled")))
        m_idleDimGradualFadeEnabled = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("puckIdleDimOpacity")))
        m_puckIdleDimOpacity = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("panelIdleDimDelaySeconds")))
        m_panelIdleDimDelaySeconds = *v;
    // Rounds to the nearest ten, then limits the result to 10 to 60: 47 goes through 4.7 and 5 to
    // 50, 25 through 2.5 and 3 to 30, 3 rounds to 0 and is raised to 10, and 95 rounds to 100 and
    // is cut to 60.
    m_panelIdleDimDelaySeconds = std::min(60.0, std::max(10.0, std::round(m_panelIdleDimDelaySeconds / 10) * 10));
    m_hasSavedPuckFrame = s.boolReading(QStringLiteral("hasSavedPuckFrame"));
    if (const auto v = exactDoubleReading(s, QStringLiteral("savedPuckFrameOriginX")))
        m_savedPuckFrameOriginX = *v;
    if (const auto v = exactDoubleReading(s, QStringLiteral("savedPuckFrameOriginY")))
        m_savedPuckFrameOriginY = *v;
    // value_or() overwrites the preset, so a missing key gives an empty string here rather than
    // whatever the member held.
    m_elevenLabsSTTLanguageCode = s.stringReading(QStringLiteral("elevenLabsSTTLanguageCode")).value_or(QString());
    m_elevenLabsSTTKeytermsRaw = s.stringReading(QStringLiteral("elevenLabsSTTKeytermsRaw")).value_or(QString());
    if (const auto v = enumReading<AssemblyAIVoiceFocusMode>(s, QStringLiteral("assemblyAIVoiceFocus")))
        m_assemblyAIVoiceFocus = *v;
    // Once the key exists, the store's doubleReading() decides the number; there is no fallback to
    // the preset for a value of the wrong kind, unlike with exactDoubleReading().
    if (s.contains(QStringLiteral("assemblyAIVoiceFocusThreshold")))
        m_assemblyAIVoiceFocusThreshold = s.doubleReading(QStringLiteral("assemblyAIVoiceFocusThreshold"));
    m_assemblyAIRedactPII = s.boolReading(QStringLiteral("assemblyAIRedactPII"));
    if (s.contains(QStringLiteral("pauseMediaDuringDictation")))
        m_pauseMediaDuringDictation = s.boolReading(QStringLiteral("pauseMediaDuringDictation"));
    m_dictationInputDeviceUID = s.stringReading(QStringLiteral("dictationInputDeviceUID")).value_or(QString());
    if (const auto v = enumReading<DictationAudioRetention>(s, QStringLiteral("dictationAudioRetention")))
        m_dictationAudioRetention = *v;
    if (const auto v = enumReading<AITonePreference>(s, QStringLiteral("aiTonePreference")))
        m_aiTonePreference = *v;
    // Tones that do not decode are dropped from m_customRewriteTones here, and so also from the
    // store at the next persist().
    if (const auto data = s.dataReading(QStringLiteral("customRewriteTones")))
        m_customRewriteTones = decodeRewriteTones(*data);
    if (const auto v = enumReading<VibeTone>(s, QStringLiteral("vibeTonePersonal")))
        m_vibeTonePersonal = *v;
    if (const auto v = enumReading<VibeTone>(s, QStringLiteral("vibeToneWork")))
        m_vibeToneWork = *v;
    if (const auto v = enumReading<VibeTone>(s, QStringLiteral("vibeToneEmail")))
        m_vibeToneEmail = *v;
    if (const auto v = enumReading<VibeTone>(s, QStringLiteral("vibeToneOther")))
        m_vibeToneOther = *v;
    if (const auto v = enumReading<PolishIntensity>(s, QStringLiteral("polishIntensity")))
        m_polishIntensity = *v;
    // Guarded, like the next one: a stored false is kept, and the preset counts only until the
    // first persist() writes the key.
    if (s.contains(QStringLiteral("keepRunningAfterQuit")))
        m_keepRunningAfterQuit = s.boolReading(QStringLiteral("keepRunningAfterQuit"));
    if (s.contains(QStringLiteral("sendCrashReports")))
        m_sendCrashReports = s.boolReading(QStringLiteral("sendCrashReports"));
    if (const auto data = s.dataReading(QStringLiteral("recentEmojis")))
        m_recentEmojis = decodeStrings(*data);
}

// Shrinks a panel stored at 900 or wider to a width of 760, once per store. load() calls it after
// reading both sizes; it works on the members and writes only the two sizes and its flag.
void UserPreferences::migrateOversizedKeyboardPanelIfNeeded()
{
    const QString flag = migrationFlagKey.toString();
    // The flag is kept in the store, so later starts stop here even if the user has widened the
    // panel past 900 again.
    if (m_store.boolReading(flag))
        return;
    // Set before looking at the size, so a panel widened later is never shrunk again.
    m_store.setValue(flag, true);
    // A panel below 900 keeps its size, but the flag is already set by now, so this store is not
    // looked at again. A width of exactly 900 is shrunk.
    if (m_keyboardPanelWidth < 900)
        return;
    // Taken before m_keyboardPanelWidth is overwritten, because the height needs the same factor.
    // 1000 x 400 gives 0.76 and so 760 x 304; 1520 x 200 gives 0.5 and so 760 x 100, whose height
    // is then raised to 130.
    const double scale = 760 / m_keyboardPanelWidth;
    // 280 x 130 is the smallest panel the panel host accepts.
    m_keyboardPanelWidth = std::max(m_keyboardPanelWidth * scale, 280.0);
    m_keyboardPanelHeight = std::max(m_keyboardPanelHeight * scale, 130.0);
    // Writes the two keys directly instead of calling persist(): load() has not yet read the
    // settings that come after the panel size, and persist() would overwrite their stored values
    // with the presets.
    m_store.setValues({
        {QStringLiteral("keyboardPanelWidth"), QVariant(m_keyboardPanelWidth)},
        {QStringLiteral("keyboardPanelHeight"), QVariant(m_keyboardPanelHeight)},
    });
}

// Writes a full snapshot, not just what changed, so keys that were missing are filled in and
// presets become stored values. Numbers are written as the members hold them; the limits for
// cycles, opacity and delay are applied in load(). Enums are written through toRaw() and have to
// stay readable for fromRaw().
void UserPreferences::persist()
{
    QList<QPair<QString, QVariant>> values{
        {QStringLiteral("dwellEnabled"), QVariant(m_dwellEnabled)},
        {QStringLiteral("dwellMilliseconds"), QVariant(m_dwellMilliseconds)},
        {QStringLiteral("dwellScope"), QVariant(toRaw(m_dwellScope))},
        {QStringLiteral("dwellScreenMilliseconds"), QVariant(m_dwellScreenMilliseconds)},
        {QStringLiteral("dwellAction"), QVariant(toRaw(m_dwellAction))},
        {QStringLiteral("dwellAutoRevertToLeftClick"), QVariant(m_dwellAutoRevertToLeftClick)},
        {QStringLiteral("dwellAlwaysInPanel"), QVariant(m_dwellAlwaysInPanel)},
        {QStringLiteral("dwellShowToolbar"), QVariant(m_dwellShowToolbar)},
        {QStringLiteral("dwellHideIndicators"), QVariant(m_dwellHideIndicators)},
        {QStringLiteral("dwellMovementTolerance"), QVariant(m_dwellMovementTolerance)},
        {QStringLiteral("dwellPostActionTolerance"), QVariant(m_dwellPostActionTolerance)},
        {QStringLiteral("dwellCornerTopLeft"), QVariant(toRaw(m_dwellCornerTopLeft))},
        {QStringLiteral("dwellCornerTopRight"), QVariant(toRaw(m_dwellCornerTopRight))},
        {QStringLiteral("dwellCornerBottomLeft"), QVariant(toRaw(m_dwellCornerBottomLeft))},
        {QStringLiteral("dwellCornerBottomRight"), QVariant(toRaw(m_dwellCornerBottomRight))},
        {QStringLiteral("scanModeEnabled"), QVariant(m_scanModeEnabled)},
        {QStringLiteral("showPanelsButton"), QVariant(m_showPanelsButton)},
        {QStringLiteral("scanIntervalMs"), QVariant(m_scanIntervalMs)},
        {QStringLiteral("scanMaxCycles"), QVariant(m_scanMaxCycles)},
        {QStringLiteral("autoCorrectOnSpaceEnabled"), QVariant(m_autoCorrectOnSpaceEnabled)},
        {QStringLiteral("foundationNextWordEnrichmentEnabled"), QVariant(m_foundationNextWordEnrichmentEnabled)},
        {QStringLiteral("predictionContextWindowChars"), QVariant(m_predictionContextWindowChars)},
        {QStringLiteral("keyRepeatEnabled"), QVariant(m_keyRepeatEnabled)},
        {QStringLiteral("keyRepeatInitialDelayMs"), QVariant(m_keyRepeatInitialDelayMs)},
    };
    // Keeps the limit in step with the member whenever settings are persisted. It depends on the
    // member alone, not on the list being built around it.
    TypingWindowLimit::setMaxChars(m_predictionContextWindowChars);
    // The colours are widened from quint32 to qint64, so 0xFF112233 is stored as the positive
    // number 4279312947 and reads back through exactIntegerReading(). The three lists are encoded
    // to JSON bytes, the form load() asks for with dataReading(). Modifiers go out as quint64 and
    // come back through unsignedReading().
    values.append({
        {QStringLiteral("keyRepeatIntervalMs"), QVariant(m_keyRepeatIntervalMs)},
        {QStringLiteral("keyboardLayoutID"), QVariant(toRaw(m_keyboardLayoutID))},
        {QStringLiteral("keySoundsEnabled"), QVariant(m_keySoundsEnabled)},
        {QStringLiteral("hotkeyKeyCode"), QVariant(m_hotkeyKeyCode)},
        {QStringLiteral("hotkeyModifiers"), QVariant(m_hotkeyModifiers)},
        {QStringLiteral("hotkeyCharacter"), QVariant(m_hotkeyCharacter)},
        {QStringLiteral("hotkeyMouseButton"), QVariant(m_hotkeyMouseButton)},
        {QStringLiteral("scanSelectKeyCode"), QVariant(m_scanSelectKeyCode)},
        {QStringLiteral("scanSelectModifiers"), QVariant(m_scanSelectModifiers)},
        {QStringLiteral("scanSelectCharacter"), QVariant(m_scanSelectCharacter)},
        {QStringLiteral("scanSelectMouseButton"), QVariant(m_scanSelectMouseButton)},
        {QStringLiteral("dictationHotkeyKeyCode"), QVariant(m_dictationHotkeyKeyCode)},
        {QStringLiteral("dictationHotkeyModifiers"), QVariant(m_dictationHotkeyModifiers)},
        {QStringLiteral("dictationHotkeyCharacter"), QVariant(m_dictationHotkeyCharacter)},
        {QStringLiteral("dictationHotkeyMouseButton"), QVariant(m_dictationHotkeyMouseButton)},
        {QStringLiteral("themeFontScale"), QVariant(m_themeFontScale)},
        {QStringLiteral("keyboardTypeface"), QVariant(toRaw(m_keyboardTypeface))},
        {QStringLiteral("themePreset"), QVariant(toRaw(m_themePreset))},
        {QStringLiteral("panelOpacity"), QVariant(m_panelOpacity)},
        {QStringLiteral("luxuryThemeEnabled"), QVariant(m_luxuryThemeEnabled)},
        {QStringLiteral("customPanelHex"), QVariant(qint64(m_customPanelHex))},
        {QStringLiteral("customKeyHex"), QVariant(qint64(m_customKeyHex))},
        {QStringLiteral("customInkHex"), QVariant(qint64(m_customInkHex))},
        {QStringLiteral("customAccentHex"), QVariant(qint64(m_customAccentHex))},
        {QStringLiteral("customPaletteSlots"), QVariant(encodePaletteSlots(m_customPaletteSlots))},
        {QStringLiteral("keyboardPanelWidth"), QVariant(m_keyboardPanelWidth)},
        {QStringLiteral("keyboardPanelHeight"), QVariant(m_keyboardPanelHeight)},
        {QStringLiteral("puckSize"), QVariant(m_puckSize)},
        {QStringLiteral("panelIdleDimmingEnabled"), QVariant(m_panelIdleDimmingEnabled)},
        {QStringLiteral("panelIdleDimOpacity"), QVariant(m_panelIdleDimOpacity)},
        {QStringLiteral("puckIdleDimmingEnabled"), QVariant(m_puckIdleDimmingEnabled)},
        {QStringLiteral("idleDimGradualFadeEnabled"), QVariant(m_idleDimGradualFadeEnabled)},
        {QStringLiteral("puckIdleDimOpacity"), QVariant(m_puckIdleDimOpacity)},
        {QStringLiteral("panelIdleDimDelaySeconds"), QVariant(m_panelIdleDimDelaySeconds)},
        {QStringLiteral("hasSavedPuckFrame"), QVariant(m_hasSavedPuckFrame)},
        {QStringLiteral("savedPuckFrameOriginX"), QVariant(m_savedPuckFrameOriginX)},
        {QStringLiteral("savedPuckFrameOriginY"), QVariant(m_savedPuckFrameOriginY)},
        {QStringLiteral("elevenLabsSTTLanguageCode"), QVariant(m_elevenLabsSTTLanguageCode)},
        {QStringLiteral("elevenLabsSTTKeytermsRaw"), QVariant(m_elevenLabsSTTKeytermsRaw)},
        {QStringLiteral("assemblyAIVoiceFocus"), QVariant(toRaw(m_assemblyAIVoiceFocus))},
        {QStringLiteral("assemblyAIVoiceFocusThreshold"), QVariant(m_assemblyAIVoiceFocusThreshold)},
        {QStringLiteral("assemblyAIRedactPII"), QVariant(m_assemblyAIRedactPII)},
        {QStringLiteral("pauseMediaDuringDictation"), QVariant(m_pauseMediaDuringDictation)},
        {QStringLiteral("dictationInputDeviceUID"), QVariant(m_dictationInputDeviceUID)},
        {QStringLiteral("dictationAudioRetention"), QVariant(toRaw(m_dictationAudioRetention))},
        {QStringLiteral("aiTonePreference"), QVariant(toRaw(m_aiTonePreference))},
        {QStringLiteral("customRewriteTones"), QVariant(encodeRewriteTones(m_customRewriteTones))},
        {QStringLiteral("vibeTonePersonal"), QVariant(toRaw(m_vibeTonePersonal))},
        {QStringLiteral("vibeToneWork"), QVariant(toRaw(m_vibeToneWork))},
        {QStringLiteral("vibeToneEmail"), QVariant(toRaw(m_vibeToneEmail))},
        {QStringLiteral("vibeToneOther"), QVariant(toRaw(m_vibeToneOther))},
        {QStringLiteral("polishIntensity"), QVariant(toRaw(m_polishIntensity))},
        {QStringLiteral("keepRunningAfterQuit"), QVariant(m_keepRunningAfterQuit)},
        {QStringLiteral("sendCrashReports"), QVariant(m_sendCrashReports)},
        {QStringLiteral("recentEmojis"), QVariant(encodeStrings(m_recentEmojis))},
    });
    // The one write of this method: the store is handed the whole batch together rather than key
    // by key.
    m_store.setValues(values);
}

// The setters from here on only name the member, the new value and the changed signal; what a
// change leads to is decided in assign(). Member and signal have to belong to the same setting: a
// mix-up between two settings of one type can still compile and would announce the wrong change.
void UserPreferences::setDwellEnabled(bool value) { assign(m_dwellEnabled, value, &UserPreferences::dwellEnabledChanged); }
void UserPreferences::setDwellMilliseconds(double value) { assign(m_dwellMilliseconds, value, &UserPreferences::dwellMillisecondsChanged); }
void UserPreferences::setDwellScope(DwellScope value) { assign(m_dwellScope, value, &UserPreferences::dwellScopeChanged); }
void UserPreferences::setDwellScreenMilliseconds(double value) { assign(m_dwellScreenMilliseconds, value, &UserPreferences::dwellScreenMillisecondsChanged); }
void UserPreferences::setDwellAction(DwellAction value) { assign(m_dwellAction, value, &UserPreferences::dwellActionChanged); }
void UserPreferences::setDwellAutoRevertToLeftClick(bool value) { assign(m_dwellAutoRevertToLeftClick, value, &UserPreferences::dwellAutoRevertToLeftClickChanged); }
void UserPreferences::setDwellAlwaysInPanel(bool value) { assign(m_dwellAlwaysInPanel, value, &UserPreferences::dwellAlwaysInPanelChanged); }
void UserPreferences::setDwellShowToolbar(bool value) { assign(m_dwellShowToolbar, value, &UserPreferences::dwellShowToolbarChanged); }
void UserPreferences::setDwellHideIndicators(bool value) { assign(m_dwellHideIndicators, value, &UserPreferences::dwellHideIndicatorsChanged); }
void UserPreferences::setDwellMovementTolerance(double value) { assign(m_dwellMovementTolerance, value, &UserPreferences::dwellMovementToleranceChanged); }
void UserPreferences::setDwellPostActionTolerance(double value) { assign(m_dwellPostActionTolerance, value, &UserPreferences::dwellPostActionToleranceChanged); }
void UserPreferences::setDwellCornerTopLeft(DwellCornerAction value) { assign(m_dwellCornerTopLeft, value, &UserPreferences::dwellCornerTopLeftChanged); }
void UserPreferences::setDwellCornerTopRight(DwellCornerAction value) { assign(m_dwellCornerTopRight, value, &UserPreferences::dwellCornerTopRightChanged); }
void UserPreferences::setDwellCornerBottomLeft(DwellCornerAction value) { assign(m_dwellCornerBottomLeft, value, &UserPreferences::dwellCornerBottomLeftChanged); }
void UserPreferences::setDwellCornerBottomRight(DwellCornerAction value) { assign(m_dwellCornerBottomRight, value, &UserPreferences::dwellCornerBottomRightChanged); }
void UserPreferences::setScanModeEnabled(bool value) { assign(m_scanModeEnabled, value, &UserPreferences::scanModeEnabledChanged); }
void UserPreferences::setShowPanelsButton(bool value) { assign(m_showPanelsButton, value, &UserPreferences::showPanelsButtonChanged); }
void UserPreferences::setScanIntervalMs(double value) { assign(m_scanIntervalMs, value, &UserPreferences::scanIntervalMsChanged); }
// Takes the value as given; the range of 1 to 6 is applied when load() reads it back, so callers
// should pass a number in that range.
void UserPreferences::setScanMaxCycles(double value) { assign(m_scanMaxCycles, value, &UserPreferences::scanMaxCyclesChanged); }
void UserPreferences::setAutoCorrectOnSpaceEnabled(bool value) { assign(m_autoCorrectOnSpaceEnabled, value, &UserPreferences::autoCorrectOnSpaceEnabledChanged); }
void UserPreferences::setFoundationNextWordEnrichmentEnabled(bool value) { assign(m_foundationNextWordEnrichmentEnabled, value, &UserPreferences::foundationNextWordEnrichmentEnabledChanged); }
// Does not touch TypingWindowLimit itself; the limit follows when persist() runs.
void UserPreferences::setPredictionContextWindowChars(qint64 value) { assign(m_predictionContextWindowChars, value, &UserPreferences::predictionContextWindowCharsChanged); }
void UserPreferences::setKeyRepeatEnabled(bool value) { assign(m_keyRepeatEnabled, value, &UserPreferences::keyRepeatEnabledChanged); }
void UserPreferences::setKeyRepeatInitialDelayMs(double value) { assign(m_keyRepeatInitialDelayMs, value, &UserPreferences::keyRepeatInitialDelayMsChanged); }
void UserPreferences::setKeyRepeatIntervalMs(double value) { assign(m_keyRepeatIntervalMs, value, &UserPreferences::keyRepeatIntervalMsChanged); }
void UserPreferences::setKeyboardLayoutID(KeyboardLayoutID value) { assign(m_keyboardLayoutID, value, &UserPreferences::keyboardLayoutIDChanged); }
void UserPreferences::setKeySoundsEnabled(bool value) { assign(m_keySoundsEnabled, value, &UserPreferences::keySoundsEnabledChanged); }
// A shortcut is spread over four settings, so changing one can take four calls, each with its own
// changed signal. Between the calls the key code and the modifiers may belong to different
// shortcuts.
void UserPreferences::setHotkeyKeyCode(qint64 value) { assign(m_hotkeyKeyCode, value, &UserPreferences::hotkeyKeyCodeChanged); }
void UserPreferences::setHotkeyModifiers(quint64 value) { assign(m_hotkeyModifiers, value, &UserPreferences::hotkeyModifiersChanged); }
void UserPreferences::setHotkeyCharacter(const QString& value) { assign(m_hotkeyCharacter, value, &UserPreferences::hotkeyCharacterChanged); }
void UserPreferences::setHotkeyMouseButton(qint64 value) { assign(m_hotkeyMouseButton, value, &UserPreferences::hotkeyMouseButtonChanged); }
void UserPreferences::setScanSelectKeyCode(qint64 value) { assign(m_scanSelectKeyCode, value, &UserPreferences::scanSelectKeyCodeChanged); }
void UserPreferences::setScanSelectModifiers(quint64 value) { assign(m_scanSelectModifiers, value, &UserPreferences::scanSelectModifiersChanged); }
void UserPreferences::setScanSelectCharacter(const QString& value) { assign(m_scanSelectCharacter, value, &UserPreferences::scanSelectCharacterChanged); }
void UserPreferences::setScanSelectMouseButton(qint64 value) { assign(m_scanSelectMouseButton, value, &UserPreferences::scanSelectMouseButtonChanged); }
void UserPreferences::setDictationHotkeyKeyCode(qint64 value) { assign(m_dictationHotkeyKeyCode, value, &UserPreferences::dictationHotkeyKeyCodeChanged); }
void UserPreferences::setDictationHotkeyModifiers(quint64 value) { assign(m_dictationHotkeyModifiers, value, &UserPreferences::dictationHotkeyModifiersChanged); }
void UserPreferences::setDictationHotkeyCharacter(const QString& value) { assign(m_dictationHotkeyCharacter, value, &UserPreferences::dictationHotkeyCharacterChanged); }
void UserPreferences::setDictationHotkeyMouseButton(qint64 value) { assign(m_dictationHotkeyMouseButton, value, &UserPreferences::dictationHotkeyMouseButtonChanged); }
void UserPreferences::setThemeFontScale(double value) { assign(m_themeFontScale, value, &UserPreferences::themeFontScaleChanged); }
void UserPreferences::setKeyboardTypeface(KeyboardTypeface value) { assign(m_keyboardTypeface, value, &UserPreferences::keyboardTypefaceChanged); }
void UserPreferences::setThemePreset(ThemePreset value) { assign(m_themePreset, value, &UserPreferences::themePresetChanged); }
void UserPreferences::setPanelOpacity(double value) { assign(m_panelOpacity, value, &UserPreferences::panelOpacityChanged); }
void UserPreferences::setLuxuryThemeEnabled(bool value) { assign(m_luxuryThemeEnabled, value, &UserPreferences::luxuryThemeEnabledChanged); }
// quint32 already fits the 32 bits load() keeps, so a colour set here makes the round trip through
// the store unchanged.
void UserPreferences::setCustomPanelHex(quint32 value) { assign(m_customPanelHex, value, &UserPreferences::customPanelHexChanged); }
void UserPreferences::setCustomKeyHex(quint32 value) { assign(m_customKeyHex, value, &UserPreferences::customKeyHexChanged); }
void UserPreferences::setCustomInkHex(quint32 value) { assign(m_customInkHex, value, &UserPreferences::customInkHexChanged); }
void UserPreferences::setCustomAccentHex(quint32 value) { assign(m_customAccentHex, value, &UserPreferences::customAccentHexChanged); }
// Replaces the whole list; to change one slot, pass a copy of the list with that slot changed.
void UserPreferences::setCustomPaletteSlots(const QList<CustomPaletteSlot>& value) { assign(m_customPaletteSlots, value, &UserPreferences::customPaletteSlotsChanged); }
// A width of 900 or more set here is not shrunk at the next start, because the migration has set
// its flag by then.
void UserPreferences::setKeyboardPanelWidth(double value) { assign(m_keyboardPanelWidth, value, &UserPreferences::keyboardPanelWidthChanged); }
void UserPreferences::setKeyboardPanelHeight(double value) { assign(m_keyboardPanelHeight, value, &UserPreferences::keyboardPanelHeightChanged); }
void UserPreferences::setPuckSize(double value) { assign(m_puckSize, value, &UserPreferences::puckSizeChanged); }
void UserPreferences::setPanelIdleDimmingEnabled(bool value) { assign(m_panelIdleDimmingEnabled, value, &UserPreferences::panelIdleDimmingEnabledChanged); }
void UserPreferences::setPanelIdleDimOpacity(double value) { assign(m_panelIdleDimOpacity, value, &UserPreferences::panelIdleDimOpacityChanged); }
void UserPreferences::setPuckIdleDimmingEnabled(bool value) { assign(m_puckIdleDimmingEnabled, value, &UserPreferences::puckIdleDimmingEnabledChanged); }
void UserPreferences::setIdleDimGradualFadeEnabled(bool value) { assign(m_idleDimGradualFadeEnabled, value, &UserPreferences::idleDimGradualFadeEnabledChanged); }
void UserPreferences::setPuckIdleDimOpacity(double value) { assign(m_puckIdleDimOpacity, value, &UserPreferences::puckIdleDimOpacityChanged); }
// Only a multiple of ten between 10 and 60 comes back unchanged from the store: 47 is written as
// 47 and loaded as 50. panelIdleDimDelayChoices() has the values that last.
void UserPreferences::setPanelIdleDimDelaySeconds(double value) { assign(m_panelIdleDimDelaySeconds, value, &UserPreferences::panelIdleDimDelaySecondsChanged); }
// The flag and the two coordinates are separate settings. Setting a coordinate does not raise the
// flag, so a caller that saves a position sets all three.
void UserPreferences::setHasSavedPuckFrame(bool value) { assign(m_hasSavedPuckFrame, value, &UserPreferences::hasSavedPuckFrameChanged); }
void UserPreferences::setSavedPuckFrameOriginX(double value) { assign(m_savedPuckFrameOriginX, value, &UserPreferences::savedPuckFrameOriginXChanged); }
void UserPreferences::setSavedPuckFrameOriginY(double value) { assign(m_savedPuckFrameOriginY, value, &UserPreferences::savedPuckFrameOriginYChanged); }
void UserPreferences::setElevenLabsSTTLanguageCode(const QString& value) { assign(m_elevenLabsSTTLanguageCode, value, &UserPreferences::elevenLabsSTTLanguageCodeChanged); }
void UserPreferences::setElevenLabsSTTKeytermsRaw(const QString& value) { assign(m_elevenLabsSTTKeytermsRaw, value, &UserPreferences::elevenLabsSTTKeytermsRawChanged); }
void UserPreferences::setAssemblyAIVoiceFocus(AssemblyAIVoiceFocusMode value) { assign(m_assemblyAIVoiceFocus, value, &UserPreferences::assemblyAIVoiceFocusChanged); }
void UserPreferences::setAssemblyAIVoiceFocusThreshold(double value) { assign(m_assemblyAIVoiceFocusThreshold, value, &UserPreferences::assemblyAIVoiceFocusThresholdChanged); }
void UserPreferences::setAssemblyAIRedactPII(bool value) { assign(m_assemblyAIRedactPII, value, &UserPreferences::assemblyAIRedactPIIChanged); }
void UserPreferences::setPauseMediaDuringDictation(bool value) { assign(m_pauseMediaDuringDictation, value, &UserPreferences::pauseMediaDuringDictationChanged); }
void UserPreferences::setDictationInputDeviceUID(const QString& value) { assign(m_dictationInputDeviceUID, value, &UserPreferences::dictationInputDeviceUIDChanged); }
void UserPreferences::setDictationAudioRetention(DictationAudioRetention value) { assign(m_dictationAudioRetention, value, &UserPreferences::dictationAudioRetentionChanged); }
void UserPreferences::setAiTonePreference(AITonePreference value) { assign(m_aiTonePreference, value, &UserPreferences::aiTonePreferenceChanged); }
// A tone given here has to survive toJson() and then fromJson(), or it is missing after the next
// start.
void UserPreferences::setCustomRewriteTones(const QList<CustomRewriteTone>& value) { assign(m_customRewriteTones, value, &UserPreferences::customRewriteTonesChanged); }
void UserPreferences::setVibeTonePersonal(VibeTone value) { assign(m_vibeTonePersonal, value, &UserPreferences::vibeTonePersonalChanged); }
void UserPreferences::setVibeToneWork(VibeTone value) { assign(m_vibeToneWork, value, &UserPreferences::vibeToneWorkChanged); }
void UserPreferences::setVibeToneEmail(VibeTone value) { assign(m_vibeToneEmail, value, &UserPreferences::vibeToneEmailChanged); }
void UserPreferences::setVibeToneOther(VibeTone value) { assign(m_vibeToneOther, value, &UserPreferences::vibeToneOtherChanged); }
void UserPreferences::setPolishIntensity(PolishIntensity value) { assign(m_polishIntensity, value, &UserPreferences::polishIntensityChanged); }
void UserPreferences::setKeepRunningAfterQuit(bool value) { assign(m_keepRunningAfterQuit, value, &UserPreferences::keepRunningAfterQuitChanged); }
void UserPreferences::setSendCrashReports(bool value) { assign(m_sendCrashReports, value, &UserPreferences::sendCrashReportsChanged); }
// Nothing here limits the length or removes duplicates; order and trimming are up to the caller,
// and the order given is the one that is stored.
void UserPreferences::setRecentEmojis(const QStringList& value) { assign(m_recentEmojis, value, &UserPreferences::recentEmojisChanged); }
