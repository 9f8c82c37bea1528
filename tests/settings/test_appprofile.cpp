#include "settings/appprofile.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AppProfile, LookupByExactIdentifierThenLongestPrefix)
{
    const struct { QString id; std::optional<QString> displayName; } cases[] = {
        {u"com.google.Chrome"_s, u"Chrome"_s},                    // any case
        {u"com.google.chrome.canary"_s, u"Chrome Canary"_s},      // exact beats prefix
        {u"com.google.chrome.canary.extra"_s, u"Chrome Canary"_s},// longest prefix
        {u"com.google.chrome.beta"_s, u"Chrome"_s},
        {u"com.microsoft.edgemac.beta"_s, u"Edge"_s},
        {u"com.microsoft.teams2"_s, u"Teams (new)"_s},
        {u"com.microsoft.teamsx"_s, std::nullopt},                // the prefix needs the period
        {u"com.apple.notesplus"_s, std::nullopt},
        {u"com.apple.notes.extra"_s, u"Notes"_s},
        {u"com.apple.ibooks"_s, u"Books"_s},
        {u"com.apple.iBooks"_s, u"Books"_s},
        {u"com.reederapp.5.macos"_s, u"Reeder"_s},
        {u"com"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"."_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto p = AppProfile::profile(c.id);
        EXPECT_EQ(p ? std::optional(p->displayName) : std::nullopt, c.displayName);
    }
}

TEST(AppProfile, RowFields)
{
    const auto chrome = AppProfile::profile(u"com.google.Chrome"_s);
    ASSERT_TRUE(chrome);
    EXPECT_EQ(chrome->bundleID, u"com.google.chrome"_s);
    EXPECT_EQ(chrome->insertionMethod, InsertionMethod::keystrokes);
    EXPECT_EQ(chrome->preferredReadStrategy, ReadStrategy::parameterizedString);
    EXPECT_EQ(chrome->preferredWriteStrategy, WriteStrategy::clipboardPaste);
    EXPECT_EQ(chrome->focusSourceOverride, std::nullopt);

    const auto books = AppProfile::profile(u"com.apple.ibooks"_s);
    EXPECT_EQ(books->bundleID, u"com.apple.iBooks"_s);   // keeps the table's case
    EXPECT_FALSE(books->punctuationTrailingSpace);

    const auto code = AppProfile::profile(u"com.microsoft.VSCode"_s);
    EXPECT_EQ(code->preferredReadStrategy, ReadStrategy::selectedText);
    EXPECT_FALSE(code->punctuationTrailingSpace);

    EXPECT_EQ(AppProfile::profile(u"com.apple.MobileSMS"_s)->insertionMethod, InsertionMethod::keystrokes);
    EXPECT_EQ(AppProfile::profile(u"com.apple.TextEdit"_s)->insertionMethod, InsertionMethod::standard);
    EXPECT_EQ(AppProfile::profile(u"com.apple.TextEdit"_s)->preferredReadStrategy, std::nullopt);
}

TEST(AppProfile, LinuxApplicationIds)
{
    const struct { QString id; std::optional<QString> displayName; } cases[] = {
        {u"google-chrome"_s, u"Chrome"_s},
        {u"Google-chrome"_s, u"Chrome"_s},             // WM_CLASS spelling
        {u"google-chrome.desktop"_s, u"Chrome"_s},
        {u"chromium"_s, u"Chromium"_s},
        {u"org.chromium.Chromium"_s, u"Chromium"_s},   // Flatpak id, matches the row itself
        {u"code"_s, u"VS Code"_s},
        {u"code-oss"_s, u"VS Code"_s},
        {u"com.visualstudio.code"_s, u"VS Code"_s},
        {u"Slack"_s, u"Slack"_s},
        {u"discord"_s, u"Discord"_s},
        {u"md.obsidian.Obsidian"_s, u"Obsidian"_s},    // Flatpak id extends the row's key
        {u"com.spotify.Client"_s, u"Spotify"_s},
        {u"brave-browser"_s, u"Brave"_s},
        // No row for these applications: the caller falls back to the application's own name.
        {u"firefox"_s, std::nullopt},
        {u"org.gnome.Terminal"_s, std::nullopt},
        {u"codex"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto p = AppProfile::profile(c.id);
        EXPECT_EQ(p ? std::optional(p->displayName) : std::nullopt, c.displayName);
    }
    // Every alias names a row of the table.
    EXPECT_EQ(AppProfile::linuxAlias(u"code"_s), u"com.microsoft.vscode"_s);
    EXPECT_EQ(AppProfile::linuxAlias(u"com.apple.notes"_s), std::nullopt);
}

TEST(AppProfile, StrategiesByRawValue)
{
    EXPECT_EQ(fromRaw<ReadStrategy>(u"parameterizedString"), ReadStrategy::parameterizedString);
    EXPECT_EQ(allCases<ReadStrategy>().front(), ReadStrategy::axValue);
    EXPECT_EQ(fromRaw<WriteStrategy>(u"richPaste"), WriteStrategy::richPaste);
    EXPECT_EQ(fromRaw<FocusSource>(u"frontmost"), FocusSource::frontmost);
    EXPECT_EQ(fromRaw<FocusSource>(u"Frontmost"), std::nullopt);
}
