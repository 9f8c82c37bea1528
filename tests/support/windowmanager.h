#pragma once

#include <QString>

namespace testprocess {

// Waits until a window manager manages the screen of `display` (_NET_SUPPORTING_WM_CHECK set).
bool waitForWindowManager(const QString& display);

// Whether a compositing manager runs on the default screen of `display`.
bool compositorRuns(const QString& display);

} // namespace testprocess
