/*
 * Answers lookups from the `installed` list and records the identifiers asked for, starting
 * nothing.
 */
#pragma once

#include "platform/applicationregistry.h"

#include <QStringList>

class FakeApplicationRegistry : public ApplicationRegistry
{
public:
    QList<Application> installed;
    QStringList launched;
    QStringList lookedUp;

    std::optional<Application> application(const QString& identifier) const override
    {
        /* The lookup is const in the interface, yet has to record itself. */
        const_cast<FakeApplicationRegistry*>(this)->lookedUp.append(identifier);
        for (const auto& app : installed)
            if (app.identifier == identifier)
                return app;
        return std::nullopt;
    }
    QList<Application> visibleApplications() const override { return installed; }
    bool launch(const QString& identifier) override
    {
        /* Recorded even when unknown; the check below also adds to lookedUp. */
        launched.append(identifier);
        return application(identifier).has_value();
    }
};
