#pragma once

#include <QList>
#include <QString>

#include <optional>

// Every page the hub window can name: six content pages, Settings, twelve settings topics,
// the typing streak and the sidebar's help row. Each raw value is its case name.
enum class HubDestination {
    today,
    history,
    vocabulary,
    inserts,
    customKeys,
    vibe,
    settings,
    ai,
    dictation,
    appearance,
    behavior,
    accessibility,
    account,
    streak,
    suggestions,
    rewrites,
    typing,
    hotkeys,
    apiKeys,
    privacy,
    support,
};

// Where a deep link leads: a destination and, for Transcripts a tab, for Settings a settings
// category.
struct HubDeepLink
{
    HubDestination destination = HubDestination::today;
    std::optional<QString> tab;
    friend bool operator==(const HubDeepLink&, const HubDeepLink&) = default;
};

namespace HubDestinations {

// The 21 destinations in declaration order.
[[nodiscard]] const QList<HubDestination>& allCases();
[[nodiscard]] QString rawValue(HubDestination destination);
// Exact, case-sensitive match of a case name.
[[nodiscard]] std::optional<HubDestination> fromRawValue(const QString& raw);
[[nodiscard]] QString title(HubDestination destination);
// The symbol name drawn by SymbolGlyphs.
[[nodiscard]] QString systemImage(HubDestination destination);

// The page a "murnavel.hubNavigate" string opens; the whole string is compared exactly (no
// trimming, no case folding). Only today, history, vocabulary, inserts, customKeys, vibe and
// settings come out of it.
[[nodiscard]] std::optional<HubDeepLink> resolveDeepLink(const QString& rawValue);

} // namespace HubDestinations
