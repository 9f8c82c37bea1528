/*
 * Describes what pressing a key emits as a value type: one of twelve cases, some with a payload,
 * held in a std::variant. Instances come from the static factories, and readers branch on kind()
 * or test the payload pointers for null. Case, the variant's alternatives and the numbers in Plain
 * must keep the same order, since the case is derived from the variant index. The enums used as
 * payloads each have a RawEnumCases table that pairs every enumerator with its text.
 */
#pragma once

#include "settings/rawenum.h"

#include <QString>

#include <optional>
#include <variant>

// The latching modifiers of the on-screen keyboard.
enum class ModifierRole { shift, option, control, command, capsLock };

enum class ArrowDirection { left, right, up, down };

// Media and brightness keys of the top row.
enum class MediaKey { brightnessDown, brightnessUp, previous, playPause, next, mute, volumeDown, volumeUp };

template <>
struct RawEnumCases<ModifierRole>
{
    // The literals decay to const char16_t*, so pairs with names of different lengths share one
    // type, as the deduced std::array requires. A new enumerator needs its own pair here; nothing
    // in this table makes the compiler ask for it.
    static constexpr std::array cases{
        std::pair{ModifierRole::shift, u"shift"},
        std::pair{ModifierRole::option, u"option"},
        std::pair{ModifierRole::control, u"control"},
        std::pair{ModifierRole::command, u"command"},
        std::pair{ModifierRole::capsLock, u"capsLock"},
    };
};

template <>
struct RawEnumCases<ArrowDirection>
{
    static constexpr std::array cases{
        std::pair{ArrowDirection::left, u"left"},
        std::pair{ArrowDirection::right, u"right"},
        std::pair{ArrowDirection::up, u"up"},
        std::pair{ArrowDirection::down, u"down"},
    };
};

template <>
struct RawEnumCases<MediaKey>
{
    static constexpr std::array cases{
        std::pair{MediaKey::brightnessDown, u"brightnessDown"},
        std::pair{MediaKey::brightnessUp, u"brightnessUp"},
        std::pair{MediaKey::previous, u"previous"},
        std::pair{MediaKey::playPause, u"playPause"},
        std::pair{MediaKey::next, u"next"},
        std::pair{MediaKey::mute, u"mute"},
        std::pair{MediaKey::volumeDown, u"volumeDown"},
        std::pair{MediaKey::volumeUp, u"volumeUp"},
    };
};

// What pressing a key emits. Key codes are macOS virtual key codes: they are stored in
// settings and panels, and the platform layer translates them for posting.
class KeyKind
{
public:
    struct Character
    {
        QString text;
        std::optional<QString> shiftLabel;
        bool operator==(const Character&) const = default;
    };
    struct Virtual
    {
        // Zero is a real code, that of the letter a, so it cannot serve as a mark for "no code".
        quint16 keyCode = 0;
        QString label;
        std::optional<QString> shiftLabel;
        bool operator==(const Virtual&) const = default;
    };
    struct Modifier
    {
        ModifierRole role = ModifierRole::shift;
        bool operator==(const Modifier&) const = default;
    };
    struct Arrow
    {
        ArrowDirection direction = ArrowDirection::left;
        bool operator==(const Arrow&) const = default;
    };
    struct Media
    {
        MediaKey key = MediaKey::mute;
        bool operator==(const Media&) const = default;
    };
    // A case without payload. The number makes each one a distinct type, so that std::get_if by
    // type stays unambiguous, and it equals the alternative's index: Plain<9> sits at index 9,
    // which is Case::arrowCluster.
    template <int N>
    struct Plain
    {
        bool operator==(const Plain&) const = default;
    };

    // The order of the alternatives is the case index (it is mixed into the hash first).
    enum class Case {
        character, virtualKey, modifier, space, tab, deleteKey, returnKey, escape,
        arrow, arrowCluster, media, functionLayerToggle
    };
    using Value = std::variant<Character, Virtual, Modifier, Plain<3>, Plain<4>, Plain<5>, Plain<6>,
                               Plain<7>, Arrow, Plain<9>, Media, Plain<11>>;

    static KeyKind character(QString text, std::optional<QString> shiftLabel = std::nullopt)
    {
        return KeyKind(Character{std::move(text), std::move(shiftLabel)});
    }
    static KeyKind virtualKey(quint16 keyCode, QString label, std::optional<QString> shiftLabel = std::nullopt)
    {
        return KeyKind(Virtual{keyCode, std::move(label), std::move(shiftLabel)});
    }
    static KeyKind modifier(ModifierRole role) { return KeyKind(Modifier{role}); }
    static KeyKind space() { return KeyKind(Plain<3>{}); }
    static KeyKind tab() { return KeyKind(Plain<4>{}); }
    static KeyKind deleteKey() { return KeyKind(Plain<5>{}); }
    static KeyKind returnKey() { return KeyKind(Plain<6>{}); }
    static KeyKind escape() { return KeyKind(Plain<7>{}); }
    static KeyKind arrow(ArrowDirection direction) { return KeyKind(Arrow{direction}); }
    static KeyKind arrowCluster() { return KeyKind(Plain<9>{}); }
    static KeyKind media(MediaKey key) { return KeyKind(Media{key}); }
    static KeyKind functionLayerToggle() { return KeyKind(Plain<11>{}); }

    // The cast holds only while Case and Value list the same order: Modifier at index 2 is
    // Case::modifier. A new case must go in at the same position in both, with new numbers for the
    // Plain types after it.
    [[nodiscard]] Case kind() const { return static_cast<Case>(m_value.index()); }
    [[nodiscard]] const Value& value() const { return m_value; }

    // The payload of a case, or null when the kind is another case.
    [[nodiscard]] const Character* asCharacter() const { return std::get_if<Character>(&m_value); }
    // The pointer leads into this object, so it must not be used after the KeyKind is destroyed or
    // assigned to.
    [[nodiscard]] const Virtual* asVirtual() const { return std::get_if<Virtual>(&m_value); }
    [[nodiscard]] const Modifier* asModifier() const { return std::get_if<Modifier>(&m_value); }
    [[nodiscard]] const Arrow* asArrow() const { return std::get_if<Arrow>(&m_value); }
    [[nodiscard]] const Media* asMedia() const { return std::get_if<Media>(&m_value); }

    // Compares the case first, then the payload, labels included: virtual code 0 with label "a"
    // and the character "a" are different kinds.
    bool operator==(const KeyKind&) const = default;

private:
    // Private, and there is no default constructor, so a holder must start from a factory or a
    // copy, as KeyboardKey does with space().
    explicit KeyKind(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

[[nodiscard]] size_t qHash(const KeyKind& kind, size_t seed = 0);
