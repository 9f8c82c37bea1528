#pragma once

#include "settings/updaterdriver.h"

#include <QPointer>

class AppUpdater;

// The application's own updater driver. Linux has no software-update framework for it to
// drive (distributions update through their package managers), so it never starts: the
// updater logs the failure and stays idle, with no update card.
class StandardUpdaterDriver : public UpdaterDriver
{
public:
    explicit StandardUpdaterDriver(AppUpdater& owner);

    [[nodiscard]] bool start(QString& error) override;
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}

private:
    QPointer<AppUpdater> m_owner;   // held weakly: the updater owns us
};
