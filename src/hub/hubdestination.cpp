/*
 * Holds the names, titles and symbols of the hub's pages and translates strings into destinations.
 * Two constant tables carry the data: rows describes a destination itself, while links says which
 * page and tab a deep link opens. The first is indexed by enum value, so its order matters; the
 * second is searched from the top. The two lookups can differ for one string: "ai" is the ai
 * destination for fromRawValue(), but resolveDeepLink() sends it to settings with the tab
 * "keyboard".
 */
#include "hub/hubdestination.h"

#include <array>

namespace HubDestinations {

namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and needs no allocation.
struct Row
{
    HubDestination destination;
    QStringView raw;
    QStringView title;
    QStringView image;
};

// Keep this in the enum's order, one row per case. For example, settings has the value 6 and must
// be the seventh row. If a row were left out while the size stayed 21, the later ones would shift
// and the last would be zero-filled.
constexpr std::array<Row, 21> rows{{
    {HubDestination::today, u"today", u"Dashboard", u"chart.bar"},
    {HubDestination::history, u"history", u"Transcripts", u"waveform"},
    {HubDestination::vocabulary, u"vocabulary", u"Dictionary", u"text.book.closed"},
    {HubDestination::inserts, u"inserts", u"Inserts", u"text.append"},
    {HubDestination::customKeys, u"customKeys", u"Custom Keys", u"square.grid.3x2"},
    {HubDestination::vibe, u"vibe", u"Vibe", u"theatermasks"},
    {HubDestination::settings, u"settings", u"Settings", u"gearshape"},
    {HubDestination::ai, u"ai", u"AI", u"sparkles"},
    {HubDestination::dictation, u"dictation", u"Dictation", u"mic"},
    {HubDestination::appearance, u"appearance", u"Appearance", u"paintpalette"},
    {HubDestination::behavior, u"behavior", u"Behavior", u"keyboard"},
    {HubDestination::accessibility, u"accessibility", u"Accessibility", u"figure.roll"},
    {HubDestination::account, u"account", u"Account", u"person.crop.circle"},
    {HubDestination::streak, u"streak", u"Streak", u"flame"},
    {HubDestination::suggestions, u"suggestions", u"Suggestions", u"sparkles"},
    {HubDestination::rewrites, u"rewrites", u"AI rewrites", u"wand.and.stars"},
    {HubDestination::typing, u"typing", u"Typing", u"keyboard"},
    {HubDestination::hotkeys, u"hotkeys", u"Hotkeys", u"command"},
    {HubDestination::apiKeys, u"apiKeys", u"API keys", u"key"},
    {HubDestination::privacy, u"privacy", u"Privacy", u"lock.shield"},
    {HubDestination::support, u"support", u"Help / Report", u"questionmark.circle"},
}};

// The enum value is the index. A value outside the table makes at() throw std::out_of_range.
const Row& row(HubDestination destination)
{
    return rows.at(size_t(destination));
}

struct LinkRow
{
    QStringView link;
    HubDestination destination;
    QStringView tab;   // empty: none
};

// Order is free here, but the link strings must be unique, because the first match wins. Several
// links may share a target: typing and hotkeys both open settings at "keyboard".
constexpr std::array<LinkRow, 21> links{{
    {u"today", HubDestination::today, u""},
    {u"history", HubDestination::history, u"activity"},
    {u"streak", HubDestination::history, u"streak"},
    {u"vocabulary", HubDestination::vocabulary, u""},
    {u"inserts", HubDestination::inserts, u""},
    {u"customKeys", HubDestination::customKeys, u""},
    {u"vibe", HubDestination::vibe, u""},
    {u"settings", HubDestination::settings, u""},
    {u"ai", HubDestination::settings, u"keyboard"},
    {u"suggestions", HubDestination::settings, u"keyboard"},
    {u"rewrites", HubDestination::settings, u"keyboard"},
    {u"dictation", HubDestination::settings, u"dictation"},
    {u"appearance", HubDestination::settings, u"appearance"},
    {u"behavior", HubDestination::settings, u"keyboard"},
    {u"typing", HubDestination::settings, u"keyboard"},
    {u"hotkeys", HubDestination::settings, u"keyboard"},
    {u"accessibility", HubDestination::settings, u"accessibility"},
    {u"account", HubDestination::settings, u"privacy"},
    {u"apiKeys", HubDestination::settings, u"privacy"},
    {u"privacy", HubDestination::settings, u"privacy"},
    {u"support", HubDestination::settings, u"diagnostics"},
}};

} // namespace

// Built from rows on the first call and kept, so the returned reference stays valid for later
// callers.
const QList<HubDestination>& allCases()
{
    static const QList<HubDestination> cases = [] {
        QList<HubDestination> list;
        for (const Row& r : rows)
            list.append(r.destination);
        return list;
    }();
    return cases;
}

QString rawValue(HubDestination destination) { return row(destination).raw.toString(); }
QString title(HubDestination destination) { return row(destination).title.toString(); }
QString systemImage(HubDestination destination) { return row(destination).image.toString(); }

std::optional<HubDestination> fromRawValue(const QString& raw)
{
    for (const Row& r : rows)
        if (r.raw == raw)
            return r.destination;
    return std::nullopt;
}

std::optional<HubDeepLink> resolveDeepLink(const QString& rawValue)
{
    for (const LinkRow& l : links) {
        if (l.link != rawValue)
            continue;
        // An empty tab in the table becomes no tab at all, so callers need not test for an empty
        // string: "vibe" has none, while "history" carries "activity".
        HubDeepLink link{l.destination, std::nullopt};
        if (!l.tab.isEmpty())
            link.tab = l.tab.toString();
        return link;
    }
    return std::nullopt;
}

} // namespace HubDestinations
