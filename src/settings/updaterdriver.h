#pragma once

#include <QString>

// The object that runs the software-update machinery for an AppUpdater and calls back into
// it (updateAvailable, updateReady, updateSessionEnded) on the main thread.
class UpdaterDriver
{
public:
    enum class StartResult {
        started,
        off,      // this build has nothing to check (no feed address): updates stay off, quietly
        failed,
    };

    virtual ~UpdaterDriver() = default;

    // Starts the machinery. Unless started, `reason` says why.
    [[nodiscard]] virtual StartResult start(QString& reason) = 0;
    // An interactive check that shows the machinery's own windows.
    virtual void checkForUpdates() = 0;
    // A silent check.
    virtual void checkForUpdatesInBackground() = 0;
};
