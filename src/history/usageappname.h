#pragma once

#include <QString>

#include <functional>
#include <optional>

// What the usage statistics need to know about the frontmost application. The shell fills
// these in from the platform's frontmost-application service and the application profiles;
// the history layer depends on neither.
struct FrontmostApplication
{
    QString bundleIdentifier;  // desktop-entry id or WM_CLASS; may be empty
    QString localizedName;     // may be empty
};

struct UsageAppSources
{
    // The frontmost application, none when there is none.
    std::function<std::optional<FrontmostApplication>()> frontmostApplication;
    // The application profile's display name for a bundle identifier, none without a profile.
    std::function<std::optional<QString>(const QString& bundleIdentifier)> profileDisplayName;
};

// The name under which activity is counted: the profile's display name, else the localized
// name, else the bundle identifier, else "Other".
[[nodiscard]] QString usageAppDisplayName(const std::optional<FrontmostApplication>& app,
                                          const std::function<std::optional<QString>(const QString&)>& profileDisplayName);
