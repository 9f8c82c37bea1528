#pragma once

#include <QString>

// The object that runs the software-update machinery for an AppUpdater and calls back into
// it (updateAvailable, updateReady, updateSessionEnded) on the main thread.
class UpdaterDriver
{
public:
    virtual ~UpdaterDriver() = default;

    // Starts the machinery. On failure returns false with a description in `error`.
    [[nodiscard]] virtual bool start(QString& error) = 0;
    // An interactive check that shows the machinery's own windows.
    virtual void checkForUpdates() = 0;
    // A silent check.
    virtual void checkForUpdatesInBackground() = 0;
};
