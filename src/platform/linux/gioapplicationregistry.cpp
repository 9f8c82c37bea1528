/*
 * Looks up, lists and launches desktop entries through GIO. Lookup and launch both screen the
 * identifier, then turn it into a desktop file id and load a fresh entry, so nothing is cached
 * between calls. Listing goes the other way, stripping the suffix, and its identifiers can be
 * passed back to either.
 */
#include "platform/linux/gioapplicationregistry.h"

#include <QCollator>

#include <algorithm>

#undef signals
#include <gio/gdesktopappinfo.h>

namespace {

QByteArray desktopFileID(const QString& identifier)
{
    // Both spellings give one id: "editor" and "editor.desktop" become "editor.desktop".
    QByteArray id = identifier.toUtf8();
    if (!id.endsWith(".desktop"))
        id += ".desktop";
    return id;
}

// An identifier that could name a file rather than a desktop entry is never looked up.
bool plausibleID(const QString& identifier)
{
    return !identifier.isEmpty() && !identifier.contains(u'/') && !identifier.startsWith(u'.')
        && !identifier.startsWith(u'-');
}

QString identifierOf(GAppInfo* info)
{
    QString id = QString::fromUtf8(g_app_info_get_id(info));
    // Eight is the length of ".desktop": "editor.desktop" becomes "editor".
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id;
}

} // namespace

std::optional<ApplicationRegistry::Application> GioApplicationRegistry::application(const QString& identifier) const
{
    if (!plausibleID(identifier))
        return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopFileID(identifier).constData());
    if (!info)
        return std::nullopt;
    // The identifier is returned as the caller spelled it, suffix included, unlike in the listing.
    Application app{identifier, QString::fromUtf8(g_app_info_get_display_name(G_APP_INFO(info)))};
    g_object_unref(info);
    return app;
}

QList<ApplicationRegistry::Application> GioApplicationRegistry::visibleApplications() const
{
    QList<Application> apps;
    GList* all = g_app_info_get_all();
    for (GList* it = all; it; it = it->next) {
        auto* info = G_APP_INFO(it->data);
        if (g_app_info_should_show(info))
            apps.append({identifierOf(info), QString::fromUtf8(g_app_info_get_display_name(info))});
    }
    // The caller owns both the list and a reference to each element; the names were already copied
    // into QStrings.
    g_list_free_full(all, g_object_unref);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(apps.begin(), apps.end(),
              [&](const Application& a, const Application& b) { return collator.compare(a.displayName, b.displayName) < 0; });
    return apps;
}

bool GioApplicationRegistry::launch(const QString& identifier)
{
    if (!plausibleID(identifier))
        return false;
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopFileID(identifier).constData());
    if (!info)
        return false;
    GError* error = nullptr;
    // No files and no launch context are passed; failure shows in the result, and the error's
    // details are dropped.
    const bool ok = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return ok;
}
