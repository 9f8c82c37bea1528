// The operations of UserPreferences that combine several settings or update them by a rule.

#include "settings/userpreferences.h"

#include <algorithm>

namespace {

// Narrows all three stored hotkeys alike. The cast to unsigned comes before the mask, so a key
// code of 65585 (0x10031) becomes 0x0031 and -1 becomes 0xFFFF.
HotkeyChord chord(qint64 keyCode, quint64 modifiers, const QString& character, qint64 mouseButton)
{
    // Only the low 16 bits of a stored key code count; there is no range check.
    return HotkeyChord{std::uint16_t(quint64(keyCode) & 0xFFFFu), modifiers, character, int(mouseButton)};
}

constexpr qsizetype recentEmojiLimit = 24;
// Passed to the callback as its limit, and applied here as a cut to the terms parsed from the raw
// setting.
constexpr int keytermLimit = 100;

} // namespace

HotkeyChord UserPreferences::hotkeyChord() const
{
    return chord(m_hotkeyKeyCode, m_hotkeyModifiers, m_hotkeyCharacter, m_hotkeyMouseButton);
}

HotkeyChord UserPreferences::scanSelectChord() const
{
    return chord(m_scanSelectKeyCode, m_scanSelectModifiers, m_scanSelectCharacter, m_scanSelectMouseButton);
}

HotkeyChord UserPreferences::dictationHotkeyChord() const
{
    return chord(m_dictationHotkeyKeyCode, m_dictationHotkeyModifiers, m_dictationHotkeyCharacter,
                 m_dictationHotkeyMouseButton);
}

DwellEngineConfig UserPreferences::dwellEngineConfig() const
{
    // The values are positional, so their order must match the fields of DwellEngineConfig; two
    // swapped settings of the same type would still compile.
    return DwellEngineConfig{
        m_dwellEnabled,
        m_dwellScope,
        m_dwellMilliseconds,
        m_dwellScreenMilliseconds,
        m_dwellMovementTolerance,
        m_dwellPostActionTolerance,
        m_dwellAlwaysInPanel,
        m_dwellAction,
    };
}

DwellCornerAction UserPreferences::dwellCornerAction(DwellCorner corner) const
{
    switch (corner) {
    case DwellCorner::topLeft: return m_dwellCornerTopLeft;
    case DwellCorner::topRight: return m_dwellCornerTopRight;
    case DwellCorner::bottomLeft: return m_dwellCornerBottomLeft;
    case DwellCorner::bottomRight: return m_dwellCornerBottomRight;
    }
    // Reached when the value matches no case, as an integer cast to the enum can.
    return DwellCornerAction::none;
}

// Goes through the setters instead of writing the fields. A value without a case changes nothing,
// and persist() is not called here.
void UserPreferences::setDwellCornerAction(DwellCornerAction action, DwellCorner corner)
{
    switch (corner) {
    case DwellCorner::topLeft: setDwellCornerTopLeft(action); break;
    case DwellCorner::topRight: setDwellCornerTopRight(action); break;
    case DwellCorner::bottomLeft: setDwellCornerBottomLeft(action); break;
    case DwellCorner::bottomRight: setDwellCornerBottomRight(action); break;
    }
}

VibeTone UserPreferences::vibeTone(VibeContext context) const
{
    switch (context) {
    case VibeContext::personal: return m_vibeTonePersonal;
    case VibeContext::work: return m_vibeToneWork;
    case VibeContext::email: return m_vibeToneEmail;
    case VibeContext::other: return m_vibeToneOther;
    }
    // The fallback for a context value that matches no case.
    return VibeTone::casual;
}

void UserPreferences::setVibeTone(VibeTone tone, VibeContext context)
{
    switch (context) {
    case VibeContext::personal: setVibeTonePersonal(tone); break;
    case VibeContext::work: setVibeToneWork(tone); break;
    case VibeContext::email: setVibeToneEmail(tone); break;
    case VibeContext::other: setVibeToneOther(tone); break;
    }
}

// Keeps the list newest first and without repeats: recording C on [A, B, C] gives [C, A, B]. Blank
// input returns early and leaves the list and the store untouched.
void UserPreferences::recordRecentEmoji(const QString& emoji)
{
    const QString trimmed = emoji.trimmed();
    if (trimmed.isEmpty())
        return;
    QStringList list = m_recentEmojis;
    list.removeAll(trimmed);
    list.prepend(trimmed);
    // The oldest entry is last, so a 25th distinct emoji pushes that one out.
    if (list.size() > recentEmojiLimit)
        list.resize(recentEmojiLimit);
    setRecentEmojis(list);
    persist();
}

// The margin is 14% of the puck on either side, but at least 6: a puck of 50 gives 50 + 2 * 7 =
// 64, a puck of 40 gives 40 + 2 * 6 = 52.
double UserPreferences::puckWindowSide() const
{
    // The window leaves room around the puck for its shadow and halo.
    return m_puckSize + 2 * std::max(0.14 * m_puckSize, 6.0);
}

QPointF UserPreferences::clampPuckWindowOrigin(QPointF origin, double side, const ScreenFrames& screens)
{
    if (screens.visibleFrames.isEmpty())
        return origin;
    // One rectangle around every screen, so a spot in a gap between screens of different
    // sizes is accepted.
    const QRectF& first = screens.visibleFrames.first();
    // Starting from a real frame instead of zeros keeps the point (0, 0) out of the bounds when no
    // screen covers it.
    double minX = first.left(), minY = first.top(), maxX = first.right(), maxY = first.bottom();
    for (const QRectF& frame : screens.visibleFrames) {
        minX = std::min(minX, frame.left());
        minY = std::min(minY, frame.top());
        maxX = std::max(maxX, frame.right());
        maxY = std::max(maxY, frame.bottom());
    }
    // Written as a negation so that a NaN extent also takes the fallback to the main screen.
    if (!(maxX - minX > 1 && maxY - minY > 1)) {
        const QRectF main = screens.mainVisibleFrame.value_or(QRectF());
        minX = main.left();
        minY = main.top();
        maxX = main.right();
        maxY = main.bottom();
    }
    // The lower limit first: a window larger than the bounds ends at max - side.
    return QPointF(std::min(maxX - side, std::max(origin.x(), minX)),
                   std::min(maxY - side, std::max(origin.y(), minY)));
}

QPointF UserPreferences::resolvedPuckOrigin(QPointF defaultOrigin, const ScreenFrames& screens) const
{
    // A saved origin is clamped again on reading, since the screens or the puck size may have
    // changed after it was stored.
    const QPointF origin = m_hasSavedPuckFrame ? QPointF(m_savedPuckFrameOriginX, m_savedPuckFrameOriginY)
                                               : defaultOrigin;
    return clampPuckWindowOrigin(origin, puckWindowSide(), screens);
}

void UserPreferences::recordPuckFrameOrigin(QPointF origin, const ScreenFrames& screens)
{
    const QPointF kept = clampPuckWindowOrigin(origin, puckWindowSide(), screens);
    setSavedPuckFrameOriginX(kept.x());
    setSavedPuckFrameOriginY(kept.y());
    // Set after both coordinates, so the flag does not announce a position that is only half
    // written.
    setHasSavedPuckFrame(true);
    persist();
}

ElevenLabsSTTRequestOptions UserPreferences::elevenLabsSTTRequestOptions(
    const std::function<QStringList(int limit)>& biasedDictationTerms) const
{
    ElevenLabsSTTRequestOptions options;
    if (const QString code = m_elevenLabsSTTLanguageCode.trimmed(); !code.isEmpty())
        options.languageCode = code;
    // An empty std::function would throw when called, hence the test. The typed terms below are a
    // fallback and are not merged with the callback's.
    options.keyterms = biasedDictationTerms ? biasedDictationTerms(keytermLimit) : QStringList();
    if (options.keyterms.isEmpty()) {
        options.keyterms = parseElevenLabsKeyterms(m_elevenLabsSTTKeytermsRaw);
        if (options.keyterms.size() > keytermLimit)
            options.keyterms.resize(keytermLimit);
    }
    options.diarize = false;
    options.enableLogging = true;
    options.downsampleUpload16kMono = true;
    return options;
}

QStringList UserPreferences::parseElevenLabsKeyterms(const QString& text)
{
    QStringList terms;
    // Commas and line breaks separate terms; a "\r\n" pair leaves an empty piece between its
    // halves, which is dropped like any other blank one.
    qsizetype start = 0;
    // Runs one step past the last character so that the final term is stored without a closing
    // separator: "a, b\r\nc" gives a, b, c. The size test must come first, as it guards at().
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u',' && text.at(i) != u'\n' && text.at(i) != u'\r')
            continue;
        const QString term = text.mid(start, i - start).trimmed();
        if (!term.isEmpty())
            terms.append(term);
        start = i + 1;
    }
    return terms;
}

std::unique_ptr<KeyboardLayoutProvider> UserPreferences::activeLayout() const
{
    return KeyboardLayoutProvider::forLayout(keyboardLayoutID());
}
