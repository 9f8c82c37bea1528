#pragma once

#include <atomic>

// Set by every path that really wants the application to end (Quit, a relaunch, an update
// install, closing the sign-in gate, the bundle-location alert). Without it, a termination
// request hides the windows and keeps the keyboard running.
namespace QuitPolicy {

inline std::atomic<bool> explicitQuitRequested{false};

} // namespace QuitPolicy
