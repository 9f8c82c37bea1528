#pragma once

#include "keys/unicodetypingstep.h"
#include "settings/keykind.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class InputEventPoster;
class KeyEventPoster;
struct KeyboardKey;

// Turns what the on-screen keyboard and the typing pipeline want to type into synthetic key
// events for the focused application. Digits and the punctuation of a US keyboard go as
// presses of the key that types them; every other character goes as an event that carries
// the text itself.
//
// Every operation returns whether all its events were posted: an event that could not be
// created is reported as a failure, never as typed.
class KeyInjector
{
public:
    struct KeyCodeAndShift
    {
        quint16 keyCode = 0;
        bool shift = false;
        bool operator==(const KeyCodeAndShift&) const = default;
    };
    using KeyCodeLookup = std::function<std::optional<KeyCodeAndShift>(const QString& character)>;

    static constexpr quint16 tabKeyCode = 48;
    static constexpr quint16 deleteKeyCode = 51;
    static constexpr quint16 returnKeyCode = 36;
    static constexpr quint16 escapeKeyCode = 53;
    static constexpr quint16 spaceKeyCode = 49;
    static constexpr quint16 forwardDeleteKeyCode = 117;
    static constexpr int unicodeChunkLength = 20;
    static constexpr quint32 securePacingGapMicroseconds = 8000;

    // Posters default to the installed platform services.
    explicit KeyInjector(KeyEventPoster* keys = nullptr, InputEventPoster* input = nullptr);

    bool tapKey(const KeyboardKey& key, quint64 flags);
    bool typeText(const QString& text, quint64 flags);
    bool typeUnicodeText(const QString& text, quint64 flags);
    bool typeTextPaced(const QString& text, quint64 flags, quint32 gapMicroseconds);
    bool tapKey(quint16 code, quint64 flags, std::optional<qint32> targetPID = std::nullopt);
    bool postUnicodeString(const QString& text, quint64 flags, std::optional<qint32> targetPID = std::nullopt);

    // The key that types `character`: only the 40 digits and punctuation marks of a US keyboard.
    [[nodiscard]] std::optional<KeyCodeAndShift> keyCodeAndShift(const QString& character) const;
    [[nodiscard]] static QList<UnicodeTypingStep> unicodeTypingPlan(const QString& text, const KeyCodeLookup& keyCodeFor);

    // The US ANSI keys of the digits and punctuation marks, by character.
    [[nodiscard]] static const QHash<QString, KeyCodeAndShift>& ansiFallbackMap();
    [[nodiscard]] static bool isKeycodeRouted(const QString& character);
    // The NX key type of a media key.
    [[nodiscard]] static int mediaKeyType(MediaKey key);
    // The characters of `text` as the user sees them (a CR LF pair is one).
    [[nodiscard]] static QStringList characters(const QString& text);

private:
    bool postKeyPair(quint16 code, quint64 flags, std::optional<qint32> targetPID = std::nullopt);
    bool postUnicodePair(const QString& text, quint64 flags, std::optional<qint32> targetPID = std::nullopt);
    bool injectTextCharacter(const QString& text, quint64 flags);
    bool typeCharacter(const QString& character, quint64 flags);
    KeyEventPoster& keys();
    InputEventPoster* input();

    KeyEventPoster* m_keys;
    InputEventPoster* m_input;
};
