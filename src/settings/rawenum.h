#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>

// Enumerations stored as their raw strings (settings, JSON files). Each enumeration lists its
// cases once, in order:
//
//     template <> struct RawEnumCases<DwellScope> {
//         static constexpr std::array cases{std::pair{DwellScope::keys, u"keys"}, ...};
//     };
//
// and gets toRaw(), fromRaw<E>() and allCases<E>() from that one list.
template <typename E>
struct RawEnumCases;

template <typename E>
[[nodiscard]] QString toRaw(E value)
{
    for (const auto& [c, raw] : RawEnumCases<E>::cases)
        if (c == value)
            return QString::fromUtf16(raw);
    return {};
}

template <typename E>
[[nodiscard]] std::optional<E> fromRaw(QStringView raw)
{
    for (const auto& [c, name] : RawEnumCases<E>::cases)
        if (raw == QStringView(name))
            return c;
    return std::nullopt;
}

template <typename E>
[[nodiscard]] constexpr auto allCases()
{
    std::array<E, RawEnumCases<E>::cases.size()> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = RawEnumCases<E>::cases[i].first;
    return out;
}
