/*
 * Computes hashes for KeyboardKey and KeyKind by threading one running seed through their fields,
 * the key's hash taking in its kind's. Equal values must give equal hashes, so whatever is mixed
 * in here must also count in operator==.
 */
#include "settings/keyboardkey.h"

#include <QHashFunctions>

namespace {

// Mixes in presence before the text, so an absent label and an empty one feed different input.
size_t hashOptional(const std::optional<QString>& text, size_t seed)
{
    seed = qHashMulti(seed, text.has_value());
    return text ? qHashMulti(seed, *text) : seed;
}

} // namespace

size_t qHash(const KeyKind& kind, size_t seed)
{
    seed = qHashMulti(seed, static_cast<int>(kind.kind()));
    if (const auto* c = kind.asCharacter())
        return hashOptional(c->shiftLabel, qHashMulti(seed, c->text));
    if (const auto* v = kind.asVirtual())
        return hashOptional(v->shiftLabel, qHashMulti(seed, v->keyCode, v->label));
    if (const auto* m = kind.asModifier())
        return qHashMulti(seed, static_cast<int>(m->role));
    if (const auto* a = kind.asArrow())
        return qHashMulti(seed, static_cast<int>(a->direction));
    if (const auto* m = kind.asMedia())
        return qHashMulti(seed, static_cast<int>(m->key));
    // Kinds without a payload end here, told apart by the case index alone.
    return seed;
}

size_t qHash(const KeyboardKey& key, size_t seed)
{
    seed = qHashMulti(seed, key.id, key.label);
    seed = hashOptional(key.shiftLabel, seed);
    // 0.0 and -0.0 compare equal, so they must hash equal too.
    seed = qHashMulti(seed, key.width == 0.0 ? 0.0 : key.width);
    seed = qHash(key.kind, seed);
    seed = hashOptional(key.sfSymbol, seed);
    return qHashMulti(seed, key.useAccentTypography);
}
