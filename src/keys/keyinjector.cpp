/*
 * Routes what is to be typed to one of three outlets: a key code pair, a pair of events carrying
 * text, or a media key. Key taps are sorted by kind, with Option glyphs handled first. Strings are
 * cut into user-visible characters, and one found in the US map becomes a key press. Key codes and
 * text end in postKeyPair and postUnicodePair, which log a failure and return it. The string
 * methods combine these results without stopping early, so false means something failed while the
 * remaining characters were still attempted.
 */
#include "keys/keyinjector.h"

#include "platform/inputeventposter.h"
#include "platform/keyeventposter.h"
#include "platform/log.h"
#include "platform/service.h"
#include "settings/keyboardkey.h"
#include "settings/keyboardoptionglyphs.h"
#include "settings/physicalkeycode.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <QThread>

namespace {

const Log& log()
{
    static const Log instance(u"CGKeyPost");
    return instance;
}

quint16 arrowKeyCode(ArrowDirection direction)
{
    switch (direction) {
    case ArrowDirection::left: return 123;
    case ArrowDirection::right: return 124;
    case ArrowDirection::up: return 126;
    case ArrowDirection::down: return 125;
    }
    return 123;
}

bool isLineBreak(const QString& character)
{
    return character == u"\n" || character == u"\r";
}

// The character an Option tap of `key` types, posted as text: applications on this desktop
// read Alt+key as a menu accelerator, not as the Option layer. A dead key reaching the
// injector on its own (nothing to compose with) types its bare accent. Chords with Control or
// Command are shortcuts and stay key presses.
std::optional<QString> optionLayerText(const KeyboardKey& key, quint64 flags)
{
    if (!(flags & EventFlags::maskAlternate) || (flags & (EventFlags::maskControl | EventFlags::maskCommand)))
        return std::nullopt;
    const auto glyphs = KeyboardOptionGlyphs::glyphs(key);
    if (!glyphs)
        return std::nullopt;
    // The flags are not consulted here, so a dead key gives the same accent with or without Shift.
    if (glyphs->isDeadKey)
        return glyphs->option;
    return KeyboardOptionGlyphs::emittedGlyph(key, flags);
}

} // namespace

KeyInjector::KeyInjector(KeyEventPoster* keys, InputEventPoster* input)
    : m_keys(keys)
    , m_input(input)
{
}

KeyEventPoster& KeyInjector::keys()
{
    return m_keys ? *m_keys : platform::service<KeyEventPoster>();
}

// Unlike keys(), this may return null, when no poster was passed in and no service is installed.
// Only media keys use it, so the other taps work without one.
InputEventPoster* KeyInjector::input()
{
    if (m_input)
        return m_input;
    return platform::isInstalled<InputEventPoster>() ? &platform::service<InputEventPoster>() : nullptr;
}

const QHash<QString, KeyInjector::KeyCodeAndShift>& KeyInjector::ansiFallbackMap()
{
    static const QHash<QString, KeyCodeAndShift> map = [] {
        QHash<QString, KeyCodeAndShift> m;
        // The code at position i belongs to the characters at position i of both strings. In the
        // digit row, position 4 pairs code 23 with "5" unshifted and "%" shifted. The three lists
        // must stay equally long and in step; the codes do not run in order (5 is 23, 6 is 22).
        const auto add = [&m](QStringView plain, QStringView shifted, std::initializer_list<quint16> codes) {
            int i = 0;
            for (const quint16 code : codes) {
                m.insert(plain.mid(i, 1).toString(), {code, false});
                m.insert(shifted.mid(i, 1).toString(), {code, true});
                ++i;
            }
        };
        add(u"1234567890", u"!@#$%^&*()", {18, 19, 20, 21, 23, 22, 26, 28, 25, 29});
        add(u"-=", u"_+", {27, 24});
        add(u"[]\\", u"{}|", {33, 30, 42});
        add(u";", u":", {41});
        // The quote key has no entry in these rows, so an apostrophe or double quote is typed as
        // text. The 20 keys listed give 40 entries.
        add(u",./", u"<>?", {43, 47, 44});
        add(u"`", u"~", {50});
        return m;
    }();
    return map;
}

bool KeyInjector::isKeycodeRouted(const QString& character)
{
    return ansiFallbackMap().contains(character);
}

int KeyInjector::mediaKeyType(MediaKey key)
{
    switch (key) {
    case MediaKey::brightnessDown: return 3;
    case MediaKey::brightnessUp: return 2;
    case MediaKey::previous: return 18;
    case MediaKey::playPause: return 16;
    case MediaKey::next: return 17;
    case MediaKey::mute: return 7;
    case MediaKey::volumeDown: return 1;
    case MediaKey::volumeUp: return 0;
    }
    return 7;
}

// Splits at grapheme boundaries, so a letter followed by a combining accent is one entry of two
// UTF-16 units. Splitting by unit would post the accent apart from its letter. Empty text gives an
// empty list.
QStringList KeyInjector::characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

// On X11 a key code is posted as the keysym of its US key, which the poster finds in whatever
// layout is active, so the US map is also the layout map here.
std::optional<KeyInjector::KeyCodeAndShift> KeyInjector::keyCodeAndShift(const QString& character) const
{
    const auto& map = ansiFallbackMap();
    if (const auto it = map.constFind(character); it != map.constEnd())
        return *it;
    return std::nullopt;
}

bool KeyInjector::postKeyPair(quint16 code, quint64 flags, std::optional<qint32> targetPID)
{
    // A key-up that cannot be created must not leave the key held: the pair attempts both.
    const bool posted = keys().postKeyCodePair(code, flags, targetPID);
    if (!posted)
        log().error(u"key event for code %1 could not be posted", {pub(int(code))});
    return posted;
}

bool KeyInjector::postUnicodePair(const QString& text, quint64 flags, std::optional<qint32> targetPID)
{
    // Nothing to post counts as success, so an empty label or string is not reported as a failure.
    if (text.isEmpty())
        return true;
    // The key-up repeats the text and is attempted only once the key-down has been posted.
    if (!keys().postUnicodeText(text, flags, true, targetPID)) {
        log().error(u"unicode key event could not be posted (%1 units)", {pub(int(text.size()))});
        return false;
    }
    if (!keys().postUnicodeText(text, flags, false, targetPID)) {
        log().error(u"unicode key-up could not be posted (%1 units)", {pub(int(text.size()))});
        return false;
    }
    return true;
}

bool KeyInjector::injectTextCharacter(const QString& text, quint64 flags)
{
    // A label of several characters skips the map and goes out whole as one text pair. A single
    // "%" becomes code 23 with Shift added to the caller's flags.
    if (characters(text).size() == 1) {
        if (const auto hit = keyCodeAndShift(text))
            return postKeyPair(hit->keyCode, flags | (hit->shift ? EventFlags::maskShift : 0));
    }
    return postUnicodePair(text, flags);
}

bool KeyInjector::tapKey(const KeyboardKey& key, quint64 flags)
{
    const KeyKind& kind = key.kind;
    if (kind.kind() == KeyKind::Case::character || kind.kind() == KeyKind::Case::virtualKey) {
        // Option and Shift are removed because the glyph was already chosen for them; Option left
        // on would make the application see Alt with the text. Other flags stay.
        if (const auto text = optionLayerText(key, flags))
            return postUnicodePair(*text, flags & ~(EventFlags::maskAlternate | EventFlags::maskShift));
    }
    switch (kind.kind()) {
    case KeyKind::Case::character: {
        // Option chords that include Control or Command also arrive here, since optionLayerText
        // declines them. With no physical code for the key, the label below is typed with the
        // flags unchanged.
        if (flags & EventFlags::maskAlternate) {
            // A key without Option glyphs: the modifier goes to the physical key.
            if (const auto code = PhysicalKeyCode::codeForInjection(key))
                return postKeyPair(*code, flags);
        }
        const auto* character = kind.asCharacter();
        const QString text = (flags & EventFlags::maskShift) && character->shiftLabel ? *character->shiftLabel
                                                                                      : character->text;
        return injectTextCharacter(text, flags);
    }
    case KeyKind::Case::virtualKey:
        return postKeyPair(kind.asVirtual()->keyCode, flags);
    case KeyKind::Case::arrow:
        return postKeyPair(arrowKeyCode(kind.asArrow()->direction), flags);
    case KeyKind::Case::space:
        return postUnicodePair(QStringLiteral(" "), flags);
    case KeyKind::Case::tab:
        return postKeyPair(tabKeyCode, flags);
    case KeyKind::Case::deleteKey:
        return postKeyPair(deleteKeyCode, flags);
    case KeyKind::Case::returnKey:
        return postKeyPair(returnKeyCode, flags);
    case KeyKind::Case::escape:
        return postKeyPair(escapeKeyCode, flags);
    case KeyKind::Case::media: {
        InputEventPoster* poster = input();
        if (!poster)
            return false;
        const int type = mediaKeyType(kind.asMedia()->key);
        // Both results are stored before they are combined: joining the calls directly with &&
        // would skip the key-up after a failed key-down.
        const bool down = poster->postMediaKey(type, true);
        const bool up = poster->postMediaKey(type, false);
        return down && up;
    }
    case KeyKind::Case::modifier:
    case KeyKind::Case::arrowCluster:
    case KeyKind::Case::functionLayerToggle:
        return true; // the typing controller handles these itself
    }
    return true;
}

// Expects one character already split off by characters(), so it looks it up without counting
// graphemes as injectTextCharacter does.
bool KeyInjector::typeCharacter(const QString& character, quint64 flags)
{
    if (const auto hit = keyCodeAndShift(character))
        return postKeyPair(hit->keyCode, flags | (hit->shift ? EventFlags::maskShift : 0));
    return postUnicodePair(character, flags);
}

bool KeyInjector::typeText(const QString& text, quint64 flags)
{
    bool ok = true;
    // The call stands left of && so that it still runs after an earlier failure; with ok first,
    // one failed character would drop the rest of the text.
    for (const QString& character : characters(text))
        ok = typeCharacter(character, flags) && ok;
    return ok;
}

bool KeyInjector::typeTextPaced(const QString& text, quint64 flags, quint32 gapMicroseconds)
{
    bool ok = true;
    for (const QString& character : characters(text)) {
        // Line breaks and tabs become real key presses here, whereas typeText sends them as text
        // because the US map has no entry for them.
        if (isLineBreak(character))
            ok = postKeyPair(returnKeyCode, flags) && ok;
        else if (character == u"\t")
            ok = postKeyPair(tabKeyCode, flags) && ok;
        else
            ok = typeCharacter(character, flags) && ok;
        // Blocks the calling thread after each character, the last included: 100 characters at
        // 8000 microseconds take at least 0.8 seconds.
        QThread::usleep(gapMicroseconds);
    }
    return ok;
}

// Works out the steps without posting anything. Text gathers in a buffer that is flushed before
// each key step, which keeps the steps in text order: with the US map, "ab1" and a newline give
// text "ab", key 18, then Return.
QList<UnicodeTypingStep> KeyInjector::unicodeTypingPlan(const QString& text, const KeyCodeLookup& keyCodeFor)
{
    QList<UnicodeTypingStep> steps;
    QString buffer;
    const auto flush = [&] {
        if (!buffer.isEmpty())
            steps.append(UnicodeTypingStep::unicode(std::exchange(buffer, {})));
    };
    for (const QString& character : characters(text)) {
        if (isLineBreak(character)) {
            flush();
            steps.append(UnicodeTypingStep::returnKey());
        } else if (character == u"\t") {
            flush();
            // An empty lookup function is allowed; then everything except line breaks and tabs
            // goes as text.
            steps.append(UnicodeTypingStep::tab());
        } else if (const auto hit = keyCodeFor ? keyCodeFor(character) : std::nullopt) {
            flush();
            steps.append(UnicodeTypingStep::key(hit->keyCode, hit->shift));
        } else {
            // The limit counts UTF-16 units but cuts only between characters: 25 plain letters
            // give chunks of 20 and 5. A single character longer than 20 units is kept whole in
            // its own chunk.
            if (!buffer.isEmpty() && buffer.size() + character.size() > unicodeChunkLength)
                flush();
            buffer += character;
        }
    }
    // Text after the last key step is still in the buffer and would be lost without this.
    flush();
    return steps;
}

// Posts runs of text in chunks, so 40 letters take two text pairs where typeText posts 40.
bool KeyInjector::typeUnicodeText(const QString& text, quint64 flags)
{
    const auto plan = unicodeTypingPlan(text, [this](const QString& c) { return keyCodeAndShift(c); });
    bool ok = true;
    for (const UnicodeTypingStep& step : plan) {
        switch (step.kind) {
        case UnicodeTypingStep::Kind::unicode:
            ok = postUnicodePair(step.text, flags) && ok;
            break;
        case UnicodeTypingStep::Kind::key:
            ok = postKeyPair(step.keyCode, flags | (step.shift ? EventFlags::maskShift : 0)) && ok;
            break;
        case UnicodeTypingStep::Kind::returnKey:
            ok = postKeyPair(returnKeyCode, flags) && ok;
            break;
        case UnicodeTypingStep::Kind::tab:
            ok = postKeyPair(tabKeyCode, flags) && ok;
            break;
        }
    }
    return ok;
}

bool KeyInjector::tapKey(quint16 code, quint64 flags, std::optional<qint32> targetPID)
{
    return postKeyPair(code, flags, targetPID);
}

bool KeyInjector::postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID)
{
    return postUnicodePair(text, flags, targetPID);
}
