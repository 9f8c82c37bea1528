/*
 * Checks the set of hub destinations and the resolver that turns a deep link's text into one of
 * them. The first test walks allCases() and ties each value to its raw string, title and symbol
 * name; the second runs resolveDeepLink() over a table of links and compares the destination and
 * the optional tab. Raw values and link texts are separate vocabularies, so one word can give
 * different answers in the two tests.
 */
#include "hub/hubdestination.h"

#include <gtest/gtest.h>

using namespace HubDestinations;

TEST(HubDestination, CasesRawValuesAndTitles)
{
    const QList<HubDestination>& all = allCases();
    // The size is asserted first because at(19) below needs an index within the list.
    ASSERT_EQ(all.size(), 21);
    EXPECT_EQ(all.first(), HubDestination::today);
    EXPECT_EQ(all.at(1), HubDestination::history);
    EXPECT_EQ(all.at(19), HubDestination::privacy);
    EXPECT_EQ(all.last(), HubDestination::support);
    for (HubDestination d : all) {
        SCOPED_TRACE(rawValue(d).toStdString());
        // The round trip also shows that no two cases share a raw string: if two did, at least one
        // of them would come back as the other.
        EXPECT_EQ(fromRawValue(rawValue(d)), d);
        EXPECT_FALSE(title(d).isEmpty());
        EXPECT_FALSE(systemImage(d).isEmpty());
    }
    // As a raw value "streak" is a destination of its own, whereas the deep link "streak" below
    // opens history.
    EXPECT_EQ(fromRawValue(QStringLiteral("streak")), HubDestination::streak);
    EXPECT_EQ(fromRawValue(QStringLiteral("Streak")), std::nullopt);
    EXPECT_EQ(title(HubDestination::support), QStringLiteral("Help / Report"));
    EXPECT_EQ(systemImage(HubDestination::customKeys), QStringLiteral("square.grid.3x2"));
}

TEST(HubDestination, ResolvesDeepLinks)
{
    struct Row
    {
        const char16_t* link;
        std::optional<HubDestination> destination;
        const char16_t* tab;   // null: none
    };
    // Several links share a target: "ai", "typing" and "hotkeys" all give settings with the tab
    // "keyboard", while "account" and "apiKeys" give settings with "privacy".
    const QList<Row> rows{
        {u"today", HubDestination::today, nullptr},
        {u"history", HubDestination::history, u"activity"},
        {u"streak", HubDestination::history, u"streak"},
        {u"vocabulary", HubDestination::vocabulary, nullptr},
        {u"inserts", HubDestination::inserts, nullptr},
        {u"customKeys", HubDestination::customKeys, nullptr},
        {u"vibe", HubDestination::vibe, nullptr},
        {u"settings", HubDestination::settings, nullptr},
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
        // Other capitals, spaces and near misses resolve to nothing.
        {u"Today", std::nullopt, nullptr},
        {u"HISTORY", std::nullopt, nullptr},
        {u"Settings", std::nullopt, nullptr},
        {u"customkeys", std::nullopt, nullptr},
        {u"apikeys", std::nullopt, nullptr},
        {u" vibe", std::nullopt, nullptr},
        {u"inserts ", std::nullopt, nullptr},
        {u"", std::nullopt, nullptr},
        {u"Dashboard", std::nullopt, nullptr},
    };
    for (const Row& row : rows) {
        const QString link = QString::fromUtf16(row.link);
        SCOPED_TRACE(link.toStdString());
        const std::optional<HubDeepLink> resolved = resolveDeepLink(link);
        if (!row.destination) {
            EXPECT_FALSE(resolved.has_value());
            continue;
        }
        // An assertion, since the lines below read through the optional.
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->destination, *row.destination);
        // A link without a tab must give nullopt and not an empty string, so the null pointer is
        // mapped to nullopt before comparing.
        EXPECT_EQ(resolved->tab, row.tab ? std::optional<QString>(QString::fromUtf16(row.tab)) : std::nullopt);
    }
}
