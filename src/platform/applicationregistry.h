#pragma once

#include <QList>
#include <QString>

#include <optional>

// The installed applications, by their identifier (on Linux the desktop-entry id, "org.gnome.Calculator").
class ApplicationRegistry
{
public:
    struct Application
    {
        QString identifier;
        QString displayName;
        bool operator==(const Application&) const = default;
    };

    virtual ~ApplicationRegistry() = default;

    // None when no installed application has that identifier.
    [[nodiscard]] virtual std::optional<Application> application(const QString& identifier) const = 0;
    // The applications a launcher shows, by display name.
    [[nodiscard]] virtual QList<Application> visibleApplications() const = 0;
    // Starts the application; false when it could not be started.
    virtual bool launch(const QString& identifier) = 0;
};
