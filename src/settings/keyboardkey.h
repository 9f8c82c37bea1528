#pragma once

#include "settings/keykind.h"

#include <QList>
#include <QString>

#include <optional>

// One key of the on-screen keyboard, the arrow cluster or the function layer: what it shows,
// how wide it is (in letter-key widths) and what it emits. Identifiers are a row prefix, a
// period and a key name: "q.q", "n.1", "b.space", "dvorak.r1.3".
struct KeyboardKey
{
    QString id;
    QString label;
    std::optional<QString> shiftLabel;
    double width = 1.0;
    KeyKind kind = KeyKind::space();
    std::optional<QString> sfSymbol;
    bool useAccentTypography = false;

    bool operator==(const KeyboardKey&) const = default;
};

using KeyRow = QList<KeyboardKey>;

[[nodiscard]] size_t qHash(const KeyboardKey& key, size_t seed = 0);
