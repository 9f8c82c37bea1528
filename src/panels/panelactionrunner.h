#pragma once

#include "panels/panelaction.h"

#include <optional>

class PanelActionEnvironment;

// Carries out one custom key's action against the environment. Holds no state.
namespace PanelActionRunner {

inline constexpr QStringView accessibilityMessage = u"Waiting on Accessibility access — grant it above, then try again.";
inline constexpr QStringView appNotInstalledMessage = u"That app isn't installed anymore.";
inline constexpr QStringView panelDeletedMessage = u"That panel was deleted.";

// True when the action was carried out (a shortcut: started); false when it did nothing or failed.
bool run(const PanelAction& action, PanelActionEnvironment& env);
// Whether the caller gives the key click and activity note (typing actions give their own).
[[nodiscard]] bool needsKeyFeedback(const PanelAction& action);

// The key type (InputEventPoster::postMediaKey) of a system event, or none for the launcher,
// which is sent as a chord.
[[nodiscard]] std::optional<int> systemKeyType(SystemEvent event);
// The chord of the application launcher.
[[nodiscard]] std::optional<KeyChord> systemChord(SystemEvent event);

} // namespace PanelActionRunner
