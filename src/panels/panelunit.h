#pragma once

#include <QHashFunctions>
#include <QUuid>

#include <cstddef>
#include <functional>

// The editor's unit of selection: one key, or a group standing for every key inside it at any
// depth. Not stored in the panels file.
struct PanelUnit
{
    enum class Kind { key, group };

    Kind kind = Kind::key;
    QUuid id;

    [[nodiscard]] static PanelUnit key(const QUuid& id) { return {Kind::key, id}; }
    [[nodiscard]] static PanelUnit group(const QUuid& id) { return {Kind::group, id}; }

    friend bool operator==(const PanelUnit&, const PanelUnit&) = default;
};

[[nodiscard]] inline size_t qHash(const PanelUnit& unit, size_t seed = 0) noexcept
{
    return qHashMulti(seed, int(unit.kind), unit.id);
}

template <>
struct std::hash<PanelUnit>
{
    size_t operator()(const PanelUnit& unit) const noexcept { return qHash(unit); }
};
