#pragma once

#include "platform/applicationregistry.h"

// Installed applications from their desktop entries (GIO's GDesktopAppInfo). An identifier is a
// desktop-entry id, with or without ".desktop".
class GioApplicationRegistry : public ApplicationRegistry
{
public:
    std::optional<Application> application(const QString& identifier) const override;
    QList<Application> visibleApplications() const override;
    bool launch(const QString& identifier) override;
};
