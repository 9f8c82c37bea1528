/*
 * Names the application that activity is counted under, taking the first source that yields a
 * name.
 */
#include "history/usageappname.h"

QString usageAppDisplayName(const std::optional<FrontmostApplication>& app,
                            const std::function<std::optional<QString>(const QString&)>& profileDisplayName)
{
    if (!app)
        return QStringLiteral("Other");
    // The callback may be unset, and calling it then would throw.
    if (profileDisplayName)
        if (const auto name = profileDisplayName(app->bundleIdentifier))
            return *name;
    if (!app->localizedName.isEmpty())
        return app->localizedName;
    if (!app->bundleIdentifier.isEmpty())
        return app->bundleIdentifier;
    return QStringLiteral("Other");
}
